// The compute work that checks a render pass's indirect draw parameters before the pass runs.

#ifndef SRC_VORN_NATIVE_INDIRECT_DRAW_VALIDATION_ENCODER_H_
#define SRC_VORN_NATIVE_INDIRECT_DRAW_VALIDATION_ENCODER_H_

#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"

namespace vorn::native {

class CommandEncoder;
class ComputePipelineBase;
class DeviceBase;
class IndirectDrawTracker;
class RenderPassResourceUsageTracker;

/// Records into the command encoder, ahead of the render pass whose draws the tracker holds, the
/// compute passes that check (or copy) every draw's parameters into an internal buffer, and
/// points each draw's record at its checked parameters. A draw whose parameters fail draws
/// nothing. The buffers it uses enter the pass's usages.
MaybeError EncodeIndirectDrawValidationCommands(DeviceBase* device,
                                                CommandEncoder* command_encoder,
                                                RenderPassResourceUsageTracker* usage_tracker,
                                                IndirectDrawTracker* indirect_draw_tracker);

/// The device's pipeline of that check, made on first use.
ResultOrError<Ref<ComputePipelineBase>> GetOrCreateRenderValidationPipeline(DeviceBase* device);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_INDIRECT_DRAW_VALIDATION_ENCODER_H_
