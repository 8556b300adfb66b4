// Textures: validation of their descriptors, internal usages, views and initialized subresources.

#include "vorn/native/texture.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/issue_tracker.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// The three `W` overloads turn the C API's values into the matching webgpu_cpp enums, the form in
// which the error messages below pass them for `%s`. The cast leaves the value as it is, so a
// usage mask with several bits keeps all of them.
wgpu::TextureUsage W(WGPUTextureUsageFlags usage) {
    return static_cast<wgpu::TextureUsage>(usage);
}
wgpu::TextureFormat W(WGPUTextureFormat format) {
    return static_cast<wgpu::TextureFormat>(format);
}
wgpu::TextureDimension W(WGPUTextureDimension dimension) {
    return static_cast<wgpu::TextureDimension>(dimension);
}

// Yields null when the chain holds no such struct, so callers test the result before reading it.
// Validation and the constructor both look the struct up here, which makes them agree on the
// internal usage.
const WGPUVornTextureInternalUsageDescriptor* FindInternalUsage(
    const WGPUTextureDescriptor* descriptor) {
    return FindChainedStruct<WGPUVornTextureInternalUsageDescriptor>(
        descriptor->nextInChain, WGPUSType_VornTextureInternalUsageDescriptor);
}

// `usage` is the descriptor's usage already joined with the chained internal usage, so the
// internal bits must meet the same rules. `descriptor` is read here just for its dimension. That
// dimension has not been validated yet when this runs, which is harmless because it is only
// compared with 1D and 3D.
MaybeError ValidateTextureUsages(const DeviceBase* device,
                                 const WGPUTextureDescriptor* descriptor,
                                 WGPUTextureUsageFlags usage,
                                 const Format& format,
                                 std::optional<WGPUTextureUsageFlags> allowed_shared_usage) {
    VORN_TRY(ValidateTextureUsage(usage));
    VORN_INVALID_IF(usage == WGPUTextureUsage_None, "The texture usage must not be 0.");

    // Clearing the three permitted bits leaves the offending ones: CopyDst | TextureBinding leaves
    // 0 and passes, while CopyDst | RenderAttachment leaves RenderAttachment and fails.
    constexpr WGPUTextureUsageFlags kCompressedUsages =
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
    VORN_INVALID_IF(format.isCompressed && (usage & ~kCompressedUsages) != 0,
                    "The texture usage (%s) is incompatible with the compressed texture format "
                    "(%s).",
                    W(usage), W(format.format));

    const bool render = (usage & WGPUTextureUsage_RenderAttachment) != 0;
    VORN_INVALID_IF(render && !format.isRenderable,
                    "The texture usage (%s) includes %s, which is incompatible with the "
                    "non-renderable format (%s).",
                    W(usage), wgpu::TextureUsage::RenderAttachment, W(format.format));
    VORN_INVALID_IF(render && descriptor->dimension == WGPUTextureDimension_1D,
                    "The texture usage (%s) includes %s, which is incompatible with the texture "
                    "dimension (%s).",
                    W(usage), wgpu::TextureUsage::RenderAttachment, W(descriptor->dimension));
    // A 3D render attachment is gated by a toggle, unlike the 1D case above, which no toggle
    // permits.
    VORN_INVALID_IF(render && descriptor->dimension == WGPUTextureDimension_3D &&
                        !device->IsToggleEnabled(Toggle::AllowUnsafeAPIs),
                    "The texture dimension must not be %s for a render attachment if "
                    "allow_unsafe_apis is not enabled. See %s",
                    wgpu::TextureDimension::e3D, k3DRenderAttachmentIssue);
    VORN_INVALID_IF((usage & WGPUTextureUsage_StorageBinding) != 0 && !format.supportsStorageUsage,
                    "The texture usage (%s) includes %s, which is incompatible with the format "
                    "(%s).",
                    W(usage), wgpu::TextureUsage::StorageBinding, W(format.format));
    VORN_INVALID_IF(
        (usage & WGPUTextureUsage_StorageAttachment) != 0 && !format.supportsStorageAttachment,
        "The texture usage (%s) includes %s, which is incompatible with the format (%s).", W(usage),
        wgpu::TextureUsage::StorageAttachment, W(format.format));

    if ((usage & WGPUTextureUsage_TransientAttachment) != 0) {
        VORN_INVALID_IF(!device->HasFeature(Feature::TransientAttachments),
                        "The texture usage (%s) includes %s, which requires the %s feature to be "
                        "set",
                        W(usage), wgpu::TextureUsage::TransientAttachment,
                        wgpu::FeatureName::TransientAttachments);
        // This needs its own check because the mask test below would let the usage through:
        // TransientAttachment is itself in `kAttachments`, so on its own it leaves no forbidden
        // bit.
        VORN_INVALID_IF(usage == WGPUTextureUsage_TransientAttachment,
                        "The texture usage is only %s (which always requires another attachment "
                        "usage).",
                        wgpu::TextureUsage::TransientAttachment);
        constexpr WGPUTextureUsageFlags kAttachments = WGPUTextureUsage_RenderAttachment |
                                                       WGPUTextureUsage_TransientAttachment |
                                                       WGPUTextureUsage_StorageAttachment;
        // RenderAttachment | TransientAttachment leaves 0 and passes. Adding TextureBinding leaves
        // that one bit, which is also what the message prints as the non-attachment usage.
        VORN_INVALID_IF((usage & ~kAttachments) != 0,
                        "The texture usage (%s) includes both %s and non-attachment usages (%s).",
                        W(usage), wgpu::TextureUsage::TransientAttachment,
                        W(usage & ~kAttachments));
    }

    // For a texture from shared memory, the memory's own usage replaces the multi-planar list
    // below; the two are not combined. An optional that holds 0 differs from an empty one: it
    // refuses every usage, since `usage` has at least one bit by now.
    if (allowed_shared_usage.has_value()) {
        VORN_INVALID_IF((usage & ~*allowed_shared_usage) != 0,
                        "The texture usage (%s) is not a subset of the shared texture memory usage "
                        "(%s).",
                        W(usage), W(*allowed_shared_usage));
    } else if (format.IsMultiPlanar()) {
        // Multi-planar formats start from a read-only set, and each feature adds one bit. These
        // limits come on top of the format checks above, so RenderAttachment still needs a format
        // that is renderable.
        WGPUTextureUsageFlags allowed = WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
        if (device->HasFeature(Feature::MultiPlanarFormatExtendedUsages)) {
            allowed |= WGPUTextureUsage_CopyDst;
        }
        if (device->HasFeature(Feature::MultiPlanarRenderTargets)) {
            allowed |= WGPUTextureUsage_RenderAttachment;
        }
        VORN_INVALID_IF((usage & ~allowed) != 0,
                        "The texture usage (%s) is incompatible with the multi-planar format (%s).",
                        W(usage), W(format.format));
    }
    return {};
}

