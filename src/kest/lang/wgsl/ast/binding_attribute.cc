// BindingAttribute: its name "binding" and its clone.

#include "kest/lang/wgsl/ast/binding_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Holds the attribute's expression as a packed child and clones it ahead of the attribute, so the
// copied expression gets the lower node ID.
BindingAttribute::BindingAttribute(NodeGeneration pid,
                                   NodeID nid,
                                   PackedRange range,
                                   const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const BindingAttribute* BindingAttribute::Clone(CloneContext& ctx) const {
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<BindingAttribute>(source, expr_copy);
}

// Attribute::Name reaches this through the class operations, so a call on a base pointer gives the
// same text.
std::string BindingAttribute::Name() const {
    return "binding";
}

KEST_NODE_CHILD_AT(BindingAttribute, expr);

}  // namespace kest::ast
