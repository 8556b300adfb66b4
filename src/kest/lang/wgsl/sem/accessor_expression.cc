// sem::AccessorExpression: construction and its syntax node.

#include "kest/lang/wgsl/sem/accessor_expression.h"

#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Builds an access node on its value-expression base, then takes the root from the object rather
// than from the caller, whose optional root is only compared with the result.
AccessorExpression::AccessorExpression(const ast::AccessorExpression* declaration,
                                       const core::type::Type* type,
                                       core::EvaluationStage stage,
                                       const ValueExpression* object,
                                       const Statement* statement,
                                       const core::constant::Value* constant,
                                       bool has_side_effects,
                                       const Variable* root_identifier)
    : Base(declaration, type, stage, statement, constant, has_side_effects) {
    SetRootToThatOfOperand(object);
    // This comparison has to follow SetRootToThatOfOperand, as RootIdentifier() is read here; a
    // null argument skips it, so a caller may leave the root out.
    if (root_identifier != nullptr && root_identifier != RootIdentifier()) [[unlikely]] {
        KEST_ICE << "the root given to an access is not its object's";
    }
}

const ast::AccessorExpression* AccessorExpression::Declaration() const {
    // The downcast holds because the constructor hands Base an ast::AccessorExpression pointer and
    // no other kind.
    return static_cast<const ast::AccessorExpression*>(Base::Declaration());
}

}  // namespace kest::sem
