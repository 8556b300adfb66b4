// StructMemberOffsetAttribute: its name "offset" and its clone.

#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Builds and copies the node for a structure member's offset, whose one child is an expression
// kept unevaluated. Clone copies the child first, then hands it to the destination builder, which
// supplies the new node's ids.
StructMemberOffsetAttribute::StructMemberOffsetAttribute(NodeGeneration pid,
                                                         NodeID nid,
                                                         PackedRange range,
                                                         const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const StructMemberOffsetAttribute* StructMemberOffsetAttribute::Clone(CloneContext& ctx) const {
    // The new node needs a child in the destination program; passing expr itself would point back
    // into the source tree.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<StructMemberOffsetAttribute>(source, expr_copy);
}

std::string StructMemberOffsetAttribute::Name() const {
    return "offset";
}

KEST_NODE_CHILD_AT(StructMemberOffsetAttribute, expr);

}  // namespace kest::ast
