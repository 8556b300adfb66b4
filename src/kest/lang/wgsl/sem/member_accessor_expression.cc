// sem::MemberAccessorExpression: construction and its syntax node.

#include "kest/lang/wgsl/sem/member_accessor_expression.h"

#include "kest/lang/wgsl/ast/member_accessor_expression.h"

namespace kest::sem {

// Forwards a member access to the accessor base, which takes the object before the statement,
// unlike the parameter order here. The class adds no state, so the syntax node is read back from
// the base.
MemberAccessorExpression::MemberAccessorExpression(const ast::MemberAccessorExpression* declaration,
                                                   const core::type::Type* type,
                                                   core::EvaluationStage stage,
                                                   const Statement* statement,
                                                   const core::constant::Value* constant,
                                                   const ValueExpression* object,
                                                   bool has_side_effects,
                                                   const Variable* root_identifier)
    : Base(declaration,
           type,
           stage,
           object,
           statement,
           constant,
           has_side_effects,
           root_identifier) {}

// The cast needs no run-time check, as the constructor accepts only this syntax node type; a null
// stays null. It does need the complete ast class, hence the include above.
const ast::MemberAccessorExpression* MemberAccessorExpression::Declaration() const {
    return static_cast<const ast::MemberAccessorExpression*>(Base::Declaration());
}

}  // namespace kest::sem
