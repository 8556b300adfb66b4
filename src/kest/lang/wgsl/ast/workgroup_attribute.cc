// WorkgroupAttribute: its name "workgroup_size" and its clone, missing dimensions kept.

#include "kest/lang/wgsl/ast/workgroup_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Keeps up to three size expressions of an attribute and clones them into a new node. The
// constructor stores the pointers as given, so y and z stay null when fewer than three dimensions
// were written.
WorkgroupAttribute::WorkgroupAttribute(NodeGeneration pid,
                                       NodeID nid,
                                       PackedRange range,
                                       const Expression* x,
                                       const Expression* y,
                                       const Expression* z)
    : Base(pid, nid, range), x(x), y(y), z(z) {}

const WorkgroupAttribute* WorkgroupAttribute::Clone(CloneContext& ctx) const {
    // All three go through ctx.Clone, y and z even when they are null.
    auto* x_copy = ctx.Clone(x);
    auto* y_copy = ctx.Clone(y);
    auto* z_copy = ctx.Clone(z);
    return ctx.dst->create<WorkgroupAttribute>(source, x_copy, y_copy, z_copy);
}

std::string WorkgroupAttribute::Name() const {
    return "workgroup_size";
}

}  // namespace kest::ast
