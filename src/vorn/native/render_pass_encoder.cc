// Render pass encoders; see programmable_encoder.h for what they do before encoding exists.

#include "vorn/native/render_pass_encoder.h"

namespace vorn::native {

RenderPassEncoder::RenderPassEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : RenderEncoderBase(device, tag, label) {}

RenderPassEncoder::~RenderPassEncoder() = default;

Ref<RenderPassEncoder> RenderPassEncoder::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new RenderPassEncoder(device, kError, label));
}

ObjectType RenderPassEncoder::GetType() const {
    return ObjectType::RenderPassEncoder;
}

void RenderPassEncoder::APIBeginOcclusionQuery(uint32_t query_index) {
    ReportNotImplemented("wgpuRenderPassEncoderBeginOcclusionQuery");
}

void RenderPassEncoder::APIEnd() {}

void RenderPassEncoder::APIEndOcclusionQuery() {
    ReportNotImplemented("wgpuRenderPassEncoderEndOcclusionQuery");
}

void RenderPassEncoder::APIExecuteBundles(size_t bundle_count, RenderBundleBase* const* bundles) {
    ReportNotImplemented("wgpuRenderPassEncoderExecuteBundles");
}

void RenderPassEncoder::APIPixelLocalStorageBarrier() {
    ReportNotImplemented("wgpuRenderPassEncoderPixelLocalStorageBarrier");
}

void RenderPassEncoder::APISetBlendConstant(const WGPUColor* color) {
    ReportNotImplemented("wgpuRenderPassEncoderSetBlendConstant");
}

void RenderPassEncoder::APISetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    ReportNotImplemented("wgpuRenderPassEncoderSetScissorRect");
}

void RenderPassEncoder::APISetStencilReference(uint32_t reference) {
    ReportNotImplemented("wgpuRenderPassEncoderSetStencilReference");
}

void RenderPassEncoder::APISetViewport(float x,
                                       float y,
                                       float width,
                                       float height,
                                       float min_depth,
                                       float max_depth) {
    ReportNotImplemented("wgpuRenderPassEncoderSetViewport");
}

void RenderPassEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    ReportNotImplemented("wgpuRenderPassEncoderWriteTimestamp");
}

}  // namespace vorn::native
