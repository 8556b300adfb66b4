// Texture views: their defaults, their validation, and their place in their texture's list.

#include "vorn/native/texture_view.h"

#include <bit>

#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Turns the C enum into its C++ counterpart for the error messages, which print C++ names such as
// TextureFormat::R32Float. A plain cast will do because both enums use the same values.
wgpu::TextureViewDimension W(WGPUTextureViewDimension dimension) {
    return static_cast<wgpu::TextureViewDimension>(dimension);
}
wgpu::TextureFormat W(WGPUTextureFormat format) {
    return static_cast<wgpu::TextureFormat>(format);
}

// Picks the view dimension when the caller gave none. A 2D texture becomes a 2D view with one
// layer and a 2D array view with more. Cube views are never chosen: a texture of 6 layers defaults
// to an array, and a cube has to be asked for.
WGPUTextureViewDimension DefaultViewDimension(const TextureBase* texture) {
    switch (texture->GetDimension()) {
        case WGPUTextureDimension_1D:
            return WGPUTextureViewDimension_1D;
        case WGPUTextureDimension_3D:
            return WGPUTextureViewDimension_3D;
        default:
            return texture->GetSize().depthOrArrayLayers == 1 ? WGPUTextureViewDimension_2D
                                                              : WGPUTextureViewDimension_2DArray;
    }
}

// Decides whether a format may be used to view the texture. A single aspect demands the exact
// format of that aspect; the whole texture may be viewed in its own format or in one listed at
// creation.
MaybeError ValidateCanViewTextureAs(const TextureBase* texture,
                                    const Format& view_format,
                                    WGPUTextureAspect aspect) {
    const Format& format = texture->GetFormat();
    if (aspect != WGPUTextureAspect_All) {
        // This lookup counts on the texture's format having the aspect, which
        // ValidateTextureViewDescriptor checks before it calls here.
        WGPUTextureFormat aspect_format = format.GetAspectInfo(aspect).format;
        VORN_INVALID_IF(view_format.format != aspect_format,
                        "The view format (%s) is not compatible with %s of %s (%s).",
                        W(view_format.format), static_cast<wgpu::TextureAspect>(aspect), texture,
                        W(aspect_format));
        // Returns before the list of view formats is read, so listing a format does not widen what
        // a single aspect accepts.
        return {};
    }
    if (view_format.format == format.format || texture->GetViewFormats().Has(view_format.format)) {
        return {};
    }
    // From here on the view is refused in any case; the test only picks the message. A compatible
    // format just had to be listed when the texture was created, while an incompatible one could
    // not have been.
    VORN_INVALID_IF(view_format.ViewCompatibleWith(format),
                    "%s was not created with the texture view format (%s) in the list of "
                    "compatible view formats.",
                    texture, W(view_format.format));
    return VORN_VALIDATION_ERROR(
        "The texture view format (%s) is not compatible with the texture format (%s).The formats "
        "must be compatible, and the view format must be passed in the list of view formats on "
        "texture creation.",
        W(view_format.format), W(format.format));
}

