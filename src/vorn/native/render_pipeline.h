// Render pipelines: the validation of their descriptors, and the fixed-function state they keep
// for encoders and backends, shared by content through the device's cache.

#ifndef SRC_VORN_NATIVE_RENDER_PIPELINE_H_
#define SRC_VORN_NATIVE_RENDER_PIPELINE_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/pipeline.h"

namespace vorn::native {

class Format;

MaybeError ValidateRenderPipelineDescriptor(DeviceBase* device,
                                            const WGPURenderPipelineDescriptor* descriptor);
/// False exactly when both faces compare Always and keep on every outcome.
bool StencilTestEnabled(const WGPUDepthStencilState* depth_stencil);
/// The running total of colour bytes per sample of the formats, in attachment order, against
/// `maxColorAttachmentBytesPerSample`.
MaybeError ValidateColorAttachmentBytesPerSample(const DeviceBase* device,
                                                 const std::vector<const Format*>& formats);
/// The vertex stage, then the fragment stage (or the device's placeholder fragment stage for a
/// vertex-only pipeline when the toggle asks for one).
std::vector<PipelineStageInput> CollectRenderStages(const DeviceBase* device,
                                                    const WGPURenderPipelineDescriptor* descriptor);

struct VertexAttributeInfo {
    WGPUVertexFormat format = WGPUVertexFormat_Undefined;
    uint64_t offset = 0;
    uint8_t shaderLocation = 0;
    uint8_t bufferSlot = 0;
};

struct VertexBufferInfo {
    uint64_t arrayStride = 0;
    WGPUVertexStepMode stepMode = WGPUVertexStepMode_Vertex;
    /// The largest offset plus byte size over the slot's attributes.
    uint16_t strideBytesUsed = 0;
    /// The same, kept at full width: the bytes that the last vertex or instance needs.
    uint64_t lastElementBytes = 0;
};

using VertexAttributeMask = std::bitset<kMaxVertexAttributes>;
using VertexBufferMask = std::bitset<kMaxVertexBuffers>;

class RenderPipelineBase : public PipelineBase,
                           public ContentLessObjectCacheable<RenderPipelineBase> {
  public:
    static Ref<RenderPipelineBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const RenderPipelineBase* a, const RenderPipelineBase* b);

    uint32_t GetVertexBufferCount() const { return vertex_buffer_count_; }
    const VertexAttributeMask& GetAttributeLocationsUsed() const {
        return attribute_locations_used_;
    }
    const VertexAttributeInfo& GetAttribute(uint32_t location) const {
        return attribute_infos_[location];
    }
    const VertexBufferMask& GetVertexBuffersUsed() const { return vertex_buffers_used_; }
    const VertexBufferMask& GetVertexStepBuffers() const { return vertex_step_buffers_; }
    const VertexBufferMask& GetInstanceStepBuffers() const { return instance_step_buffers_; }
    const VertexBufferInfo& GetVertexBuffer(uint32_t slot) const {
        return vertex_buffer_infos_[slot];
    }
    const WGPUColorTargetState& GetColorTargetState(uint32_t index) const {
        return targets_[index];
    }
    WGPUTextureFormat GetTargetFormat(uint32_t index) const { return targets_[index].format; }
    const WGPUDepthStencilState& GetDepthStencilState() const { return depth_stencil_; }
    WGPUTextureFormat GetDepthStencilFormat() const { return depth_stencil_.format; }
    WGPUPrimitiveTopology GetPrimitiveTopology() const { return primitive_.topology; }
    WGPUIndexFormat GetStripIndexFormat() const { return primitive_.stripIndexFormat; }
    WGPUFrontFace GetFrontFace() const { return primitive_.frontFace; }
    WGPUCullMode GetCullMode() const { return primitive_.cullMode; }
    bool HasDepthBias() const;
    int32_t GetDepthBias() const { return depth_stencil_.depthBias; }
    float GetDepthBiasSlopeScale() const { return depth_stencil_.depthBiasSlopeScale; }
    float GetDepthBiasClamp() const { return depth_stencil_.depthBiasClamp; }
    bool HasUnclippedDepth() const { return unclipped_depth_; }
    AttachmentState* GetAttachmentState() const { return attachment_state_.Get(); }
    ColorAttachmentMask GetColorAttachmentsMask() const;
    bool HasDepthStencilAttachment() const;
    uint32_t GetSampleCount() const;
    uint32_t GetSampleMask() const { return multisample_.mask; }
    bool IsAlphaToCoverageEnabled() const { return multisample_.alphaToCoverageEnabled != 0; }
    bool IsDepthWriting() const { return depth_write_; }
    bool IsStencilWriting() const { return stencil_write_; }
    // The names the command encoders use (piece-09, Part 0.15).
    bool WritesDepth() const { return depth_write_; }
    bool WritesStencil() const { return stencil_write_; }
    bool IsFragDepthWritten() const { return frag_depth_written_; }

  protected:
    /// The descriptor passed validation and carries its layout.
    RenderPipelineBase(DeviceBase* device, const WGPURenderPipelineDescriptor* descriptor);
    RenderPipelineBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderPipelineBase() override;

    void DestroyImpl() override;

  private:
    uint32_t vertex_buffer_count_ = 0;
    VertexAttributeMask attribute_locations_used_;
    std::array<VertexAttributeInfo, kMaxVertexAttributes> attribute_infos_ = {};
    VertexBufferMask vertex_buffers_used_;
    VertexBufferMask vertex_step_buffers_;
    VertexBufferMask instance_step_buffers_;
    std::array<VertexBufferInfo, kMaxVertexBuffers> vertex_buffer_infos_ = {};
    Ref<AttachmentState> attachment_state_;
    std::array<WGPUColorTargetState, kMaxColorAttachments> targets_;
    std::array<WGPUBlendState, kMaxColorAttachments> target_blends_;
    WGPUPrimitiveState primitive_;
    WGPUDepthStencilState depth_stencil_;
    WGPUMultisampleState multisample_;
    bool unclipped_depth_ = false;
    bool depth_write_ = false;
    bool stencil_write_ = false;
    bool frag_depth_written_ = false;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_PIPELINE_H_