// Takes the joined usage rather than the descriptor's own, so a storage bit requested only as
// internal usage also rules out multisampling.
MaybeError ValidateSampleCount(const WGPUTextureDescriptor* descriptor,
                               WGPUTextureUsageFlags usage,
                               const Format& format) {
    VORN_INVALID_IF(!IsValidSampleCount(descriptor->sampleCount),
                    "The sample count (%u) of the texture is not supported.",
                    descriptor->sampleCount);
    // Only 1 and 4 get past the check above, so this branch handles exactly 4 samples. Such a
    // texture must be 2D with a single level and layer, must have RenderAttachment, and must have
    // neither of the storage usages.
    if (descriptor->sampleCount > 1) {
        VORN_INVALID_IF(descriptor->mipLevelCount > 1,
                        "The mip level count (%u) of a multisampled texture is not 1.",
                        descriptor->mipLevelCount);
        VORN_INVALID_IF(descriptor->dimension != WGPUTextureDimension_2D,
                        "The dimension (%s) of a multisampled texture is not 2D.",
                        W(descriptor->dimension));
        VORN_INVALID_IF(descriptor->size.depthOrArrayLayers > 1,
                        "The depthOrArrayLayers (%u) of a multisampled texture is not 1.",
                        descriptor->size.depthOrArrayLayers);
        VORN_INVALID_IF(!format.supportsMultisample,
                        "The texture format (%s) does not support multisampling.",
                        W(format.format));
        VORN_INVALID_IF((usage & WGPUTextureUsage_StorageBinding) != 0,
                        "The sample count (%u) of a storage texture is not 1.",
                        descriptor->sampleCount);
        VORN_INVALID_IF((usage & WGPUTextureUsage_StorageAttachment) != 0,
                        "The sample count (%u) of a storage attachment texture is not 1.",
                        descriptor->sampleCount);
        VORN_INVALID_IF((usage & WGPUTextureUsage_RenderAttachment) == 0,
                        "The usage (%s) of a multisampled texture doesn't include (%s).",
                        W(descriptor->usage), wgpu::TextureUsage::RenderAttachment);
    }
    return {};
}

