// StageAttribute: its name "stage" and its clone.

#include "kest/lang/wgsl/ast/stage_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

// Carries one pipeline stage from the parser's or a transform's constructor call to the readers of
// the node, and repeats itself in another builder on request.
StageAttribute::StageAttribute(NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               PipelineStage stage)
    : Base(pid, nid, range), stage(stage) {}

// The stage is passed on by value, so no child has to be cloned before the new node is created.
const StageAttribute* StageAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<StageAttribute>(source, stage);
}

std::string StageAttribute::Name() const {
    return "stage";
}

}  // namespace kest::ast
