// The device's store of the internal pipelines it makes on first use and keeps.

#ifndef SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_
#define SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "vorn/common/constants.h"
#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/scratch_buffer.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class ComputePipelineBase;
class DeviceBase;
class RenderPipelineBase;
class ShaderModuleBase;

/// The stencil blit's pipelines for one depth-stencil format: one that zeroes the stencil and one
/// per bit that sets that bit where the source byte has it.
struct R8ToStencilPipelineSet {
    Ref<RenderPipelineBase> clearPipeline;
    std::array<Ref<RenderPipelineBase>, 8> bitPipelines;
};

/// The load of a single-sampled colour attachment into its implicit multisampled texture.
struct MultisampleLoadPipelineKey {
    WGPUTextureFormat colorFormat = WGPUTextureFormat_Undefined;
    /// Undefined when the pass has no depth-stencil attachment.
    WGPUTextureFormat depthStencilFormat = WGPUTextureFormat_Undefined;
    uint32_t sampleCount = 1;

    bool operator==(const MultisampleLoadPipelineKey&) const = default;
    struct Hash {
        size_t operator()(const MultisampleLoadPipelineKey& key) const;
    };
};

/// The draw that clears integer colour attachments to values a float cannot hold.
struct BigIntegerClearPipelineKey {
    uint8_t attachmentCount = 0;
    std::array<WGPUTextureFormat, kMaxColorAttachments> attachmentFormats = {};
    /// Bit i: attachment i is cleared by the draw.
    uint8_t clearByDrawMask = 0;
    /// The pass's depth-stencil format, Undefined without one: the pipeline must match the pass.
    WGPUTextureFormat depthStencilFormat = WGPUTextureFormat_Undefined;

    bool operator==(const BigIntegerClearPipelineKey&) const = default;
    struct Hash {
        size_t operator()(const BigIntegerClearPipelineKey& key) const;
    };
};

/// The compute copy of a texture into a buffer, by source format and view dimension.
struct TextureToBufferPipelineKey {
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;

    bool operator==(const TextureToBufferPipelineKey&) const = default;
    struct Hash {
        size_t operator()(const TextureToBufferPipelineKey& key) const;
    };
};

/// A plain container the device owns; its users run inside device entry points, under the device
/// lock when there is one. Entries stay until the device is destroyed. The internal copies and
/// blits that fill the pipeline members come with the passes that use them.
class InternalPipelineStore : public NonCopyable {
  public:
    explicit InternalPipelineStore(DeviceBase* device);
    ~InternalPipelineStore();

    /// The fragment stage that render pipelines without one get when the device asks for it.
    Ref<ShaderModuleBase> placeholderFragmentShader;

    /// The check of indirect draws keeps its module apart, so that a failed pipeline creation
    /// does not compile it again.
    Ref<ShaderModuleBase> renderValidationShader;
    Ref<ComputePipelineBase> renderValidationPipeline;
    Ref<ComputePipelineBase> dispatchIndirectValidationPipeline;

    // The blits and copies that backends cannot do with a plain command.
    Ref<RenderPipelineBase> rg8ToDepth16UnormPipeline;
    std::unordered_map<WGPUTextureFormat, R8ToStencilPipelineSet> r8ToStencilPipelineSets;
    std::unordered_map<MultisampleLoadPipelineKey,
                       Ref<RenderPipelineBase>,
                       MultisampleLoadPipelineKey::Hash>
        multisampleLoadPipelines;
    std::unordered_map<BigIntegerClearPipelineKey,
                       Ref<RenderPipelineBase>,
                       BigIntegerClearPipelineKey::Hash>
        bigIntegerClearPipelines;
    std::unordered_map<TextureToBufferPipelineKey,
                       Ref<ComputePipelineBase>,
                       TextureToBufferPipelineKey::Hash>
        textureToBufferPipelines;
    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>> depthToDepthBlitPipelines;
    Ref<ComputePipelineBase> timestampConversionPipeline;
    Ref<ShaderModuleBase> timestampConversionShader;
    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>> copyForBrowserPipelines;
    std::unordered_map<WGPUTextureFormat, Ref<RenderPipelineBase>> copyExternalForBrowserPipelines;
    Ref<ShaderModuleBase> copyForBrowserShader;

    /// The buffers the indirect-draw and indirect-dispatch validation passes reuse: usage
    /// CopyDst | Storage, and CopyDst | Storage | Indirect.
    ScratchBuffer scratchStorage;
    ScratchBuffer scratchIndirectStorage;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_INTERNAL_PIPELINE_STORE_H_