// `format` is the resolved form of `texture_format`; the enum is passed along only for the
// message. A view format that the device cannot resolve fails with the device's own error, before
// compatibility is considered.
MaybeError ValidateViewFormat(const DeviceBase* device,
                              const Format& format,
                              WGPUTextureFormat texture_format,
                              WGPUTextureFormat view_format) {
    VORN_TRY_ASSIGN(const Format* view, device->GetInternalFormat(view_format));
    VORN_INVALID_IF(!format.ViewCompatibleWith(*view),
                    "The texture view format (%s) is not texture view format compatible with the "
                    "texture format (%s).",
                    W(view_format), W(texture_format));
    return {};
}

// Expects a size and a mip level count that are not 0, and a dimension that has already been
// validated; `ValidateTextureDescriptor` checks these first. The size is compared with the limits
// before the level count and the block size are looked at.
MaybeError ValidateTextureSize(const DeviceBase* device,
                               const WGPUTextureDescriptor* descriptor,
                               const Format& format) {
    const WGPUExtent3D& size = descriptor->size;
    const auto& limits = device->GetLimits().v1;
    WGPUExtent3D maximum = {};
    // `depthOrArrayLayers` changes meaning with the dimension. It is bounded by the array layer
    // limit for 2D, but by the same limit as width and height for 3D. Dimensions that a 1D texture
    // lacks get a maximum of 1, so a 1D size of 64 x 2 x 1 is refused here.
    switch (descriptor->dimension) {
        case WGPUTextureDimension_1D:
            maximum = {limits.maxTextureDimension1D, 1, 1};
            break;
        case WGPUTextureDimension_2D:
            maximum = {limits.maxTextureDimension2D, limits.maxTextureDimension2D,
                       limits.maxTextureArrayLayers};
            break;
        default:
            maximum = {limits.maxTextureDimension3D, limits.maxTextureDimension3D,
                       limits.maxTextureDimension3D};
            break;
    }
    VORN_INVALID_IF(size.width > maximum.width || size.height > maximum.height ||
                        size.depthOrArrayLayers > maximum.depthOrArrayLayers,
                    "Texture size (%s) exceeded maximum texture size (%s).", &size, &maximum);

    switch (descriptor->dimension) {
        case WGPUTextureDimension_1D:
            VORN_INVALID_IF(descriptor->mipLevelCount != 1,
                            "Texture mip level count (%u) is more than 1 when its dimension is %s.",
                            descriptor->mipLevelCount, wgpu::TextureDimension::e1D);
            break;
        default: {
            uint32_t largest = std::max(size.width, size.height);
            // Depth counts only for 3D, where it shrinks from level to level. The layers of a 2D
            // texture do not, so a 4 x 4 texture with 100 layers may have bit_width(4) = 3 levels,
            // not the 7 that 100 would give.
            if (descriptor->dimension == WGPUTextureDimension_3D) {
                largest = std::max(largest, size.depthOrArrayLayers);
            }
            // floor(log2(largest)) + 1; the size is not empty here.
            uint32_t maximum_levels = static_cast<uint32_t>(std::bit_width(largest));
            VORN_INVALID_IF(descriptor->mipLevelCount > maximum_levels,
                            "Texture mip level count (%u) exceeds the maximum (%u) for its size "
                            "(%s).",
                            descriptor->mipLevelCount, maximum_levels, &size);
            break;
        }
    }

    // Only the base level must consist of whole blocks. With 4 x 4 blocks a width of 12 passes and
    // a width of 10 fails, as 10 % 4 is 2. Smaller levels may end inside a block, which
    // `GetMipLevelPhysicalSize` accounts for.
    if (format.isCompressed) {
        const AspectInfo& block = format.GetAspectInfo(Aspect::Color);
        VORN_INVALID_IF(
            size.width % block.block.width != 0 || size.height % block.block.height != 0,
            "The size (%s) of the texture is not a multiple of the block width (%u) and "
            "height (%u) of the texture format (%s).",
            &size, block.block.width, block.block.height, W(format.format));
    }
    return {};
}

}  // namespace

