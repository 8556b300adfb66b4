// BinaryExpression: the checks of its operands, its clone and its clone with a new left operand.

#include "kest/lang/wgsl/ast/binary_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Checks that both operands exist and share the node's generation, and splits cloning in two:
// Clone hands the node to the context, which walks the chain of first operands and calls
// CloneWithFirstChild with each finished left copy.
BinaryExpression::BinaryExpression(NodeGeneration pid,
                                   NodeID nid,
                                   PackedRange range,
                                   core::BinaryOp op,
                                   const Expression* lhs,
                                   const Expression* rhs)
    : Base(pid, nid, range), op(op), lhs(pid.Origin(), lhs), rhs(pid.Origin(), rhs) {
    KEST_ASSERT(lhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id);
    KEST_ASSERT(rhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(rhs, generation_id);
}

const BinaryExpression* BinaryExpression::Clone(CloneContext& ctx) const {
    // Recursing into `lhs` here would use stack for each operator: a + b + c + d nests three deep
    // on the left.
    return static_cast<const BinaryExpression*>(ctx.CloneExpressionChain(this));
}

const BinaryExpression* BinaryExpression::CloneWithFirstChild(CloneContext& ctx,
                                                              const Expression* lhs_copy) const {
    // The left operand is already in the destination, so just the right one is left to copy.
    auto* rhs_copy = ctx.Clone(rhs);
    return ctx.dst->create<BinaryExpression>(source, op, lhs_copy, rhs_copy);
}

KEST_NODE_CHILD_AT(BinaryExpression, lhs);
KEST_NODE_CHILD_AT(BinaryExpression, rhs);

}  // namespace kest::ast
