// Render bundle encoders; see programmable_encoder.h for what they do before encoding exists.

#include "vorn/native/render_bundle_encoder.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

MaybeError ValidateRenderBundleEncoderDescriptor(
    const DeviceBase* device,
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    for (size_t i = 0; i < descriptor->colorFormatCount; ++i) {
        VORN_TRY(ValidateTextureFormat(descriptor->colorFormats[i]));
    }
    VORN_TRY(ValidateTextureFormat(descriptor->depthStencilFormat));
    return {};
}

RenderBundleEncoder::RenderBundleEncoder(DeviceBase* device,
                                         const WGPURenderBundleEncoderDescriptor* descriptor)
    : RenderEncoderBase(device, descriptor->label) {
    TrackInDevice();
}

RenderBundleEncoder::RenderBundleEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : RenderEncoderBase(device, tag, label) {}

RenderBundleEncoder::~RenderBundleEncoder() = default;

Ref<RenderBundleEncoder> RenderBundleEncoder::Create(
    DeviceBase* device,
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    return AcquireRef(new RenderBundleEncoder(device, descriptor));
}

Ref<RenderBundleEncoder> RenderBundleEncoder::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new RenderBundleEncoder(device, kError, label));
}

ObjectType RenderBundleEncoder::GetType() const {
    return ObjectType::RenderBundleEncoder;
}

RenderBundleBase* RenderBundleEncoder::APIFinish(const WGPURenderBundleDescriptor* descriptor) {
    ReportNotImplemented("wgpuRenderBundleEncoderFinish");
    return RenderBundleBase::MakeError(GetDevice(),
                                       descriptor != nullptr ? descriptor->label : nullptr)
        .Detach();
}

}  // namespace vorn::native
