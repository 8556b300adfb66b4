// IndexAccessorExpression: the check of its index, its clone and its clone with a new object.

#include "kest/lang/wgsl/ast/index_accessor_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds and copies `object[index]`. The base class takes the object and this class keeps and
// checks the index; cloning is split the same way, with the context's chain walk supplying the
// object's copy and this class adding the index.
IndexAccessorExpression::IndexAccessorExpression(NodeGeneration pid,
                                                 NodeID nid,
                                                 PackedRange range,
                                                 const Expression* object,
                                                 const Expression* idx)
    : Base(pid, nid, range, object), index(idx) {
    KEST_ASSERT(idx);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(idx, generation_id);
}

const IndexAccessorExpression* IndexAccessorExpression::Clone(CloneContext& ctx) const {
    return static_cast<const IndexAccessorExpression*>(ctx.CloneExpressionChain(this));
}

const IndexAccessorExpression* IndexAccessorExpression::CloneWithFirstChild(
    CloneContext& ctx,
    const Expression* object_copy) const {
    // `object_copy` is used as it comes; cloning the object again here would duplicate it. In
    // `a[i][j]` the object is `a[i]`, so only `j` is cloned at this step.
    auto* index_copy = ctx.Clone(index);
    return ctx.dst->create<IndexAccessorExpression>(source, object_copy, index_copy);
}

}  // namespace kest::ast
