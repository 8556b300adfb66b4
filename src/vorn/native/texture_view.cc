// Texture views, tracked in their texture's list so that they end with it.

#include "vorn/native/texture_view.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

namespace {

WGPUTextureViewDimension DefaultViewDimension(const TextureBase* texture) {
    switch (texture->GetDimension()) {
        case WGPUTextureDimension_1D:
            return WGPUTextureViewDimension_1D;
        case WGPUTextureDimension_3D:
            return WGPUTextureViewDimension_3D;
        default:
            return texture->GetSize().depthOrArrayLayers > 1 ? WGPUTextureViewDimension_2DArray
                                                             : WGPUTextureViewDimension_2D;
    }
}

}  // namespace

ResultOrError<WGPUTextureViewDescriptor> GetTextureViewDescriptorWithDefaults(
    const TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    WGPUTextureViewDescriptor result = {};
    if (descriptor != nullptr) {
        result = *descriptor;
    } else {
        result.aspect = WGPUTextureAspect_All;
        result.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        result.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    }
    if (result.format == WGPUTextureFormat_Undefined) {
        result.format = texture->GetFormat();
    }
    if (result.dimension == WGPUTextureViewDimension_Undefined) {
        result.dimension = DefaultViewDimension(texture);
    }
    if (result.mipLevelCount == WGPU_MIP_LEVEL_COUNT_UNDEFINED) {
        VORN_INVALID_IF(result.baseMipLevel > texture->GetNumMipLevels(),
                        "baseMipLevel (%u) is greater than the texture's mip level count (%u).",
                        result.baseMipLevel, texture->GetNumMipLevels());
        result.mipLevelCount = texture->GetNumMipLevels() - result.baseMipLevel;
    }
    if (result.arrayLayerCount == WGPU_ARRAY_LAYER_COUNT_UNDEFINED) {
        uint32_t layers = texture->GetDimension() == WGPUTextureDimension_3D
                              ? 1
                              : texture->GetSize().depthOrArrayLayers;
        switch (result.dimension) {
            case WGPUTextureViewDimension_1D:
            case WGPUTextureViewDimension_2D:
            case WGPUTextureViewDimension_3D:
                result.arrayLayerCount = 1;
                break;
            case WGPUTextureViewDimension_Cube:
                result.arrayLayerCount = 6;
                break;
            default:
                VORN_INVALID_IF(result.baseArrayLayer > layers,
                                "baseArrayLayer (%u) is greater than the texture's array layer "
                                "count (%u).",
                                result.baseArrayLayer, layers);
                result.arrayLayerCount = layers - result.baseArrayLayer;
                break;
        }
    }
    return result;
}

MaybeError ValidateTextureViewDescriptor(const DeviceBase* device,
                                         const TextureBase* texture,
                                         const WGPUTextureViewDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateTextureFormat(descriptor->format));
    VORN_TRY(ValidateTextureViewDimension(descriptor->dimension));
    VORN_TRY(ValidateTextureAspect(descriptor->aspect));
    uint64_t mip_end = uint64_t{descriptor->baseMipLevel} + descriptor->mipLevelCount;
    VORN_INVALID_IF(descriptor->mipLevelCount == 0 || mip_end > texture->GetNumMipLevels(),
                    "Texture view mip level range (baseMipLevel: %u, mipLevelCount: %u) exceeds "
                    "the texture's mip level count (%u).",
                    descriptor->baseMipLevel, descriptor->mipLevelCount,
                    texture->GetNumMipLevels());
    return {};
}

TextureViewBase::TextureViewBase(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor)
    : ApiObjectBase(texture->GetDevice(), descriptor->label),
      texture_(texture),
      format_(descriptor->format),
      dimension_(descriptor->dimension),
      base_mip_level_(descriptor->baseMipLevel),
      mip_level_count_(descriptor->mipLevelCount),
      base_array_layer_(descriptor->baseArrayLayer),
      array_layer_count_(descriptor->arrayLayerCount) {
    TrackInDevice();
}

TextureViewBase::TextureViewBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

TextureViewBase::~TextureViewBase() = default;

Ref<TextureViewBase> TextureViewBase::Create(TextureBase* texture,
                                             const WGPUTextureViewDescriptor* descriptor) {
    return AcquireRef(new TextureViewBase(texture, descriptor));
}

Ref<TextureViewBase> TextureViewBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new TextureViewBase(device, kError, label));
}

ObjectType TextureViewBase::GetType() const {
    return ObjectType::TextureView;
}

void TextureViewBase::FormatLabel(absl::FormatSink* sink) const {
    ApiObjectBase::FormatLabel(sink);
    if (!IsError() && texture_ != nullptr && !texture_->GetLabel().empty()) {
        sink->Append(" of ");
        texture_->FormatLabel(sink);
    }
}

ApiObjectList* TextureViewBase::GetObjectTrackingList() {
    return texture_->GetViewTrackingList();
}

void TextureViewBase::DestroyImpl() {}

}  // namespace vorn::native
