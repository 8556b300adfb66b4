// Render bundle encoders: draws recorded into a stream of their own, finished into bundles.

#include "vorn/native/render_bundle_encoder.h"

#include <utility>
#include <vector>

#include "vorn/native/attachment_state.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/device.h"
#include "vorn/native/format.h"
#include "vorn/native/formatters.h"
#include "vorn/native/render_bundle.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/texture.h"
#include "vorn/native/validation_utils_autogen.h"
#include "vorn/platform/tracing.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

MaybeError ValidateColorAttachmentFormat(const DeviceBase* device, WGPUTextureFormat format) {
    VORN_TRY(ValidateTextureFormat(format));
    VORN_TRY_ASSIGN(const Format* entry, device->GetInternalFormat(format));
    VORN_INVALID_IF(!entry->IsColor() || !entry->isRenderable,
                    "Texture format %s is not color renderable.",
                    static_cast<wgpu::TextureFormat>(format));
    return {};
}

MaybeError ValidateDepthStencilAttachmentFormat(const DeviceBase* device,
                                                WGPUTextureFormat format,
                                                bool depth_read_only,
                                                bool stencil_read_only) {
    VORN_TRY(ValidateTextureFormat(format));
    VORN_TRY_ASSIGN(const Format* entry, device->GetInternalFormat(format));
    VORN_INVALID_IF(!entry->HasDepthOrStencil() || !entry->isRenderable,
                    "Texture format %s is not depth/stencil renderable.",
                    static_cast<wgpu::TextureFormat>(format));
    VORN_INVALID_IF(
        entry->HasDepth() && entry->HasStencil() && depth_read_only != stencil_read_only,
        "depthReadOnly (%u) and stencilReadOnly (%u) must be the same when format %s "
        "has both depth and stencil aspects.",
        depth_read_only ? 1 : 0, stencil_read_only ? 1 : 0,
        static_cast<wgpu::TextureFormat>(format));
    return {};
}

MaybeError ValidateRenderBundleEncoderDescriptor(
    const DeviceBase* device,
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_INVALID_IF(!IsValidSampleCount(descriptor->sampleCount),
                    "Sample count (%u) is not supported.", descriptor->sampleCount);
    uint32_t max_color_attachments = device->GetLimits().v1.maxColorAttachments;
    VORN_INVALID_IF(descriptor->colorFormatCount > max_color_attachments,
                    "Color formats count (%u) exceeds maximum number of color attachements (%u).",
                    descriptor->colorFormatCount, max_color_attachments);
    std::vector<const Format*> formats;
    bool has_color = false;
    for (size_t i = 0; i < descriptor->colorFormatCount; ++i) {
        WGPUTextureFormat format = descriptor->colorFormats[i];
        if (format == WGPUTextureFormat_Undefined) {
            continue;
        }
        VORN_TRY_CONTEXT(ValidateColorAttachmentFormat(device, format),
                         "validating colorFormats[%u]", i);
        formats.push_back(&device->GetValidInternalFormat(format));
        has_color = true;
    }
    VORN_TRY_CONTEXT(ValidateColorAttachmentBytesPerSample(device, formats),
                     "validating color attachment bytes per sample.");
    if (descriptor->depthStencilFormat != WGPUTextureFormat_Undefined) {
        VORN_TRY_CONTEXT(ValidateDepthStencilAttachmentFormat(
                             device, descriptor->depthStencilFormat, descriptor->depthReadOnly != 0,
                             descriptor->stencilReadOnly != 0),
                         "validating depthStencilFormat");
    } else {
        VORN_INVALID_IF(!has_color,
                        "No color or depthStencil attachments specified. At least one is "
                        "required.");
    }
    return {};
}

RenderBundleEncoder::RenderBundleEncoder(DeviceBase* device,
                                         const WGPURenderBundleEncoderDescriptor* descriptor)
    : RenderEncoderBase(device,
                        descriptor->label,
                        &bundle_encoding_context_,
                        device->GetOrCreateAttachmentState(descriptor),
                        descriptor->depthReadOnly != 0,
                        descriptor->stencilReadOnly != 0),
      bundle_encoding_context_(device, this) {
    TrackInDevice();
}

RenderBundleEncoder::RenderBundleEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : RenderEncoderBase(device, &bundle_encoding_context_, tag, label),
      bundle_encoding_context_(device, this) {}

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

void RenderBundleEncoder::DestroyImpl() {
    RenderEncoderBase::DestroyImpl();
    bundle_encoding_context_.Destroy();
}

MaybeError RenderBundleEncoder::ValidateFinish(const RenderPassResourceUsage& usage) const {
    VORN_TRACE_EVENT0(GetDevice()->GetPlatform(), kValidation,
                      "RenderBundleEncoder::ValidateFinish");
    VORN_TRY(GetDevice()->ValidateObject(this));
    VORN_TRY(ValidateSyncScopeResourceUsage(usage));
    return {};
}

ResultOrError<Ref<RenderBundleBase>> RenderBundleEncoder::FinishImpl(
    const WGPURenderBundleDescriptor* descriptor) {
    VORN_TRY(bundle_encoding_context_.Finish());
    RenderPassResourceUsage usage = usage_tracker_.AcquireResourceUsage();
    // An error encoder has no attachment state: it never makes a bundle, validation or not.
    VORN_TRY(GetDevice()->ValidateObject(this));
    if (IsValidationEnabled()) {
        VORN_TRY(ValidateProgrammableEncoderEnd());
        VORN_TRY(ValidateFinish(usage));
    }
    return AcquireRef(new RenderBundleBase(
        GetDevice(), nullptr, GetLabel(), bundle_encoding_context_.AcquireCommands(),
        std::move(indirect_draw_metadata_), AcquireAttachmentState(), IsDepthReadOnly(),
        IsStencilReadOnly(), draw_count_, std::move(usage)));
}

RenderBundleBase* RenderBundleEncoder::APIFinish(const WGPURenderBundleDescriptor* descriptor) {
    ResultOrError<Ref<RenderBundleBase>> result = FinishImpl(descriptor);
    if (result.IsSuccess()) {
        return result.TakeValue().Detach();
    }
    std::unique_ptr<ErrorData> error = result.TakeError();
    if (error->GetType() == InternalErrorType::Validation) {
        error->AppendContext("calling %s.Finish(%s).", this, descriptor);
    }
    DeviceBase* device = GetDevice();
    {
        auto lock = device->GetScopedLock();
        device->ConsumeError(std::move(error), InternalErrorType::OutOfMemory);
    }
    Ref<RenderBundleBase> bundle =
        RenderBundleBase::MakeError(device, descriptor != nullptr ? descriptor->label : nullptr);
    bundle->RecordEncoderLabel(GetLabel());
    return bundle.Detach();
}

}  // namespace vorn::native
