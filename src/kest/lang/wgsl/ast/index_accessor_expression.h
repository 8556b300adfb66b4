// IndexAccessorExpression: the syntax node of `object[index]`.

#ifndef SRC_KEST_LANG_WGSL_AST_INDEX_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_INDEX_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/ast/accessor_expression.h"

namespace kest::ast {

/// `object[index]`.
class IndexAccessorExpression final : public Castable<IndexAccessorExpression, AccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::ast::IndexAccessorExpression);

    IndexAccessorExpression(NodeGeneration pid,
                            NodeID nid,
                            PackedRange range,
                            const Expression* object,
                            const Expression* idx);

    const IndexAccessorExpression* Clone(CloneContext& ctx) const;

    /// The rest of Clone once `object_copy` is made; the clone context calls it when it copies a
    /// chain of accessors and operators without recursion.
    const IndexAccessorExpression* CloneWithFirstChild(CloneContext& ctx,
                                                       const Expression* object_copy) const;

    /// The index between the brackets.
    const Expression* const index;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = IndexAccessorExpression;
};

static_assert(sizeof(IndexAccessorExpression) == sizeof(Node) + 8,
              "the object takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INDEX_ACCESSOR_EXPRESSION_H_
