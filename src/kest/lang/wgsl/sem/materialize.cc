// Materialize: construction, forwarding its expression's syntax node and root identifier.

#include "kest/lang/wgsl/sem/materialize.h"

namespace kest::sem {

namespace {

// Internal errors continue: a null operand still gives a node, with nothing to forward.
const ast::Expression* DeclarationOf(const ValueExpression* expr) {
    return expr ? expr->Declaration() : nullptr;
}

const Variable* RootIdentifierOf(const ValueExpression* expr) {
    return expr ? expr->RootIdentifier() : nullptr;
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
           /* has_side_effects */ false,
           RootIdentifierOf(expr)),
      expr_(expr) {}

Materialize::~Materialize() = default;

}  // namespace kest::sem
