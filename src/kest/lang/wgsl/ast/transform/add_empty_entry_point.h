// AddEmptyEntryPoint: makes sure that a program has an entry point.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Adds an empty compute entry point "unused_entry_point", first in the module, to a program
/// that has none, so that the writers always have one to write.
class AddEmptyEntryPoint final : public Castable<AddEmptyEntryPoint, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::AddEmptyEntryPoint);

    AddEmptyEntryPoint();
    ~AddEmptyEntryPoint() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_
