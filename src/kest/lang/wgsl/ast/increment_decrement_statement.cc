// IncrementDecrementStatement: the generation check of its operand, and its clone.

#include "kest/lang/wgsl/ast/increment_decrement_statement.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds and copies the node of `lhs++` and `lhs--`, one class for both, told apart by a flag that
// the clone carries over unchanged.
IncrementDecrementStatement::IncrementDecrementStatement(NodeGeneration pid,
                                                         NodeID nid,
                                                         PackedRange range,
                                                         const Expression* lhs,
                                                         bool increment)
    : Base(pid, nid, range), increment(increment), lhs(lhs) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(lhs, generation_id);
}

const IncrementDecrementStatement* IncrementDecrementStatement::Clone(CloneContext& ctx) const {
    // The operand is copied first, since the new node takes its pointer on construction and keeps
    // it const. `source` and `increment` are plain values of this node and need no cloning.
    auto* lhs_copy = ctx.Clone(lhs);
    return ctx.dst->create<IncrementDecrementStatement>(source, lhs_copy, increment);
}

}  // namespace kest::ast
