// LoopStatement: the checks of its body and continuing block, and its clone.

#include "kest/lang/wgsl/ast/loop_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a loop node, checks its parts and clones it piece by piece into another builder. The node
// keeps its own attribute list in the arena.
LoopStatement::LoopStatement(NodeArena& arena,
                             NodeGeneration pid,
                             NodeID nid,
                             PackedRange range,
                             const BlockStatement* body,
                             const BlockStatement* continuing,
                             VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range), body(body), continuing(continuing), attributes(arena, attrs) {
    KEST_ASSERT(body);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    // Null is a legal value here, so unlike the body it gets no presence assert.
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(continuing, generation_id);
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const LoopStatement* LoopStatement::Clone(CloneContext& ctx) const {
    auto* body_copy = ctx.Clone(body);
    auto* continuing_copy = ctx.Clone(continuing);
    // A temporary list: the new node's constructor copies the entries into the destination's
    // arena, so nothing points here after the return.
    Vector<const Attribute*, 1> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<LoopStatement>(source, body_copy, continuing_copy,
                                          std::move(attributes_copy));
}

}  // namespace kest::ast
