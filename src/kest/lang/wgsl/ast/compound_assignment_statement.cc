// CompoundAssignmentStatement: the checks of both sides on construction, and its clone.

#include "kest/lang/wgsl/ast/compound_assignment_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a compound assignment node and copies it into another program. The constructor stores
// both sides and then reports a null one or one of another generation. Clone copies the sides
// through the context, so that edits apply to them, and the node created from the results passes
// through the same checks.
CompoundAssignmentStatement::CompoundAssignmentStatement(NodeGeneration pid,
                                                         NodeID nid,
                                                         PackedRange range,
                                                         const Expression* lhs,
                                                         const Expression* rhs,
                                                         core::BinaryOp op)
    : Base(pid, nid, range), op(op), lhs(pid.Origin(), lhs), rhs(pid.Origin(), rhs) {
    KEST_ASSERT(lhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id);
    KEST_ASSERT(rhs);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(rhs, generation_id);
}

const CompoundAssignmentStatement* CompoundAssignmentStatement::Clone(CloneContext& ctx) const {
    // Cloning in separate statements fixes left before right; as arguments of one call they could
    // run in either order and change the node ids.
    auto* lhs_copy = ctx.Clone(lhs);
    auto* rhs_copy = ctx.Clone(rhs);
    return ctx.dst->create<CompoundAssignmentStatement>(source, lhs_copy, rhs_copy, op);
}

KEST_NODE_CHILD_AT(CompoundAssignmentStatement, lhs);
KEST_NODE_CHILD_AT(CompoundAssignmentStatement, rhs);

}  // namespace kest::ast
