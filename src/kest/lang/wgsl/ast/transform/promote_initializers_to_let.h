// PromoteInitializersToLet: moves array and structure constructors into `let`s of their own.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::sem {
class ValueExpression;
}  // namespace kest::sem

namespace kest::ast::transform {

/// Moves every array- or structure-typed value constructor inside a function into a `let` just
/// before its statement, and uses the `let`'s name in its place; a constructor that is the whole
/// initializer of a declaration stays. A constant expression is moved only as a whole, when it
/// is itself (through `const` names) such a constructor; the uses of one `const` that such a `let`
/// is in scope at share it.
class PromoteInitializersToLet final : public Castable<PromoteInitializersToLet, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::PromoteInitializersToLet);

    PromoteInitializersToLet();
    ~PromoteInitializersToLet() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether `expr` is a constructor to move.
    static bool ShouldPromote(const sem::ValueExpression* expr);
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
