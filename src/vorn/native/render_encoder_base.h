// What render pass encoders and render bundle encoders share: draws and the state they use.

#ifndef SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_
#define SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/command_buffer_state_tracker.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/pass_resource_usage_tracker.h"
#include "vorn/native/programmable_encoder.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class AttachmentState;
class BindGroupBase;
class BufferBase;
class RenderPipelineBase;

// Pass encoders derive from this to add their own commands. The protected trackers and the draw
// count gather what recording has used so far; the pass encoder seeds the usage tracker, adds what
// executed bundles used, and hands both the usage and the indirect draws over when it ends.
class RenderEncoderBase : public ProgrammableEncoder {
  public:
    void APIDraw(uint32_t vertex_count,
                 uint32_t instance_count,
                 uint32_t first_vertex,
                 uint32_t first_instance);
    // The base vertex is signed, so indices can be shifted down as well as up; the other
    // parameters are unsigned.
    void APIDrawIndexed(uint32_t index_count,
                        uint32_t instance_count,
                        uint32_t first_index,
                        int32_t base_vertex,
                        uint32_t first_instance);
    void APIDrawIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset);
    void APIDrawIndexedIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset);
    void APISetBindGroup(uint32_t group_index,
                         BindGroupBase* group,
                         size_t dynamic_offset_count,
                         const uint32_t* dynamic_offsets);
    void APISetIndexBuffer(BufferBase* buffer,
                           WGPUIndexFormat format,
                           uint64_t offset,
                           uint64_t size);
    void APISetPipeline(RenderPipelineBase* pipeline);
    void APISetVertexBuffer(uint32_t slot, BufferBase* buffer, uint64_t offset, uint64_t size);

    // The pointer is borrowed: the reference stays with this encoder, so a caller that needs the
    // state for longer must take its own.
    AttachmentState* GetAttachmentState() const { return attachment_state_.Get(); }
    bool IsDepthReadOnly() const { return depth_read_only_; }
    bool IsStencilReadOnly() const { return stencil_read_only_; }
    // For a pass this includes the draws of the bundles it has executed, and it is the number
    // compared with the pass's limit at the end.
    uint64_t GetDrawCount() const { return draw_count_; }
    Ref<AttachmentState> AcquireAttachmentState();

  protected:
    RenderEncoderBase(DeviceBase* device,
                      const char* label,
                      EncodingContext* encoding_context,
                      Ref<AttachmentState> attachment_state,
                      bool depth_read_only,
                      bool stencil_read_only);
    // For error encoders: no attachment state or read-only flags are passed in, so the flags keep
    // their false defaults.
    RenderEncoderBase(DeviceBase* device,
                      EncodingContext* encoding_context,
                      ErrorTag tag,
                      const char* label);
    // Being protected, it keeps outside code from deleting an encoder through a pointer to this
    // class.
    ~RenderEncoderBase() override;

    // An override has to call this one too; the pass encoder does so before it leaves its encoding
    // context.
    void DestroyImpl() override;

    /// The pipeline that recording without validation still needs.
    MaybeError ValidateDrawState(bool indexed) const;

    // Executing bundles replaces this with a fresh tracker, so state set before that call no
    // longer counts for later draws.
    CommandBufferStateTracker command_buffer_state_;
    // Moved out when the pass ends, so it must not be relied on afterwards.
    RenderPassResourceUsageTracker usage_tracker_;
    // Moved out at the end of the pass, like the usage tracker.
    IndirectDrawTracker indirect_draw_metadata_;
    // 64 bits wide, so adding up the counts of many bundles does not wrap at the 32-bit limit.
    uint64_t draw_count_ = 0;

  private:
    Ref<AttachmentState> attachment_state_;
    /// What SetPipeline checks of a pipeline; it depends on nothing but the pipeline and this
    /// encoder.
    MaybeError ValidateSetPipeline(RenderPipelineBase* pipeline) const;

    // The common calls first try to record a call that certainly passes every check, with no
    // more than the record; false leaves everything to the general path (`Encode...`), which
    // validates, records and reports errors with the call's context.
    bool TryDrawWithCheckedState(uint32_t vertex_count,
                                 uint32_t instance_count,
                                 uint32_t first_vertex,
                                 uint32_t first_instance);
    bool TrySetSamePipeline(RenderPipelineBase* pipeline);
    // Only the number of dynamic offsets is passed, not their values, so this cannot tell whether
    // two sets of offsets are equal.
    bool TrySetSameBindGroup(uint32_t group_index,
                             BindGroupBase* group,
                             size_t dynamic_offset_count);
    void EncodeDraw(uint32_t vertex_count,
                    uint32_t instance_count,
                    uint32_t first_vertex,
                    uint32_t first_instance);
    void EncodeSetPipeline(RenderPipelineBase* pipeline);
    void EncodeSetBindGroup(uint32_t group_index,
                            BindGroupBase* group,
                            size_t dynamic_offset_count,
                            const uint32_t* dynamic_offsets);

    // These three are const, so each constructor has to initialize them and they hold for the
    // whole life of the encoder.
    const bool disable_base_vertex_;
    const bool disable_base_instance_;
    const bool compatibility_mode_;
    bool depth_read_only_ = false;
    bool stencil_read_only_ = false;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_ENCODER_BASE_H_
