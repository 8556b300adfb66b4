// BitcastExpression: the checks of its type and operand on construction, and its clone.

#include "kest/lang/wgsl/ast/bitcast_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds the node of a bitcast and asserts that its type and operand are present and that the
// operand comes from the node's own generation.
BitcastExpression::BitcastExpression(NodeGeneration pid,
                                     NodeID nid,
                                     PackedRange range,
                                     Type type,
                                     const Expression* expr)
    : Base(pid, nid, range), type(type), expr(expr) {
    KEST_ASSERT(type);
    KEST_ASSERT(expr);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(expr, generation_id);
}

const BitcastExpression* BitcastExpression::Clone(CloneContext& ctx) const {
    // Type and operand are cloned in separate statements because C++ leaves the order of argument
    // evaluation open. The operand must be a copy, since the new node belongs to ctx.dst.
    auto type_copy = ctx.Clone(type);
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<BitcastExpression>(source, type_copy, expr_copy);
}

}  // namespace kest::ast