// Tests the shape alone and leaves format, usage, width and height to `ValidateTextureDescriptor`.
// The counts are compared for equality, so 0 is refused as well as 2.
MaybeError ValidateWrappableTextureDescriptor(const WGPUTextureDescriptor* descriptor) {
    VORN_INVALID_IF(
        descriptor->dimension != WGPUTextureDimension_2D, "Texture dimension (%s) is not %s.",
        static_cast<wgpu::TextureDimension>(descriptor->dimension), wgpu::TextureDimension::e2D);
    VORN_INVALID_IF(descriptor->mipLevelCount != 1, "Mip level count (%u) is not 1.",
                    descriptor->mipLevelCount);
    VORN_INVALID_IF(descriptor->size.depthOrArrayLayers != 1, "Array layer count (%u) is not 1.",
                    descriptor->size.depthOrArrayLayers);
    VORN_INVALID_IF(descriptor->sampleCount != 1, "Sample count (%u) is not 1.",
                    descriptor->sampleCount);
    return {};
}

bool IsValidSampleCount(uint32_t sample_count) {
    return sample_count == 1 || sample_count == 4;
}

// Both the permission to create multi-planar formats and the CopyDst bit in
// `ValidateTextureUsages` depend on the same feature, so a multi-planar texture admited by this
// overload may also have CopyDst.
MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor) {
    return ValidateTextureDescriptor(device, descriptor,
                                     device->HasFeature(Feature::MultiPlanarFormatExtendedUsages),
                                     std::nullopt);
}

// The order matters: the chain is checked before the internal usage is read from it, the format is
// resolved before the checks that use its properties, and empty sizes are refused before
// `ValidateTextureSize` computes a level limit. The constructors rely on a descriptor that has
// passed.
MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor,
                                     bool allow_multi_planar,
                                     std::optional<WGPUTextureUsageFlags> allowed_shared_usage) {
    VORN_TRY(
        ValidateSingleSType(descriptor->nextInChain, WGPUSType_VornTextureInternalUsageDescriptor));
    const WGPUVornTextureInternalUsageDescriptor* internal = FindInternalUsage(descriptor);
    // The struct's presence alone requires the feature, even if its `internalUsage` is 0.
    VORN_INVALID_IF(internal != nullptr && !device->HasFeature(Feature::VornInternalUsages),
                    "The internalUsageDesc is not empty while the vorn-internal-usages feature is "
                    "not enabled");

    VORN_TRY_ASSIGN(const Format* format, device->GetInternalFormat(descriptor->format));
    VORN_INVALID_IF(!allow_multi_planar && format->IsMultiPlanar(),
                    "Creation of multiplanar texture format %s is not allowed.",
                    W(descriptor->format));

    for (size_t i = 0; i < descriptor->viewFormatCount; ++i) {
        VORN_TRY_CONTEXT(
            ValidateViewFormat(device, *format, descriptor->format, descriptor->viewFormats[i]),
            "validating viewFormats[%u]", i);
    }

    // Joining the two usages here makes the rules apply to the combination. A usage of 0 with a
    // nonzero internal usage therefore passes the test for an empty usage.
    WGPUTextureUsageFlags usage = descriptor->usage;
    if (internal != nullptr) {
        usage |= internal->internalUsage;
    }
    VORN_TRY(ValidateTextureUsages(device, descriptor, usage, *format, allowed_shared_usage));
    VORN_TRY(ValidateTextureDimension(descriptor->dimension));
    VORN_TRY(ValidateSampleCount(descriptor, usage, *format));

    const WGPUExtent3D& size = descriptor->size;
    VORN_INVALID_IF(size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0 ||
                        descriptor->mipLevelCount == 0,
                    "The texture size (%s) or mipLevelCount (%u) is empty.", &size,
                    descriptor->mipLevelCount);
    // Together with the next check this keeps compressed and depth/stencil formats to 2D textures.
    // The size arithmetic for compressed levels therefore needs to round only width and height,
    // not depth.
    VORN_INVALID_IF(descriptor->dimension != WGPUTextureDimension_2D && format->isCompressed,
                    "The dimension (%s) of a texture with a compressed format (%s) is not 2D.",
                    W(descriptor->dimension), W(descriptor->format));
    VORN_INVALID_IF(descriptor->dimension != WGPUTextureDimension_2D && format->HasDepthOrStencil(),
                    "The dimension (%s) of a texture with a depth/stencil format (%s) is not 2D.",
                    W(descriptor->dimension), W(descriptor->format));
    VORN_TRY(ValidateTextureSize(device, descriptor, *format));
    return {};
}

