// MustUseAttribute: its name "must_use" and its clone.

#include "kest/lang/wgsl/ast/must_use_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Holds nothing beyond the common node header, so a clone is simply a new node created in the
// destination builder from the same source.
MustUseAttribute::MustUseAttribute(NodeGeneration pid, NodeID nid, PackedRange range)
    : Base(pid, nid, range) {}

const MustUseAttribute* MustUseAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<MustUseAttribute>(source);
}

std::string MustUseAttribute::Name() const {
    return "must_use";
}

}  // namespace kest::ast
