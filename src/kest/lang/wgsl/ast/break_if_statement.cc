// BreakIfStatement: the check of its condition on construction, and its clone.

#include "kest/lang/wgsl/ast/break_if_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Ties a break-if to its condition, which must be non-null and of the node's own generation.
BreakIfStatement::BreakIfStatement(NodeGeneration pid,
                                   NodeID nid,
                                   PackedRange range,
                                   const Expression* condition)
    : Base(pid, nid, range), condition(condition) {
    KEST_ASSERT(condition);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id);
}

const BreakIfStatement* BreakIfStatement::Clone(CloneContext& ctx) const {
    // The condition is cloned first: the new node belongs to ctx.dst, and its constructor checks
    // that the condition does too.
    auto* condition_copy = ctx.Clone(condition);
    return ctx.dst->create<BreakIfStatement>(source, condition_copy);
}

}  // namespace kest::ast
