// sem::IndexAccessorExpression: construction and its syntax node.

#include "kest/lang/wgsl/sem/index_accessor_expression.h"

#include "kest/lang/wgsl/ast/index_accessor_expression.h"

namespace kest::sem {

// Builds the semantic node of `object[index]` and returns its syntax node. The object goes to the
// accessor base together with the type, stage, constant and root identifier, while the index is
// kept here.
IndexAccessorExpression::IndexAccessorExpression(const ast::IndexAccessorExpression* declaration,
                                                 const core::type::Type* type,
                                                 core::EvaluationStage stage,
                                                 const ValueExpression* object,
                                                 const ValueExpression* index,
                                                 const Statement* statement,
                                                 const core::constant::Value* constant,
                                                 bool has_side_effects,
                                                 const Variable* root_identifier)
    : Base(declaration,
           type,
           stage,
           object,
           statement,
           constant,
           has_side_effects,
           root_identifier),
      index_(index) {}

// Narrows the base's declaration to the syntax class that the constructor accepted.
const ast::IndexAccessorExpression* IndexAccessorExpression::Declaration() const {
    // The static_cast does no check at run time. It also needs the complete syntax class, which
    // the header just forward-declares, hence the include above.
    return static_cast<const ast::IndexAccessorExpression*>(Base::Declaration());
}

}  // namespace kest::sem
