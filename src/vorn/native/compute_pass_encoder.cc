// Compute pass encoders; see programmable_encoder.h for what they do before encoding exists.

#include "vorn/native/compute_pass_encoder.h"

namespace vorn::native {

ComputePassEncoder::ComputePassEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : ProgrammableEncoder(device, tag, label) {}

ComputePassEncoder::~ComputePassEncoder() = default;

Ref<ComputePassEncoder> ComputePassEncoder::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ComputePassEncoder(device, kError, label));
}

ObjectType ComputePassEncoder::GetType() const {
    return ObjectType::ComputePassEncoder;
}

void ComputePassEncoder::APIDispatchWorkgroups(uint32_t x, uint32_t y, uint32_t z) {
    ReportNotImplemented("wgpuComputePassEncoderDispatchWorkgroups");
}

void ComputePassEncoder::APIDispatchWorkgroupsIndirect(BufferBase* indirect_buffer,
                                                       uint64_t indirect_offset) {
    ReportNotImplemented("wgpuComputePassEncoderDispatchWorkgroupsIndirect");
}

void ComputePassEncoder::APIEnd() {}

void ComputePassEncoder::APISetBindGroup(uint32_t group_index,
                                         BindGroupBase* group,
                                         size_t dynamic_offset_count,
                                         const uint32_t* dynamic_offsets) {
    ReportNotImplemented("wgpuComputePassEncoderSetBindGroup");
}

void ComputePassEncoder::APISetPipeline(ComputePipelineBase* pipeline) {
    ReportNotImplemented("wgpuComputePassEncoderSetPipeline");
}

void ComputePassEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    ReportNotImplemented("wgpuComputePassEncoderWriteTimestamp");
}

}  // namespace vorn::native
