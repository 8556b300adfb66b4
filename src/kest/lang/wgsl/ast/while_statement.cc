// WhileStatement: the checks of its condition, body and attributes, and its clone.

#include "kest/lang/wgsl/ast/while_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds a loop's condition, body and attributes, and asserts on construction that none of them is
// null and that their generation matches the node's. Cloning copies the children first and then
// creates the new statement through the destination builder, so the same assertions run on the
// copies.
WhileStatement::WhileStatement(NodeArena& arena,
                               NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               const Expression* cond,
                               const BlockStatement* body,
                               VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range), condition(cond), body(body), attributes(arena, attrs) {
    KEST_ASSERT(cond);
    KEST_ASSERT(body);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    // Walks the member, which is the list already copied into the arena, not the parameter. An
    // empty list passes.
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const WhileStatement* WhileStatement::Clone(CloneContext& ctx) const {
    auto* condition_copy = ctx.Clone(condition);
    auto* body_copy = ctx.Clone(body);
    // Needed only until the new node has copied the list into its own arena.
    Vector<const Attribute*, 1> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<WhileStatement>(source, condition_copy, body_copy,
                                           std::move(attributes_copy));
}

}  // namespace kest::ast
