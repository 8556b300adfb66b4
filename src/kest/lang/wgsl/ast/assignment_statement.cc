// AssignmentStatement: the checks of both sides on construction, and its clone.

#include "kest/lang/wgsl/ast/assignment_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds an assignment whose two sides are both required and must share the node's generation, and
// clones it by copying the sides before the statement. Only the left side is a packed child; the
// right one stays a plain pointer.
AssignmentStatement::AssignmentStatement(NodeGeneration pid,
                                         NodeID nid,
                                         PackedRange range,
                                         const Expression* lhs,
                                         const Expression* rhs)
    : Base(pid, nid, range), lhs(pid.Origin(), lhs), rhs(rhs) {
    KEST_ASSERT(lhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id);
    KEST_ASSERT(rhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(rhs, generation_id);
}

const AssignmentStatement* AssignmentStatement::Clone(CloneContext& ctx) const {
    // Separate statements fix the order, left then right; as arguments of one call the two clones
    // could run in either order.
    auto* lhs_copy = ctx.Clone(lhs);
    auto* rhs_copy = ctx.Clone(rhs);
    return ctx.dst->create<AssignmentStatement>(source, lhs_copy, rhs_copy);
}

KEST_NODE_CHILD_AT(AssignmentStatement, lhs);

}  // namespace kest::ast
