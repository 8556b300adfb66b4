// StructMemberSizeAttribute: its name "size" and its clone.

#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Builds and copies the node for a member's size, with the unevaluated expression as its single
// child. The constructor stores that child together with the origin of the node's generation, and
// Clone goes through the destination builder so that the copy gets ids of its own.
StructMemberSizeAttribute::StructMemberSizeAttribute(NodeGeneration pid,
                                                     NodeID nid,
                                                     PackedRange range,
                                                     const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const StructMemberSizeAttribute* StructMemberSizeAttribute::Clone(CloneContext& ctx) const {
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<StructMemberSizeAttribute>(source, expr_copy);
}

std::string StructMemberSizeAttribute::Name() const {
    return "size";
}

KEST_NODE_CHILD_AT(StructMemberSizeAttribute, expr);

}  // namespace kest::ast
