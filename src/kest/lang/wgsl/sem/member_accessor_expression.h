// sem::MemberAccessorExpression: the base of structure member accesses and swizzles.

#ifndef SRC_KEST_LANG_WGSL_SEM_MEMBER_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_MEMBER_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/sem/accessor_expression.h"

namespace kest::ast {
// Adds to the accessor base a constructor that takes a member access's own syntax node and a
// getter that returns it with that type. Only pointers to the ast class appear here, so a forward
// declaration is enough. The class is left open to derivation.
class MemberAccessorExpression;
}  // namespace kest::ast

namespace kest::sem {

/// `object.member`: a structure member access or a swizzle.
class MemberAccessorExpression : public Castable<MemberAccessorExpression, AccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::MemberAccessorExpression);

    // `root_identifier` defaults to null, so a caller that knows the variable at the root has to
    // pass it.
    MemberAccessorExpression(const ast::MemberAccessorExpression* declaration,
                             const core::type::Type* type,
                             core::EvaluationStage stage,
                             const Statement* statement,
                             const core::constant::Value* constant,
                             const ValueExpression* object,
                             bool has_side_effects,
                             const Variable* root_identifier = nullptr);

    const ast::MemberAccessorExpression* Declaration() const;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_MEMBER_ACCESSOR_EXPRESSION_H_
