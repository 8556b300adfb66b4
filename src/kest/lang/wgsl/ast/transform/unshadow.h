// Unshadow: gives every local variable and parameter that shadows a declaration a unique name.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_UNSHADOW_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_UNSHADOW_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Renames each function-local variable and each parameter that hides another declaration (a
/// module-scope one, or a local of an enclosing scope) to a new name, made from its own with "_"
/// and a counter, and renames its uses with it. Afterwards a name means one declaration
/// throughout a function. Module-scope declarations keep their names.
class Unshadow final : public Castable<Unshadow, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Unshadow);

    Unshadow();
    ~Unshadow() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_UNSHADOW_H_
