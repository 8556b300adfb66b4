// IdAttribute: its name "id" and its clone.

#include "kest/lang/wgsl/ast/id_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Makes the node of an `@id` attribute, with its operand left as an expression, and clones it into
// another builder.
IdAttribute::IdAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* expr)
    : Base(pid, nid, range), expr(pid.Origin(), expr) {}

const IdAttribute* IdAttribute::Clone(CloneContext& ctx) const {
    // The operand's copy must exist first: the new node is constructed around it.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->create<IdAttribute>(source, expr_copy);
}

std::string IdAttribute::Name() const {
    return "id";
}

KEST_NODE_CHILD_AT(IdAttribute, expr);

}  // namespace kest::ast
