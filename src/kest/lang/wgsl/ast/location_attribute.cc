// LocationAttribute: its name "location" and its clone.

#include "kest/lang/wgsl/ast/location_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Stores the attribute's expression as a child made from the origin in pid and the pointer, and
// copies the node by creating a new attribute in the destination builder.
LocationAttribute::LocationAttribute(NodeGeneration pid,
                                     NodeID nid,
                                     PackedRange range,
                                     const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const LocationAttribute* LocationAttribute::Clone(CloneContext& ctx) const {
    // The child is copied first because create needs the finished copy as an argument.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<LocationAttribute>(source, expr_copy);
}

std::string LocationAttribute::Name() const {
    return "location";
}

KEST_NODE_CHILD_AT(LocationAttribute, expr);

}  // namespace kest::ast