// An empty reference marks a texture that does not come from shared memory;
// `ValidateCanUseInSubmitNow` words its error by this.
TextureBase::TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor)
    : TextureBase(device, descriptor, Ref<SharedTextureMemoryContents>()) {}

// Requires a validated descriptor, because the format lookup used here has no way to return an
// error. Nothing is kept of the descriptor's `viewFormats` array or its chain: their contents are
// read in the body.
TextureBase::TextureBase(DeviceBase* device,
                         const WGPUTextureDescriptor* descriptor,
                         Ref<SharedTextureMemoryContents> contents)
    : ApiObjectBase(device, descriptor->label),
      shared_texture_memory_contents_(std::move(contents)),
      dimension_(descriptor->dimension),
      format_(&device->GetValidInternalFormat(descriptor->format)),
      size_(descriptor->size),
      mip_level_count_(descriptor->mipLevelCount),
      sample_count_(descriptor->sampleCount),
      usage_(descriptor->usage),
      internal_usage_(descriptor->usage),
      format_value_(descriptor->format) {
    // Sizes come from a validated descriptor, whose subresource count is bounded by the limits.
    is_subresource_content_initialized_.assign(
        size_t{mip_level_count_} * GetArrayLayers() * GetAspectCount(format_->aspects), false);
    // The texture's own format is left out, so an empty `view_formats_` means that no other format
    // was requested, even when the descriptor lists the texture's own.
    for (size_t i = 0; i < descriptor->viewFormatCount; ++i) {
        if (descriptor->viewFormats[i] != descriptor->format) {
            view_formats_.Add(descriptor->viewFormats[i]);
        }
    }
    // `usage_` stays as the application gave it and is what `APIGetUsage` reports. The extra bits
    // go only into `internal_usage_`, which starts as a copy of `usage_` and must hold the
    // requested internal bits before the implied ones are derived from it.
    if (const auto* internal = FindInternalUsage(descriptor)) {
        internal_usage_ |= internal->internalUsage;
    }
    TrackInDevice();
    AddImpliedInternalUsages();
}

// Accepts a null descriptor. The format pointer goes to a placeholder, so `GetFormat` stays
// usable, while `format_value_` keeps the requested enum for `APIGetFormat`. Nothing here was
// validated: the internal usage stays 0, the vector of initialized bits stays empty, and the
// texture is not tracked in the device.
TextureBase::TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor, ErrorTag tag)
    : ApiObjectBase(device, tag, descriptor != nullptr ? descriptor->label : nullptr),
      dimension_(descriptor != nullptr ? descriptor->dimension : WGPUTextureDimension_2D),
      format_(&GetPlaceholderFormat()),
      size_(descriptor != nullptr ? descriptor->size : WGPUExtent3D{0, 0, 0}),
      mip_level_count_(descriptor != nullptr ? descriptor->mipLevelCount : 0),
      sample_count_(descriptor != nullptr ? descriptor->sampleCount : 0),
      usage_(descriptor != nullptr ? descriptor->usage
                                   : WGPUTextureUsageFlags{WGPUTextureUsage_None}),
      format_value_(descriptor != nullptr ? descriptor->format : WGPUTextureFormat_Undefined) {}

TextureBase::~TextureBase() = default;

