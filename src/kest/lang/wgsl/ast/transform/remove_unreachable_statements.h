// RemoveUnreachableStatements: deletes the statements the resolver found unreachable.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Deletes every statement that the resolver found unreachable: those after a statement through
/// which control cannot fall (a `return`, `break` or `continue`, say), so that backends never see
/// them.
class RemoveUnreachableStatements final : public Castable<RemoveUnreachableStatements, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::RemoveUnreachableStatements);

    RemoveUnreachableStatements();
    ~RemoveUnreachableStatements() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_UNREACHABLE_STATEMENTS_H_
