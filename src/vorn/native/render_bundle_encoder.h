// Render bundle encoders: draws recorded into a stream of their own, finished into bundles.

#ifndef SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_
#define SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_

#include "vorn/native/encoding_context.h"
#include "vorn/native/error.h"
#include "vorn/native/render_encoder_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class Format;
class RenderBundleBase;

MaybeError ValidateRenderBundleEncoderDescriptor(
    const DeviceBase* device,
    const WGPURenderBundleEncoderDescriptor* descriptor);
MaybeError ValidateColorAttachmentFormat(const DeviceBase* device, WGPUTextureFormat format);
MaybeError ValidateDepthStencilAttachmentFormat(const DeviceBase* device,
                                                WGPUTextureFormat format,
                                                bool depth_read_only,
                                                bool stencil_read_only);

/// A render encoder that owns its encoding context: the bundle's stream is its own.
class RenderBundleEncoder final : public RenderEncoderBase {
  public:
    static Ref<RenderBundleEncoder> Create(DeviceBase* device,
                                           const WGPURenderBundleEncoderDescriptor* descriptor);
    static Ref<RenderBundleEncoder> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    /// Never null: an error bundle when finishing fails.
    RenderBundleBase* APIFinish(const WGPURenderBundleDescriptor* descriptor);

  private:
    RenderBundleEncoder(DeviceBase* device, const WGPURenderBundleEncoderDescriptor* descriptor);
    RenderBundleEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderBundleEncoder() override;

    /// Drops the attachment state and whatever was recorded.
    void DestroyImpl() override;

    ResultOrError<Ref<RenderBundleBase>> FinishImpl(const WGPURenderBundleDescriptor* descriptor);
    MaybeError ValidateFinish(const RenderPassResourceUsage& usage) const;

    EncodingContext bundle_encoding_context_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_BUNDLE_ENCODER_H_
