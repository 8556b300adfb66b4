// sem::IndexAccessorExpression: the meaning of `object[index]`.

#ifndef SRC_KEST_LANG_WGSL_SEM_INDEX_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_INDEX_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/sem/accessor_expression.h"

namespace kest::ast {
// Adds the index expression to what an accessor expression already holds. Everything is given at
// construction and there are no setters, so the object and index must be resolved before this node
// is made.
class IndexAccessorExpression;
}  // namespace kest::ast

namespace kest::sem {

/// `object[index]`.
class IndexAccessorExpression final : public Castable<IndexAccessorExpression, AccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::IndexAccessorExpression);

    // `object` and `index` have the same type and sit side by side, so swapping them compiles
    // without a complaint.
    IndexAccessorExpression(const ast::IndexAccessorExpression* declaration,
                            const core::type::Type* type,
                            core::EvaluationStage stage,
                            const ValueExpression* object,
                            const ValueExpression* index,
                            const Statement* statement,
                            const core::constant::Value* constant,
                            bool has_side_effects,
                            const Variable* root_identifier = nullptr);

    const ast::IndexAccessorExpression* Declaration() const;

    const ValueExpression* Index() const { return index_; }

  private:
    // Const pointer, set once by the constructor; the expression it points to is not owned.
    const ValueExpression* const index_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_INDEX_ACCESSOR_EXPRESSION_H_
