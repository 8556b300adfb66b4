// The state of one pass being encoded that decides whether a draw or a dispatch may be recorded.

#ifndef SRC_VORN_NATIVE_COMMAND_BUFFER_STATE_TRACKER_H_
#define SRC_VORN_NATIVE_COMMAND_BUFFER_STATE_TRACKER_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

// The state of one pass being encoded: the pipeline, the bind groups with their dynamic offsets,
// the vertex buffers and the index buffer. It keeps the aspects known to be valid, so that a draw
// after no change costs one mask test; an aspect is recomputed only after something that can
// affect it changed, and a missing aspect is reported by its first concrete problem.

namespace vorn::native {

class BindGroupBase;
class PipelineBase;
class PipelineLayoutBase;
class RenderPipelineBase;

class CommandBufferStateTracker {
  public:
    enum Aspect : uint8_t {
        kPipeline = 1 << 0,
        kBindGroups = 1 << 1,
        kVertexBuffers = 1 << 2,
        kIndexBuffer = 1 << 3,
    };
    using Aspects = uint8_t;

    CommandBufferStateTracker();
    ~CommandBufferStateTracker();
    CommandBufferStateTracker(const CommandBufferStateTracker&);
    CommandBufferStateTracker& operator=(const CommandBufferStateTracker&);
    CommandBufferStateTracker(CommandBufferStateTracker&&);
    CommandBufferStateTracker& operator=(CommandBufferStateTracker&&);

    MaybeError ValidateForDispatch() { return ValidateOperation(kPipeline | kBindGroups); }
    MaybeError ValidateForDraw() {
        return ValidateOperation(kPipeline | kBindGroups | kVertexBuffers);
    }
    MaybeError ValidateForDrawIndexed() {
        return ValidateOperation(kPipeline | kBindGroups | kVertexBuffers | kIndexBuffer);
    }
    /// A draw passes `ValidateForDraw` and both range checks, whatever its counts.
    bool IsReadyForDrawWithoutRangeChecks() const {
        constexpr Aspects kDrawAspects = kPipeline | kBindGroups | kVertexBuffers;
        return (aspects_ & kDrawAspects) == kDrawAspects && vertex_step_slots_ == 0 &&
               instance_step_slots_ == 0;
    }
    /// After `ValidateForDraw`.
    MaybeError ValidateBufferInRangeForVertexBuffer(uint32_t vertex_count, uint32_t first_vertex) {
        if (vertex_step_slots_ == 0) [[likely]] {
            return {};
        }
        return ValidateVertexStepRanges(vertex_count, first_vertex);
    }
    /// After the draw or indexed-draw check.
    MaybeError ValidateBufferInRangeForInstanceBuffer(uint32_t instance_count,
                                                      uint32_t first_instance) {
        if (instance_step_slots_ == 0) [[likely]] {
            return {};
        }
        return ValidateInstanceStepRanges(instance_count, first_instance);
    }
    /// After `ValidateForDrawIndexed`.
    MaybeError ValidateIndexBufferInRange(uint32_t index_count, uint32_t first_index);
    /// In compatibility mode, after the draw or dispatch check.
    MaybeError ValidateNoDifferentTextureViewsOnSameTexture();

    /// A null pipeline leaves no layout.
    void TrackPipeline(PipelineBase* pipeline);
    void TrackBindGroup(uint32_t index,
                        BindGroupBase* group,
                        uint32_t dynamic_offset_count,
                        const uint32_t* dynamic_offsets);
    void ClearBindGroup(uint32_t index);
    void TrackVertexBuffer(uint32_t slot, uint64_t size);
    void ClearVertexBuffer(uint32_t slot);
    void TrackIndexBuffer(WGPUIndexFormat format, uint64_t size);

    /// `group` is set at `index` (checked against the number of groups) without dynamic
    /// offsets: setting it so again changes nothing.
    bool HasBindGroupWithoutOffsets(uint32_t index, const BindGroupBase* group) const {
        return index < kMaxBindGroups && group != nullptr && bind_groups_[index] == group &&
               dynamic_offsets_[index].empty();
    }
    BindGroupBase* GetBindGroup(uint32_t index) const { return bind_groups_[index]; }
    const std::vector<uint32_t>& GetDynamicOffsets(uint32_t index) const {
        return dynamic_offsets_[index];
    }
    bool HasPipeline() const { return last_pipeline_ != nullptr; }
    PipelineBase* GetPipeline() const { return last_pipeline_; }
    /// The current pipeline as a render pipeline: only for render encoders.
    RenderPipelineBase* GetRenderPipeline() const;
    PipelineLayoutBase* GetPipelineLayout() const { return last_pipeline_layout_; }
    WGPUIndexFormat GetIndexFormat() const { return index_format_; }
    uint64_t GetIndexBufferSize() const { return index_buffer_size_; }

  private:
    MaybeError ValidateOperation(Aspects required) {
        if ((required & ~aspects_) == 0) [[likely]] {
            return {};
        }
        return ValidateOperationSlow(required);
    }
    MaybeError ValidateOperationSlow(Aspects required);
    void RefreshLazyAspects(Aspects aspects);
    MaybeError CheckMissingAspects(Aspects aspects);
    MaybeError ValidateVertexStepRanges(uint32_t vertex_count, uint32_t first_vertex) const;
    MaybeError ValidateInstanceStepRanges(uint32_t instance_count, uint32_t first_instance) const;

    Aspects aspects_ = 0;
    std::array<BindGroupBase*, kMaxBindGroups> bind_groups_ = {};
    std::array<std::vector<uint32_t>, kMaxBindGroups> dynamic_offsets_;
    uint8_t vertex_buffer_slots_used_ = 0;
    // The slots of the pipeline's vertex-step and instance-step buffers, known with the vertex
    // buffer aspect.
    uint8_t vertex_step_slots_ = 0;
    uint8_t instance_step_slots_ = 0;
    bool index_buffer_set_ = false;
    WGPUIndexFormat index_format_ = WGPUIndexFormat_Undefined;
    uint64_t index_buffer_size_ = 0;
    std::array<uint64_t, kMaxVertexBuffers> vertex_buffer_sizes_ = {};
    PipelineLayoutBase* last_pipeline_layout_ = nullptr;
    PipelineBase* last_pipeline_ = nullptr;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_BUFFER_STATE_TRACKER_H_
