// Render bundle encoders; see programmable_encoder.h for what they do before encoding exists.

#ifndef SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_
#define SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_

#include "vorn/native/error.h"
#include "vorn/native/render_encoder_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class RenderBundleBase;

/// Checks the chain and the formats.
MaybeError ValidateRenderBundleEncoderDescriptor(
    const DeviceBase* device,
    const WGPURenderBundleEncoderDescriptor* descriptor);

class RenderBundleEncoder : public RenderEncoderBase {
  public:
    static Ref<RenderBundleEncoder> Create(DeviceBase* device,
                                           const WGPURenderBundleEncoderDescriptor* descriptor);
    static Ref<RenderBundleEncoder> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    RenderBundleBase* APIFinish(const WGPURenderBundleDescriptor* descriptor);

  protected:
    RenderBundleEncoder(DeviceBase* device, const WGPURenderBundleEncoderDescriptor* descriptor);
    RenderBundleEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderBundleEncoder() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_
