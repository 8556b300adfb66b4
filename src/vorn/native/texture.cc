// Textures: shape, destruction, views and the texture end of copies.

#include "vorn/native/texture.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateTextureUsage(descriptor->usage));
    VORN_TRY(ValidateTextureDimension(descriptor->dimension));
    VORN_TRY(ValidateTextureFormat(descriptor->format));
    for (size_t i = 0; i < descriptor->viewFormatCount; ++i) {
        VORN_TRY(ValidateTextureFormat(descriptor->viewFormats[i]));
    }
    return {};
}

TextureBase::TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label),
      dimension_(descriptor->dimension),
      format_(descriptor->format),
      size_(descriptor->size),
      mip_level_count_(descriptor->mipLevelCount),
      sample_count_(descriptor->sampleCount),
      usage_(descriptor->usage) {
    TrackInDevice();
}

TextureBase::TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor, ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      dimension_(descriptor != nullptr ? descriptor->dimension : WGPUTextureDimension_2D),
      format_(descriptor != nullptr ? descriptor->format : WGPUTextureFormat_Undefined),
      size_(descriptor != nullptr ? descriptor->size : WGPUExtent3D{0, 0, 0}),
      mip_level_count_(descriptor != nullptr ? descriptor->mipLevelCount : 0),
      sample_count_(descriptor != nullptr ? descriptor->sampleCount : 0),
      usage_(descriptor != nullptr ? descriptor->usage
                                   : WGPUTextureUsageFlags{WGPUTextureUsage_None}) {}

TextureBase::~TextureBase() = default;

Ref<TextureBase> TextureBase::MakeError(DeviceBase* device,
                                        const WGPUTextureDescriptor* descriptor) {
    return AcquireRef(new TextureBase(device, descriptor, kError));
}

ObjectType TextureBase::GetType() const {
    return ObjectType::Texture;
}

void TextureBase::DestroyImpl() {
    destroyed_ = true;
    views_.Destroy();
}

MaybeError TextureBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(destroyed_, "Destroyed texture %s used in a submit.", this);
    return {};
}

ResultOrError<Ref<TextureViewBase>> TextureBase::CreateView(
    const WGPUTextureViewDescriptor* descriptor) {
    return GetDevice()->CreateTextureView(this, descriptor);
}

TextureViewBase* TextureBase::APICreateView(const WGPUTextureViewDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    Ref<TextureViewBase> view;
    if (device->ConsumedError(CreateView(descriptor), &view, InternalErrorType::None,
                              "calling %s.CreateView(%s).", this, descriptor)) {
        return TextureViewBase::MakeError(device,
                                          descriptor != nullptr ? descriptor->label : nullptr)
            .Detach();
    }
    return view.Detach();
}

void TextureBase::APIDestroy() {
    Destroy();
    destroyed_ = true;
}

}  // namespace vorn::native
