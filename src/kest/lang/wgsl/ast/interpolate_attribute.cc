// InterpolateAttribute: its name "interpolate" and its clone, sampling or not.

#include "kest/lang/wgsl/ast/interpolate_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

// Builds and copies the `@interpolate` attribute from its type and optional sampling expressions,
// which are stored as given, without a check of either.
InterpolateAttribute::InterpolateAttribute(NodeGeneration pid,
                                           NodeID nid,
                                           PackedRange range,
                                           const Expression* type,
                                           const Expression* sampling)
    : Base(pid, nid, range), type(type), sampling(sampling) {}

const InterpolateAttribute* InterpolateAttribute::Clone(CloneContext& ctx) const {
    auto* type_copy = ctx.Clone(type);
    // `sampling` is null for `@interpolate(flat)` and is handed over untested, so the clone counts
    // on the context to turn null into null.
    auto* sampling_copy = ctx.Clone(sampling);
    return ctx.dst->create<InterpolateAttribute>(source, type_copy, sampling_copy);
}

std::string InterpolateAttribute::Name() const {
    return "interpolate";
}

}  // namespace kest::ast
