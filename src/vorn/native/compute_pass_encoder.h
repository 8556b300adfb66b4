// Compute pass encoders; see programmable_encoder.h for what they do before encoding exists.

#ifndef SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_
#define SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/programmable_encoder.h"

namespace vorn::native {

class BindGroupBase;
class BufferBase;
class ComputePipelineBase;
class QuerySetBase;

class ComputePassEncoder : public ProgrammableEncoder {
  public:
    static Ref<ComputePassEncoder> MakeError(DeviceBase* device, const char* label);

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

  protected:
    ComputePassEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~ComputePassEncoder() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMPUTE_PASS_ENCODER_H_
