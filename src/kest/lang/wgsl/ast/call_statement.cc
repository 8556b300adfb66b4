// CallStatement: the check of its call on construction, and its clone.

#include "kest/lang/wgsl/ast/call_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Wraps one call expression as a statement. Construction requires a call that is not null and
// checks its generation against the statement's. Clone copies the call before the statement, since
// the new statement takes the finished copy as its operand.
CallStatement::CallStatement(NodeGeneration pid,
                             NodeID nid,
                             PackedRange range,
                             const CallExpression* expr)
    : Base(pid, nid, range), expr(expr) {
    KEST_ASSERT(expr);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(expr, generation_id);
}

const CallStatement* CallStatement::Clone(CloneContext& ctx) const {
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<CallStatement>(source, expr_copy);
}

}  // namespace kest::ast
