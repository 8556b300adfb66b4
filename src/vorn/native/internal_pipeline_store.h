// The device's store of the internal pipelines it makes on first use and keeps.

#ifndef SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_
#define SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_

#include <array>
#include <cstdint>
#include <unordered_map>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/scratch_buffer.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class ComputePipelineBase;
class DeviceBase;
class RenderPipelineBase;
class ShaderModuleBase;

/// A plain container the device owns; its users run inside device entry points, under the device
/// lock when there is one. Entries stay until the device is destroyed. The internal copies and
/// blits that fill the pipeline members come with the passes that use them.
class InternalPipelineStore : public NonCopyable {
  public:
    explicit InternalPipelineStore(DeviceBase* device);
    ~InternalPipelineStore();

    /// The fragment stage that render pipelines without one get when the device asks for it.
    Ref<ShaderModuleBase> placeholderFragmentShader;

    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>> copyTextureForBrowserPipelines;
    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>>
        copyExternalTextureForBrowserPipelines;
    Ref<ComputePipelineBase> timestampComputePipeline;
    Ref<ComputePipelineBase> renderValidationPipeline;
    Ref<ComputePipelineBase> dispatchIndirectValidationPipeline;
    Ref<RenderPipelineBase> blitRG8ToDepth16UnormPipeline;
    std::unordered_map<WGPUTextureFormat, std::array<Ref<RenderPipelineBase>, 8>>
        blitR8ToStencilPipelines;
    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>> depthBlitPipelines;

    /// The buffers the indirect-draw and indirect-dispatch validation passes reuse: usage
    /// CopyDst | Storage, and CopyDst | Storage | Indirect.
    ScratchBuffer scratchStorage;
    ScratchBuffer scratchIndirectStorage;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_