// Adds the usages that the device's toggles need for their workarounds, for example when a copy is
// carried out as a blit. It runs after validation, so the added bits are not held to the
// descriptor rules. The steps are ordered, since a bit added by one can trigger a later one.
void TextureBase::AddImpliedInternalUsages() {
    const DeviceBase* device = GetDevice();
    auto toggle = [device](Toggle t) { return device->IsToggleEnabled(t); };
    const Format& format = *format_;

    // This must precede the CopyDst test below. A depth texture with two levels and
    // RenderAttachment gains CopyDst here, and so also meets the condition of the next step. A
    // texture with one level and one layer has no other subresource to resolve into and gains
    // nothing.
    if (toggle(Toggle::AlwaysResolveIntoZeroLevelAndLayer) &&
        (mip_level_count_ > 1 || (dimension_ != WGPUTextureDimension_3D && GetArrayLayers() > 1)) &&
        (internal_usage_ & WGPUTextureUsage_RenderAttachment) != 0) {
        internal_usage_ |= WGPUTextureUsage_CopyDst;
    }
    // A blit writes its destination as an attachment, hence RenderAttachment for a texture that is
    // copied to. Depth and stencil have separate toggles, and one matching aspect is enough for a
    // combined format.
    if ((internal_usage_ & WGPUTextureUsage_CopyDst) != 0) {
        if ((format.HasDepth() &&
             (toggle(Toggle::UseBlitForBufferToDepthTextureCopy) ||
              toggle(Toggle::UseBlitForDepthTextureToTextureCopyToNonzeroSubresource))) ||
            (format.HasStencil() && toggle(Toggle::UseBlitForBufferToStencilTextureCopy))) {
            internal_usage_ |= WGPUTextureUsage_RenderAttachment;
        }
    }
    if ((internal_usage_ & WGPUTextureUsage_CopySrc) != 0) {
        // A blit reads its source through a binding, hence TextureBinding. The Depth16Unorm and
        // Depth32Float toggles each match that exact format, while the texture-to-texture toggle
        // covers any format with depth.
        bool blit = (format.IsSnorm() && toggle(Toggle::UseBlitForSnormTextureToBufferCopy)) ||
                    (format.format == WGPUTextureFormat_BGRA8Unorm &&
                     toggle(Toggle::UseBlitForBGRA8UnormTextureToBufferCopy)) ||
                    (format.HasDepth() &&
                     (toggle(Toggle::UseBlitForDepthTextureToTextureCopyToNonzeroSubresource) ||
                      (format.format == WGPUTextureFormat_Depth16Unorm &&
                       toggle(Toggle::UseBlitForDepth16UnormTextureToBufferCopy)) ||
                      (format.format == WGPUTextureFormat_Depth32Float &&
                       toggle(Toggle::UseBlitForDepth32FloatTextureToBufferCopy)))) ||
                    (format.HasStencil() && toggle(Toggle::UseBlitForStencilTextureToBufferCopy));
        if (blit) {
            internal_usage_ |= WGPUTextureUsage_TextureBinding;
        }
    }
    // Both implementation bits are set because the descriptor's single StorageBinding bit does not
    // tell which access a later binding will use.
    if ((internal_usage_ & WGPUTextureUsage_StorageBinding) != 0) {
        internal_usage_ |= kWriteOnlyStorageTextureUsage | kReadOnlyStorageTextureUsage;
    }
}

Ref<TextureBase> TextureBase::MakeError(DeviceBase* device,
                                        const WGPUTextureDescriptor* descriptor) {
    return AcquireRef(new TextureBase(device, descriptor, kError));
}

ObjectType TextureBase::GetType() const {
    return ObjectType::Texture;
}

// The slices of a 3D texture are not layers. Subresource counts and indices build on this value,
// so a 3D texture with 16 slices has one subresource per level and aspect.
uint32_t TextureBase::GetArrayLayers() const {
    return dimension_ == WGPUTextureDimension_3D ? 1 : size_.depthOrArrayLayers;
}

SubresourceRange TextureBase::GetAllSubresources() const {
    return SubresourceRange::MakeFull(format_->aspects, GetArrayLayers(), mip_level_count_);
}

// The vector has one entry per level, layer and aspect: 3 levels, 2 layers and 2 aspects give 12.
// For an error texture the count is 0.
uint32_t TextureBase::GetSubresourceCount() const {
    return static_cast<uint32_t>(is_subresource_content_initialized_.size());
}