// Checks the view dimension against the layer count, the texture's dimension, multisampling and
// the cube rules. It expects a descriptor with defaults filled in and the layer range already
// checked.
MaybeError ValidateTextureViewDimensionCompatibility(const DeviceBase* device,
                                                     const TextureBase* texture,
                                                     const WGPUTextureViewDescriptor* descriptor) {
    const WGPUTextureViewDimension dimension = descriptor->dimension;
    const uint32_t layers = descriptor->arrayLayerCount;
    bool layers_fit = true;
    switch (dimension) {
        case WGPUTextureViewDimension_1D:
        case WGPUTextureViewDimension_2D:
        case WGPUTextureViewDimension_3D:
            layers_fit = layers == 1;
            break;
        case WGPUTextureViewDimension_Cube:
            layers_fit = layers == 6;
            break;
        case WGPUTextureViewDimension_CubeArray:
            // Whole cubes only: 12 layers make two cubes, while 8 leave a remainder of 2 and fail.
            // A count of 0 would pass this line, but the caller has already refused it.
            layers_fit = layers % 6 == 0;
            break;
        // 2D array views land here and take any number of layers.
        default:
            break;
    }
    VORN_INVALID_IF(!layers_fit,
                    "The dimension (%s) of the texture view is not compatible with the layer count "
                    "(%u) of %s.",
                    W(dimension), layers, texture);

    // 2D, 2D array and both cube dimensions all need a 2D texture; only 1D and 3D views need a
    // texture of their own kind.
    WGPUTextureDimension needed = WGPUTextureDimension_2D;
    if (dimension == WGPUTextureViewDimension_1D) {
        needed = WGPUTextureDimension_1D;
    } else if (dimension == WGPUTextureViewDimension_3D) {
        needed = WGPUTextureDimension_3D;
    }
    VORN_INVALID_IF(texture->GetDimension() != needed,
                    "The dimension (%s) of the texture view is not compatible with the dimension "
                    "(%s) of %s.",
                    W(dimension), static_cast<wgpu::TextureDimension>(texture->GetDimension()),
                    texture);
    VORN_INVALID_IF(texture->IsMultisampledTexture() && dimension != WGPUTextureViewDimension_2D,
                    "The dimension (%s) of the multisampled texture view is not %s.", W(dimension),
                    wgpu::TextureViewDimension::e2D);
    const bool cube = dimension == WGPUTextureViewDimension_Cube ||
                      dimension == WGPUTextureViewDimension_CubeArray;
    // The six faces of a cube are square, so a texture of 256 by 128 cannot be viewed as one even
    // with the right number of layers.
    VORN_INVALID_IF(cube && texture->GetWidth() != texture->GetHeight(),
                    "A %s texture view is not compatible with %s because the texture's width (%u) "
                    "and height (%u) are not equal.",
                    W(dimension), texture, texture->GetWidth(), texture->GetHeight());
    VORN_INVALID_IF(
        dimension == WGPUTextureViewDimension_CubeArray && device->IsCompatibilityMode(),
        "A %s texture view for %s is not supported in compatibility mode", W(dimension), texture);
    return {};
}

}  // namespace

// Returns a completed copy and leaves the caller's descriptor as it was. The dimension is settled
// before the layer count, whose default depends on it. Ranges are not checked here: the result
// still has to go through ValidateTextureViewDescriptor.
ResultOrError<WGPUTextureViewDescriptor> GetTextureViewDescriptorWithDefaults(
    const TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    WGPUTextureViewDescriptor result = {};
    if (descriptor != nullptr) {
        result = *descriptor;
    } else {
        // A zeroed struct would not mean "use the defaults" for these fields: a count of 0 is an
        // error later on, so the undefined markers are set to get the counts worked out below.
        result.aspect = WGPUTextureAspect_All;
        result.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        result.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    }
    if (result.dimension == WGPUTextureViewDimension_Undefined) {
        result.dimension = DefaultViewDimension(texture);
    }
    if (result.format == WGPUTextureFormat_Undefined) {
        // SelectFormatAspects needs a known aspect value, and this code runs ahead of the full
        // validation. This check and its early return are why the function can fail.
        VORN_TRY(ValidateTextureAspect(result.aspect));
        const Format& format = texture->GetFormat();
        Aspect aspects = SelectFormatAspects(format, result.aspect);
        // One bit means one aspect, and the view takes that aspect's own format. Depth and stencil
        // together are two bits and keep the texture's format. No bit at all also keeps it, and
        // the validation then refuses the absent aspect.
        result.format = std::has_single_bit(static_cast<uint8_t>(aspects))
                            ? format.GetAspectInfo(aspects).format
                            : format.format;
    }
    if (result.arrayLayerCount == WGPU_ARRAY_LAYER_COUNT_UNDEFINED) {
        switch (result.dimension) {
            case WGPUTextureViewDimension_1D:
            case WGPUTextureViewDimension_2D:
            case WGPUTextureViewDimension_3D:
                result.arrayLayerCount = 1;
                break;
            case WGPUTextureViewDimension_Cube:
                // Set without a look at the texture: if it has fewer than 6 layers after the base,
                // the range check refuses the view.
                result.arrayLayerCount = 6;
                break;
            case WGPUTextureViewDimension_2DArray:
            case WGPUTextureViewDimension_CubeArray:
                // Wraps for a base beyond the layers; the 64-bit range check rejects it.
                result.arrayLayerCount = texture->GetArrayLayers() - result.baseArrayLayer;
                break;
            // The count keeps its undefined marker for an unknown dimension, which
            // ValidateTextureViewDimension rejects.
            default:
                break;
        }
    }
    if (result.mipLevelCount == WGPU_MIP_LEVEL_COUNT_UNDEFINED) {
        // Wraps like the layer count. With 4 levels and a base of 6 it gives 4294967294, and the
        // 64-bit sum 4294967300 then exceeds 4. A base equal to the level count gives 0, which is
        // refused as an empty view.
        result.mipLevelCount = texture->GetNumMipLevels() - result.baseMipLevel;
    }
    return result;
}

