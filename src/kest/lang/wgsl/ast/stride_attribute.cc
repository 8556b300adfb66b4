// StrideAttribute: its name "stride" and its clone.

#include "kest/lang/wgsl/ast/stride_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Holds a stride as a plain number, unchecked here, and can repeat itself in another builder.
StrideAttribute::StrideAttribute(NodeGeneration pid, NodeID nid, PackedRange range, uint32_t stride)
    : Base(pid, nid, range), stride(stride) {}

// The number needs no cloning; source goes along so that the copy keeps its place in the text.
const StrideAttribute* StrideAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<StrideAttribute>(source, stride);
}

std::string StrideAttribute::Name() const {
    return "stride";
}

}  // namespace kest::ast
