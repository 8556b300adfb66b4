// SwitchStatement: the checks of its condition, cases and attributes, and its clone.

#include "kest/lang/wgsl/ast/switch_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds a switch with its condition, its cases and two separate attribute lists, and copies it
// into another program. The constructor first copies the caller's lists into the arena and then
// checks the stored nodes, so that a null or a node of another program is reported where the
// switch is made. Clone copies the children and goes through the same constructor, so a clone is
// checked as well.
SwitchStatement::SwitchStatement(NodeArena& arena,
                                 NodeGeneration pid,
                                 NodeID nid,
                                 PackedRange range,
                                 const Expression* condition,
                                 VectorRef<const CaseStatement*> cases,
                                 VectorRef<const Attribute*> stmt_attributes,
                                 VectorRef<const Attribute*> case_list_attributes)
    : Base(pid, nid, range),
      condition(condition),
      body(CopyToArena(arena, cases)),
      attributes(arena, stmt_attributes),
      body_attributes(arena, case_list_attributes) {
    KEST_ASSERT(condition);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id);
    // Walks the stored list and not `cases`, whose storage the copy may have taken over. A switch
    // without cases passes here.
    for (const CaseStatement* stmt : body) {
        KEST_ASSERT(stmt);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(stmt, generation_id);
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
    for (const Attribute* attr : body_attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const SwitchStatement* SwitchStatement::Clone(CloneContext& ctx) const {
    // Each child is cloned into a local so that the new nodes are made in a fixed order; as
    // arguments of one call they would be evaluated in an unspecified order.
    auto* condition_copy = ctx.Clone(condition);
    Vector<const CaseStatement*, 4> body_copy;
    ctx.Clone(body_copy, body);
    Vector<const Attribute*, 1> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    Vector<const Attribute*, 1> body_attributes_copy;
    ctx.Clone(body_attributes_copy, body_attributes);
    return ctx.dst->create<SwitchStatement>(source, condition_copy, std::move(body_copy),
                                            std::move(attributes_copy),
                                            std::move(body_attributes_copy));
}

}  // namespace kest::ast