// Expects the descriptor completed by GetTextureViewDescriptorWithDefaults. Enum values are
// checked first, because the steps after them use the values for lookups and comparisons.
MaybeError ValidateTextureViewDescriptor(const DeviceBase* device,
                                         const TextureBase* texture,
                                         const WGPUTextureViewDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr.");
    VORN_TRY(ValidateTextureViewDimension(descriptor->dimension));
    VORN_TRY(ValidateTextureFormat(descriptor->format));
    VORN_TRY(ValidateTextureAspect(descriptor->aspect));
    // Fails if the device cannot supply the format, so view_format can be dereferenced below.
    VORN_TRY_ASSIGN(const Format* view_format, device->GetInternalFormat(descriptor->format));

    const Format& format = texture->GetFormat();
    VORN_INVALID_IF(SelectFormatAspects(format, descriptor->aspect) == Aspect::None,
                    "Texture format (%s) does not have the texture view's selected aspect (%s).",
                    W(format.format), static_cast<wgpu::TextureAspect>(descriptor->aspect));
    // The range checks would let zero through: a base of 3 with a count of 0 does not exceed 3
    // layers.
    VORN_INVALID_IF(descriptor->arrayLayerCount == 0 || descriptor->mipLevelCount == 0,
                    "The texture view's arrayLayerCount (%u) or mipLevelCount (%u) is zero.",
                    descriptor->arrayLayerCount, descriptor->mipLevelCount);
    // Both sums in 64 bits, so that no base and count wrap around into the texture.
    VORN_INVALID_IF(uint64_t{descriptor->baseArrayLayer} + descriptor->arrayLayerCount >
                        texture->GetArrayLayers(),
                    "Texture view array layer range (baseArrayLayer: %u, arrayLayerCount: %u) "
                    "exceeds the texture's array layer count (%u).",
                    descriptor->baseArrayLayer, descriptor->arrayLayerCount,
                    texture->GetArrayLayers());
    // With a base of 1 and a count of 4294967295, a 32-bit sum would be 0 and pass; in 64 bits it
    // is 4294967296 and fails.
    VORN_INVALID_IF(
        uint64_t{descriptor->baseMipLevel} + descriptor->mipLevelCount > texture->GetNumMipLevels(),
        "Texture view mip level range (baseMipLevel: %u, mipLevelCount: %u) exceeds "
        "the texture's mip level count (%u).",
        descriptor->baseMipLevel, descriptor->mipLevelCount, texture->GetNumMipLevels());
    VORN_TRY(ValidateCanViewTextureAs(texture, *view_format, descriptor->aspect));
    VORN_TRY(ValidateTextureViewDimensionCompatibility(device, texture, descriptor));
    return {};
}

// Does no checks, so the descriptor must be complete and validated. The range is built from
// *format_, and members are initialized in the order of their declaration, so format_ has to stay
// declared ahead of range_ in the class.
TextureViewBase::TextureViewBase(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor)
    : ApiObjectBase(texture->GetDevice(), descriptor->label),
      texture_(texture),
      format_(&texture->GetDevice()->GetValidInternalFormat(descriptor->format)),
      dimension_(descriptor->dimension),
      range_(SelectViewAspects(*format_, descriptor->aspect),
             descriptor->baseArrayLayer,
             descriptor->arrayLayerCount,
             descriptor->baseMipLevel,
             descriptor->mipLevelCount) {
    // Comes after the members are set, since GetObjectTrackingList goes through texture_ to find
    // the list.
    TrackInDevice();
}

// An error view has no texture and is not tracked: the list it would go into belongs to a texture.
// The placeholder keeps format_ from being null.
TextureViewBase::TextureViewBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label), format_(&GetPlaceholderFormat()) {}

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

// Appends the texture's label only if the texture has one of its own. Error views stop at the
// first condition, before texture_ is used.
void TextureViewBase::FormatLabel(absl::FormatSink* sink) const {
    ApiObjectBase::FormatLabel(sink);
    if (!IsError() && texture_ != nullptr && !texture_->GetLabel().empty()) {
        sink->Append(" of ");
        texture_->FormatLabel(sink);
    }
}

// Views are listed with their texture and not directly with the device. This needs texture_, so it
// must not be called on an error view.
ApiObjectList* TextureViewBase::GetObjectTrackingList() {
    return texture_->GetViewTrackingList();
}

void TextureViewBase::DestroyImpl() {}

}  // namespace vorn::native
