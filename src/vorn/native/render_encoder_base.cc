// What render pass encoders and render bundle encoders share: draws and the state they use.

#include "vorn/native/render_encoder_base.h"

namespace vorn::native {

RenderEncoderBase::RenderEncoderBase(DeviceBase* device, const char* label)
    : ProgrammableEncoder(device, label) {}

RenderEncoderBase::RenderEncoderBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ProgrammableEncoder(device, tag, label) {}

RenderEncoderBase::~RenderEncoderBase() = default;

void RenderEncoderBase::APIDraw(uint32_t vertex_count,
                                uint32_t instance_count,
                                uint32_t first_vertex,
                                uint32_t first_instance) {
    ReportNotImplemented("wgpuRenderPassEncoderDraw");
}

void RenderEncoderBase::APIDrawIndexed(uint32_t index_count,
                                       uint32_t instance_count,
                                       uint32_t first_index,
                                       int32_t base_vertex,
                                       uint32_t first_instance) {
    ReportNotImplemented("wgpuRenderPassEncoderDrawIndexed");
}

void RenderEncoderBase::APIDrawIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset) {
    ReportNotImplemented("wgpuRenderPassEncoderDrawIndirect");
}

void RenderEncoderBase::APIDrawIndexedIndirect(BufferBase* indirect_buffer,
                                               uint64_t indirect_offset) {
    ReportNotImplemented("wgpuRenderPassEncoderDrawIndexedIndirect");
}

void RenderEncoderBase::APISetBindGroup(uint32_t group_index,
                                        BindGroupBase* group,
                                        size_t dynamic_offset_count,
                                        const uint32_t* dynamic_offsets) {
    ReportNotImplemented("wgpuRenderPassEncoderSetBindGroup");
}

void RenderEncoderBase::APISetIndexBuffer(BufferBase* buffer,
                                          WGPUIndexFormat format,
                                          uint64_t offset,
                                          uint64_t size) {
    ReportNotImplemented("wgpuRenderPassEncoderSetIndexBuffer");
}

void RenderEncoderBase::APISetPipeline(RenderPipelineBase* pipeline) {
    ReportNotImplemented("wgpuRenderPassEncoderSetPipeline");
}

void RenderEncoderBase::APISetVertexBuffer(uint32_t slot,
                                           BufferBase* buffer,
                                           uint64_t offset,
                                           uint64_t size) {
    ReportNotImplemented("wgpuRenderPassEncoderSetVertexBuffer");
}

}  // namespace vorn::native
