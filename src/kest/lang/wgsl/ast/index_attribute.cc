// IndexAttribute: its name "index" and its clone.

#include "kest/lang/wgsl/ast/index_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Builds and copies the `@index(expr)` attribute, holding its expression in a child slot that is
// made from the generation's origin as well as the pointer.
IndexAttribute::IndexAttribute(NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const IndexAttribute* IndexAttribute::Clone(CloneContext& ctx) const {
    // The copy is made first because the new attribute takes it on construction, where it gets a
    // slot of its own.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<IndexAttribute>(source, expr_copy);
}

std::string IndexAttribute::Name() const {
    return "index";
}

KEST_NODE_CHILD_AT(IndexAttribute, expr);

}  // namespace kest::ast
