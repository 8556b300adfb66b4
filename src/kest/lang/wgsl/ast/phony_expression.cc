// PhonyExpression: construction and clone.

#include "kest/lang/wgsl/ast/phony_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Makes a leaf expression with no children, so a clone needs just this node's source and a new
// node in the destination builder.
PhonyExpression::PhonyExpression(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const PhonyExpression* PhonyExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->create<PhonyExpression>(source);
}

}  // namespace kest::ast
