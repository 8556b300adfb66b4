// Compute pass encoders: pipelines, bind groups, dispatches and timestamps of one compute pass.

#ifndef SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_
#define SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/native/command_buffer_state_tracker.h"
#include "vorn/native/pass_resource_usage_tracker.h"
#include "vorn/native/programmable_encoder.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupBase;
class BufferBase;
class CommandEncoder;
class ComputePipelineBase;
class QuerySetBase;

class ComputePassEncoder final : public ProgrammableEncoder {
  public:
    static Ref<ComputePassEncoder> Create(DeviceBase* device,
                                          const WGPUComputePassDescriptor* descriptor,
                                          CommandEncoder* command_encoder,
                                          EncodingContext* encoding_context);
    static Ref<ComputePassEncoder> MakeError(DeviceBase* device,
                                             CommandEncoder* command_encoder,
                                             EncodingContext* encoding_context,
                                             const char* label);

    ObjectType GetType() const override;

    void APIDispatchWorkgroups(uint32_t x, uint32_t y, uint32_t z);
    void APIDispatchWorkgroupsIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset);
    void APIEnd();
    void APISetBindGroup(uint32_t group_index,
                         BindGroupBase* group,
                         size_t dynamic_offset_count,
                         const uint32_t* dynamic_offsets);
    void APISetPipeline(ComputePipelineBase* pipeline);
    void APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index);

  private:
    ComputePassEncoder(DeviceBase* device,
                       const WGPUComputePassDescriptor* descriptor,
                       CommandEncoder* command_encoder,
                       EncodingContext* encoding_context);
    ComputePassEncoder(DeviceBase* device,
                       CommandEncoder* command_encoder,
                       EncodingContext* encoding_context,
                       ErrorTag tag,
                       const char* label);
    ~ComputePassEncoder() override;

    void DestroyImpl() override;

    /// The buffer and offset the recorded dispatch reads its counts from: the caller's, or an
    /// internal buffer that an internal dispatch fills with the checked (or duplicated) counts.
    ResultOrError<std::pair<Ref<BufferBase>, uint64_t>> TransformIndirectDispatchBuffer(
        Ref<BufferBase> indirect_buffer,
        uint64_t indirect_offset);
    /// Ends the dispatch's scope: the bind groups of the current layout and what `scope` holds.
    void RecordDispatchScope(SyncScopeUsageTracker scope);
    /// The pipeline and bind groups that recording without validation still needs.
    MaybeError ValidateDispatchState() const;

    CommandBufferStateTracker command_buffer_state_;
    ComputePassResourceUsageTracker usage_tracker_;
    Ref<CommandEncoder> command_encoder_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_
