// ConstAssert: the check of its condition on construction, and its clone.

#include "kest/lang/wgsl/ast/const_assert.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Asserts, once the condition is stored, that it is non-null and of this node's generation.
ConstAssert::ConstAssert(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* cond)
    : Base(pid, nid, range), condition(cond) {
    KEST_ASSERT(cond);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(cond, generation_id);
}

const ConstAssert* ConstAssert::Clone(CloneContext& ctx) const {
    // The condition is cloned before the statement is created, so the copied statement is numbered
    // after its condition and points into the destination tree.
    auto* condition_copy = ctx.Clone(condition);
    return ctx.dst->create<ConstAssert>(source, condition_copy);
}

}  // namespace kest::ast
