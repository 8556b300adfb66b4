// BinaryExpression: the syntax node of `lhs op rhs`.

#ifndef SRC_KEST_LANG_WGSL_AST_BINARY_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_BINARY_EXPRESSION_H_

#include "kest/lang/core/binary_op.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

/// `lhs op rhs`.
class BinaryExpression final : public Castable<BinaryExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::BinaryExpression);

    BinaryExpression(NodeGeneration pid,
                     NodeID nid,
                     PackedRange range,
                     core::BinaryOp op,
                     const Expression* lhs,
                     const Expression* rhs);

    const BinaryExpression* Clone(CloneContext& ctx) const;

    /// The rest of Clone once `lhs_copy` is made; the clone context calls it when it copies a
    /// chain of operators and accessors without recursion.
    const BinaryExpression* CloneWithFirstChild(CloneContext& ctx,
                                                const Expression* lhs_copy) const;

    /// The operator and the two operands fill 12 bytes from the room after the header.
    const core::BinaryOp op;
    const NodeChild<Expression, kFirstFieldOffset + 4> lhs;
    const NodeChild<Expression, kFirstFieldOffset + 8> rhs;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = BinaryExpression;
};

static_assert(sizeof(BinaryExpression) == sizeof(Node) + 8,
              "the operator and the operands take 12 bytes from the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BINARY_EXPRESSION_H_
