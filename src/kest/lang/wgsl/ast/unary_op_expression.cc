// UnaryOpExpression: the check of its operand, its clone and its clone with a new operand.

#include "kest/lang/wgsl/ast/unary_op_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Checks on construction that the operand exists and belongs to the node's own generation, and
// splits cloning into two steps. Clone hands the node to the clone context, which returns to
// CloneWithFirstChild once the operand's copy is ready.
UnaryOpExpression::UnaryOpExpression(NodeGeneration pid,
                                     NodeID nid,
                                     PackedRange range,
                                     core::UnaryOp op,
                                     const Expression* expr)
    : Base(pid, nid, range), op(op), expr(expr) {
    KEST_ASSERT(expr);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(expr, generation_id);
}

const UnaryOpExpression* UnaryOpExpression::Clone(CloneContext& ctx) const {
    return static_cast<const UnaryOpExpression*>(ctx.CloneExpressionChain(this));
}

const UnaryOpExpression* UnaryOpExpression::CloneWithFirstChild(CloneContext& ctx,
                                                                const Expression* expr_copy) const {
    // The operand must already be the copy: passing `expr` itself would tie the new node to the
    // source tree.
    return ctx.dst->create<UnaryOpExpression>(source, op, expr_copy);
}

}  // namespace kest::ast
