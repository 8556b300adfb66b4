// Materialize: construction, forwarding its expression's syntax node and root identifier.

#include "kest/lang/wgsl/sem/materialize.h"

namespace kest::sem {

namespace {

// Internal errors continue: a null operand still gives a node, with nothing to forward.
const ast::Expression* DeclarationOf(const ValueExpression* expr) {
    return expr ? expr->Declaration() : nullptr;
}

}  // namespace

Materialize::Materialize(const ValueExpression* expr,
                         const Statement* statement,
                         const core::type::Type* type,
                         const core::constant::Value* constant)
    : Base(DeclarationOf(expr),
           type,
           constant ? core::EvaluationStage::kConstant : core::EvaluationStage::kNotEvaluated,
           statement,
           constant,
           /* has_side_effects */ false) {
    // The root is the operand's; the operand is kept in its place.
    SetRootToThatOfOperand(expr);
}

}  // namespace kest::sem