// Null for an error texture and for one made without shared memory. The pointer is borrowed; the
// texture's own reference keeps the contents alive.
SharedTextureMemoryContents* TextureBase::GetSharedTextureMemoryContents() const {
    return shared_texture_memory_contents_.Get();
}

// The flag is set before the views end, so `IsDestroyed` already answers true while they are being
// destroyed.
void TextureBase::DestroyImpl() {
    destroyed_ = true;
    views_.Destroy();
}

// Levels vary fastest, then layers, then aspects. With 3 levels and 2 layers, level 1 of layer 1
// in the aspect with index 1 is 1 + 3 * (1 + 2 * 1) = 10. `mip_level` must be below the level
// count: level 3 of layer 0 would give 3, the index of level 0 in layer 1.
uint32_t TextureBase::GetSubresourceIndex(uint32_t mip_level,
                                          uint32_t array_layer,
                                          Aspect aspect) const {
    return mip_level + mip_level_count_ * (array_layer + GetArrayLayers() * GetAspectIndex(aspect));
}

// True only if every subresource in the range is initialized; one clear bit is enough for false.
// An empty range gives true, and an index past the end of the vector counts as uninitialized.
bool TextureBase::IsSubresourceContentInitialized(const SubresourceRange& range) const {
    // Visits the aspects one bit at a time, up to `Plane1`. The test for 0 ends the loop if the
    // shift pushes the bit out of the 8-bit variable; 0 would otherwise satisfy the comparison
    // forever.
    for (uint8_t bit = 1; bit != 0 && bit <= static_cast<uint8_t>(Aspect::Plane1); bit <<= 1) {
        Aspect aspect = static_cast<Aspect>(bit);
        if (!HasAny(range.aspects, aspect)) {
            continue;
        }
        for (uint32_t layer = 0; layer < range.layerCount; ++layer) {
            for (uint32_t level = 0; level < range.levelCount; ++level) {
                uint32_t index = GetSubresourceIndex(range.baseMipLevel + level,
                                                     range.baseArrayLayer + layer, aspect);
                if (index >= is_subresource_content_initialized_.size() ||
                    !is_subresource_content_initialized_[index]) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Sets or clears the bits, so content can also be marked as uninitialized again. It walks the
// range exactly as `IsSubresourceContentInitialized` does, and the two must keep using the same
// index.
void TextureBase::SetIsSubresourceContentInitialized(bool initialized,
                                                     const SubresourceRange& range) {
    for (uint8_t bit = 1; bit != 0 && bit <= static_cast<uint8_t>(Aspect::Plane1); bit <<= 1) {
        Aspect aspect = static_cast<Aspect>(bit);
        if (!HasAny(range.aspects, aspect)) {
            continue;
        }
        for (uint32_t layer = 0; layer < range.layerCount; ++layer) {
            for (uint32_t level = 0; level < range.levelCount; ++level) {
                uint32_t index = GetSubresourceIndex(range.baseMipLevel + level,
                                                     range.baseArrayLayer + layer, aspect);
                // A range outside the texture is a caller's mistake; it writes nothing.
                if (index < is_subresource_content_initialized_.size()) {
                    is_subresource_content_initialized_[index] = initialized;
                }
            }
        }
    }
}

WGPUExtent3D TextureBase::GetMipLevelSize(uint32_t level) const {
    auto shift = [level](uint32_t value) {
        // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels yield 1
        // directly. Otherwise a size of 5 gives 5, 2, 1 and then stays at 1.
        return level >= 32 ? 1u : std::max(value >> level, 1u);
    };
    WGPUExtent3D extent = {shift(size_.width), 1, 1};
    if (dimension_ != WGPUTextureDimension_1D) {
        extent.height = shift(size_.height);
    }
    if (dimension_ == WGPUTextureDimension_3D) {
        extent.depthOrArrayLayers = shift(size_.depthOrArrayLayers);
    }
    return extent;
}

// Layers do not shrink with the level: a 64 x 64 texture with 6 layers has 16 x 16 x 6 at level 2.
// For 3D the depth is already set and shifted by `GetMipLevelSize`.
WGPUExtent3D TextureBase::GetMipLevelSizeWithLayers(uint32_t level) const {
    WGPUExtent3D extent = GetMipLevelSize(level);
    if (dimension_ == WGPUTextureDimension_2D) {
        extent.depthOrArrayLayers = size_.depthOrArrayLayers;
    }
    return extent;
}

WGPUExtent3D TextureBase::GetMipLevelPhysicalSize(uint32_t level) const {
    WGPUExtent3D extent = GetMipLevelSize(level);
    if (level > 0 && format_->isCompressed) {
        const AspectInfo& info = format_->GetAspectInfo(Aspect::Color);
        uint32_t width = info.block.width;
        uint32_t height = info.block.height;
        // Rounds up to a multiple of the block size. With 4 x 4 blocks and a base of 12 x 12,
        // level 1 is 6 x 6 and becomes (6 + 3) / 4 * 4 = 8 in each direction. Level 0 skips this
        // because validation already demands whole blocks there.
        extent.width = (extent.width + width - 1) / width * width;
        extent.height = (extent.height + height - 1) / height * height;
    }
    return extent;
}

// The origin must lie within the level's physical size, as the subtractions are unsigned. Where
// that size is 8 wide, an origin of 4 and a width of 8 give min(8, 8 - 4) = 4. The depth or layer
// count passes through unchanged.
WGPUExtent3D TextureBase::ClampToMipLevelSize(uint32_t level,
                                              const WGPUOrigin3D& origin,
                                              const WGPUExtent3D& extent) const {
    WGPUExtent3D mip = GetMipLevelPhysicalSize(level);
    uint32_t mip_height = dimension_ == WGPUTextureDimension_1D ? 1 : mip.height;
    WGPUExtent3D clamped = extent;
    clamped.width = std::min(extent.width, mip.width - origin.x);
    clamped.height = std::min(extent.height, mip_height - origin.y);
    return clamped;
}

// Compares with the physical size, so a compressed level must be given in whole blocks: where
// level 1 is 6 x 6 but occupies 8 x 8, only 8 x 8 covers it. Layers are ignored for 2D because
// each is a subresource of its own, whereas a 3D level needs all its slices.
bool TextureBase::CoversFullSubresource(uint32_t level, const WGPUExtent3D& extent) const {
    WGPUExtent3D mip = GetMipLevelPhysicalSize(level);
    switch (dimension_) {
        case WGPUTextureDimension_1D:
            return extent.width == mip.width;
        case WGPUTextureDimension_2D:
            return extent.width == mip.width && extent.height == mip.height;
        default:
            return extent.width == mip.width && extent.height == mip.height &&
                   extent.depthOrArrayLayers == mip.depthOrArrayLayers;
    }
}

// Destruction is tested first, so a destroyed texture fails even if it still has access. Access is
// on by default and changes only through `SetHasAccess`.
MaybeError TextureBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(destroyed_, "Destroyed texture %s used in a submit.", this);
    if (has_access_) {
        return {};
    }
    if (shared_texture_memory_contents_ != nullptr) {
        // The contents can exist after their memory object is gone, which is why the result may be
        // null and there are two messages. The local reference keeps the memory alive while its
        // message is formatted.
        Ref<SharedTextureMemoryBase> memory =
            shared_texture_memory_contents_->GetSharedTextureMemory();
        VORN_INVALID_IF(memory != nullptr, "%s used in a submit without current access to %s", this,
                        memory.Get());
        return VORN_VALIDATION_ERROR(
            "%s used in a submit without current access. It's SharedTextureMemory was already "
            "destroyed.",
            this);
    }
    return VORN_VALIDATION_ERROR("%s used in a submit without current access.", this);
}

ResultOrError<Ref<TextureViewBase>> TextureBase::CreateView(
    const WGPUTextureViewDescriptor* descriptor) {
    return GetDevice()->CreateTextureView(this, descriptor);
}

// On failure the error goes to the device and the caller gets an error view instead of null.
// Either way `Detach` hands the reference over to the caller, who must release it. The descriptor
// may be null, so its label is read only after a test.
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
    // An error texture is never tracked, but is destroyed all the same.
    destroyed_ = true;
}

}  // namespace vorn::native
