// InvariantAttribute: its name "invariant" and its clone.

#include "kest/lang/wgsl/ast/invariant_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Builds and copies the `@invariant` attribute, which has no operands, so its clone passes on the
// source range alone and the destination builder supplies the rest.
InvariantAttribute::InvariantAttribute(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const InvariantAttribute* InvariantAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<InvariantAttribute>(source);
}

std::string InvariantAttribute::Name() const {
    return "invariant";
}

}  // namespace kest::ast
