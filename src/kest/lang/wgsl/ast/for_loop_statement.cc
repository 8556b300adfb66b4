// ForLoopStatement: the checks of its header and body on construction, and its clone.

#include "kest/lang/wgsl/ast/for_loop_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds the node of a `for` loop and copies it from one builder to another. Construction stores
// the header parts and body as given, copies the attributes into the arena, then checks that the
// parts belong to the node's own generation. Clone copies the children first and hands them to the
// destination builder, whose create call runs the same constructor and so the same checks.
ForLoopStatement::ForLoopStatement(NodeArena& arena,
                                   NodeGeneration pid,
                                   NodeID nid,
                                   PackedRange range,
                                   const Statement* initializer,
                                   const Expression* condition,
                                   const Statement* continuing,
                                   const BlockStatement* body,
                                   VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range),
      initializer(initializer),
      condition(condition),
      continuing(continuing),
      body(body),
      attributes(arena, attrs) {
    KEST_ASSERT(body);
    // The three header parts may be null, as in `for (;;)`, so they get a generation check but no
    // null assert; the body must be there.
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(initializer, generation_id);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(continuing, generation_id);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const ForLoopStatement* ForLoopStatement::Clone(CloneContext& ctx) const {
    // Each child is cloned in its own statement because C++ leaves the evaluation order of call
    // arguments open; this fixes the order as initializer, condition, continuing, body,
    // attributes.
    auto* initializer_copy = ctx.Clone(initializer);
    auto* condition_copy = ctx.Clone(condition);
    auto* continuing_copy = ctx.Clone(continuing);
    auto* body_copy = ctx.Clone(body);
    Vector<const Attribute*, 1> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<ForLoopStatement>(source, initializer_copy, condition_copy,
                                             continuing_copy, body_copy,
                                             std::move(attributes_copy));
}

}  // namespace kest::ast
