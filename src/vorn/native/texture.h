// Textures: validation of their descriptors, internal usages, views and initialized subresources.

#ifndef SRC_VORN_NATIVE_TEXTURE_H_
#define SRC_VORN_NATIVE_TEXTURE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/native/api_object_list.h"
#include "vorn/native/error.h"
#include "vorn/native/format.h"
#include "vorn/native/object_base.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class SharedTextureMemoryContents;
class TextureViewBase;

/// Usage bits that only the implementation sets: recorded for write-only and read-only storage
/// bindings.
inline constexpr WGPUTextureUsageFlags kWriteOnlyStorageTextureUsage = 0x08000000;
inline constexpr WGPUTextureUsageFlags kReadOnlyStorageTextureUsage = 0x10000000;

/// `allow_multi_planar` admits the creation of multi-planar formats; `allowed_shared_usage` is
/// the usage of the shared texture memory the texture comes from, when it does.
MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor,
                                     bool allow_multi_planar,
                                     std::optional<WGPUTextureUsageFlags> allowed_shared_usage);
/// The device's check: multi-planar formats only with "multi-planar-format-extended-usages".
MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor);

/// 1 and 4.
bool IsValidSampleCount(uint32_t sample_count);

/// What a texture over memory from outside must be: 2D, with one mip level, one layer and one
/// sample.
MaybeError ValidateWrappableTextureDescriptor(const WGPUTextureDescriptor* descriptor);

class TextureBase : public ApiObjectBase {
  public:
    /// An error texture with the descriptor's shape.
    static Ref<TextureBase> MakeError(DeviceBase* device, const WGPUTextureDescriptor* descriptor);

    ObjectType GetType() const override;

    const Format& GetFormat() const { return *format_; }
    WGPUTextureDimension GetDimension() const { return dimension_; }
    const WGPUExtent3D& GetSize() const { return size_; }
    uint32_t GetWidth() const { return size_.width; }
    uint32_t GetHeight() const { return size_.height; }
    uint32_t GetDepth() const { return size_.depthOrArrayLayers; }
    /// 1 for a 3D texture, else depthOrArrayLayers.
    uint32_t GetArrayLayers() const;
    uint32_t GetNumMipLevels() const { return mip_level_count_; }
    uint32_t GetSampleCount() const { return sample_count_; }
    bool IsMultisampledTexture() const { return sample_count_ > 1; }
    WGPUTextureUsageFlags GetUsage() const { return usage_; }
    WGPUTextureUsageFlags GetInternalUsage() const { return internal_usage_; }
    const FormatSet& GetViewFormats() const { return view_formats_; }
    bool HasTextureBindingUsage() const { return (usage_ & WGPUTextureUsage_TextureBinding) != 0; }
    /// Every aspect of the format, every layer and every level.
    SubresourceRange GetAllSubresources() const;
    uint32_t GetSubresourceCount() const;
    SharedTextureMemoryContents* GetSharedTextureMemoryContents() const;

    bool IsDestroyed() const { return destroyed_; }
    void SetHasAccess(bool has_access) { has_access_ = has_access; }
    bool HasAccess() const { return has_access_; }
    /// Adds bits to the internal usage (backends).
    void AddInternalUsage(WGPUTextureUsageFlags usage) { internal_usage_ |= usage; }

    /// The index of a subresource's initialized bit.
    uint32_t GetSubresourceIndex(uint32_t mip_level, uint32_t array_layer, Aspect aspect) const;
    bool IsSubresourceContentInitialized(const SubresourceRange& range) const;
    void SetIsSubresourceContentInitialized(bool initialized, const SubresourceRange& range);

    /// The size of a level: each dimension shifted right and at least 1; the height of a 1D and
    /// the depth of a non-3D texture are 1.
    WGPUExtent3D GetMipLevelSize(uint32_t level) const;
    /// As `GetMipLevelSize`, with the layers of a 2D texture as its depth.
    WGPUExtent3D GetMipLevelSizeWithLayers(uint32_t level) const;
    /// As `GetMipLevelSize`, rounded up to whole blocks of a compressed format beyond level 0.
    WGPUExtent3D GetMipLevelPhysicalSize(uint32_t level) const;
    /// The extent cut to what remains of the level after the origin.
    WGPUExtent3D ClampToMipLevelSize(uint32_t level,
                                     const WGPUOrigin3D& origin,
                                     const WGPUExtent3D& extent) const;
    bool CoversFullSubresource(uint32_t level, const WGPUExtent3D& extent) const;

    MaybeError ValidateCanUseInSubmitNow() const;
    /// The list in which this texture's views are tracked; they end with it.
    ApiObjectList* GetViewTrackingList() { return &views_; }
    ResultOrError<Ref<TextureViewBase>> CreateView(
        const WGPUTextureViewDescriptor* descriptor = nullptr);

    TextureViewBase* APICreateView(const WGPUTextureViewDescriptor* descriptor);
    void APIDestroy();
    uint32_t APIGetWidth() const { return size_.width; }
    uint32_t APIGetHeight() const { return size_.height; }
    uint32_t APIGetDepthOrArrayLayers() const { return size_.depthOrArrayLayers; }
    uint32_t APIGetMipLevelCount() const { return mip_level_count_; }
    uint32_t APIGetSampleCount() const { return sample_count_; }
    WGPUTextureDimension APIGetDimension() const { return dimension_; }
    WGPUTextureFormat APIGetFormat() const { return format_value_; }
    WGPUTextureUsageFlags APIGetUsage() const { return usage_; }

  protected:
    TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor);
    /// A texture over the storage of shared texture memory, which `contents` belongs to.
    TextureBase(DeviceBase* device,
                const WGPUTextureDescriptor* descriptor,
                Ref<SharedTextureMemoryContents> contents);
    TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor, ErrorTag tag);
    ~TextureBase() override;

    /// Ends the texture's views; backends release their memory after calling it.
    void DestroyImpl() override;

  private:
    void AddImpliedInternalUsages();

    Ref<SharedTextureMemoryContents> shared_texture_memory_contents_;
    WGPUTextureDimension dimension_;
    const Format* format_;
    FormatSet view_formats_;
    WGPUExtent3D size_;
    uint32_t mip_level_count_;
    uint32_t sample_count_;
    WGPUTextureUsageFlags usage_;
    WGPUTextureUsageFlags internal_usage_ = 0;
    bool has_access_ = true;
    bool destroyed_ = false;
    WGPUTextureFormat format_value_;
    ApiObjectList views_;
    std::vector<bool> is_subresource_content_initialized_;
};

/// The texture end of a copy; `aspect` holds the aspects of the format that the copy touches.
struct TextureCopy {
    Ref<TextureBase> texture;
    uint32_t mipLevel = 0;
    WGPUOrigin3D origin = {0, 0, 0};
    Aspect aspect = Aspect::None;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_TEXTURE_H_
