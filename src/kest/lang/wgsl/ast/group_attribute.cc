// GroupAttribute: its name "group" and its clone.

#include "kest/lang/wgsl/ast/group_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Makes the node of a `@group` attribute around its unevaluated operand, and clones it into
// another builder.
GroupAttribute::GroupAttribute(NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const GroupAttribute* GroupAttribute::Clone(CloneContext& ctx) const {
    // The operand is cloned before the attribute, since the new node takes the finished copy as
    // its constructor argument and is created by the destination builder.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<GroupAttribute>(source, expr_copy);
}

std::string GroupAttribute::Name() const {
    return "group";
}

KEST_NODE_CHILD_AT(GroupAttribute, expr);

}  // namespace kest::ast
