// StructMemberAlignAttribute: its name "align" and its clone.

#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Stores the alignment as an unevaluated expression and copies it along with the attribute. The
// expression is kept as a NodeChild, built from the origin in pid and the pointer.
StructMemberAlignAttribute::StructMemberAlignAttribute(NodeGeneration pid,
                                                       NodeID nid,
                                                       PackedRange range,
                                                       const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

// The expression is a node of the source tree, so its copy has to exist before the new attribute
// can refer to it.
const StructMemberAlignAttribute* StructMemberAlignAttribute::Clone(CloneContext& ctx) const {
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<StructMemberAlignAttribute>(source, expr_copy);
}

std::string StructMemberAlignAttribute::Name() const {
    return "align";
}

KEST_NODE_CHILD_AT(StructMemberAlignAttribute, expr);

}  // namespace kest::ast
