// Textures: shape, destruction, views and the texture end of copies.

#ifndef SRC_VORN_NATIVE_TEXTURE_H_
#define SRC_VORN_NATIVE_TEXTURE_H_

#include <cstdint>

#include "vorn/native/api_object_list.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Textures. The frontend here holds what device creation, swap chains and the null backend need:
// the descriptor's shape, destruction, views, and the texture end of copies.

namespace vorn::native {

class TextureViewBase;

/// Checks the descriptor's chain, enumerations and flags.
MaybeError ValidateTextureDescriptor(const DeviceBase* device,
                                     const WGPUTextureDescriptor* descriptor);

class TextureBase : public ApiObjectBase {
  public:
    /// An error texture with the descriptor's shape.
    static Ref<TextureBase> MakeError(DeviceBase* device, const WGPUTextureDescriptor* descriptor);

    ObjectType GetType() const override;

    WGPUTextureDimension GetDimension() const { return dimension_; }
    WGPUTextureFormat GetFormat() const { return format_; }
    const WGPUExtent3D& GetSize() const { return size_; }
    uint32_t GetNumMipLevels() const { return mip_level_count_; }
    uint32_t GetSampleCount() const { return sample_count_; }
    WGPUTextureUsageFlags GetUsage() const { return usage_; }
    bool IsDestroyed() const { return destroyed_; }
    /// The list in which this texture's views are tracked; they end with it.
    ApiObjectList* GetViewTrackingList() { return &views_; }

    MaybeError ValidateCanUseInSubmitNow() const;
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
    WGPUTextureFormat APIGetFormat() const { return format_; }
    WGPUTextureUsageFlags APIGetUsage() const { return usage_; }

  protected:
    TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor);
    TextureBase(DeviceBase* device, const WGPUTextureDescriptor* descriptor, ErrorTag tag);
    ~TextureBase() override;

    /// Ends the texture's views; backends release their memory after calling it.
    void DestroyImpl() override;

  private:
    WGPUTextureDimension dimension_;
    WGPUTextureFormat format_;
    WGPUExtent3D size_;
    uint32_t mip_level_count_;
    uint32_t sample_count_;
    WGPUTextureUsageFlags usage_;
    bool destroyed_ = false;
    ApiObjectList views_;
};

/// The texture end of a copy.
struct TextureCopy {
    Ref<TextureBase> texture;
    uint32_t mipLevel = 0;
    WGPUOrigin3D origin = {0, 0, 0};
    WGPUTextureAspect aspect = WGPUTextureAspect_All;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_TEXTURE_H_
