// The compute work that checks a render pass's indirect draw parameters before the pass runs.

#include "vorn/native/indirect_draw_validation_encoder.h"

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/pass_resource_usage_tracker.h"

namespace vorn::native {

// Returns early in two cases: with an error when the device is not alive, and with success when
// the tracker holds no draws, so that a pass without indirect draws gains no commands. Liveness is
// tested first, so an empty tracker does not hide a lost device. A tracker with draws gets a
// not-implemented error.
MaybeError EncodeIndirectDrawValidationCommands(DeviceBase* device,
                                                CommandEncoder* command_encoder,
                                                RenderPassResourceUsageTracker* usage_tracker,
                                                IndirectDrawTracker* indirect_draw_tracker) {
    VORN_TRY(device->ValidateIsAlive());
    if (indirect_draw_tracker->IsEmpty()) {
        return {};
    }
    return VORN_NOT_IMPLEMENTED_ERROR("the validation of indirect draws");
}

ResultOrError<Ref<ComputePipelineBase>> GetOrCreateRenderValidationPipeline(DeviceBase* device) {
    return VORN_NOT_IMPLEMENTED_ERROR("the validation of indirect draws");
}

}  // namespace vorn::native
