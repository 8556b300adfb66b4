// Texture views: their defaults, their validation, and their place in their texture's list.

#ifndef SRC_VORN_NATIVE_TEXTURE_VIEW_H_
#define SRC_VORN_NATIVE_TEXTURE_VIEW_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/format.h"
#include "vorn/native/object_base.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class TextureBase;

/// The descriptor with every member it leaves undefined taken from the texture: the view
/// dimension of its dimension, the format of the selected aspect, and the remaining mip levels
/// and array layers. A base beyond the texture leaves a count that validation rejects.
ResultOrError<WGPUTextureViewDescriptor> GetTextureViewDescriptorWithDefaults(
    const TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor);
/// Checks a completed descriptor against its texture.
MaybeError ValidateTextureViewDescriptor(const DeviceBase* device,
                                         const TextureBase* texture,
                                         const WGPUTextureViewDescriptor* descriptor);

class TextureViewBase : public ApiObjectBase {
  public:
    /// A view of a completed descriptor. The null backend uses the class itself.
    static Ref<TextureViewBase> Create(TextureBase* texture,
                                       const WGPUTextureViewDescriptor* descriptor);
    static Ref<TextureViewBase> MakeError(DeviceBase* device, const char* label = nullptr);

    ObjectType GetType() const override;
    /// TextureView "v" of Texture "t".
    void FormatLabel(absl::FormatSink* sink) const override;

    TextureBase* GetTexture() { return texture_.Get(); }
    const TextureBase* GetTexture() const { return texture_.Get(); }
    const Format& GetFormat() const { return *format_; }
    WGPUTextureViewDimension GetDimension() const { return dimension_; }
    Aspect GetAspects() const { return range_.aspects; }
    uint32_t GetBaseMipLevel() const { return range_.baseMipLevel; }
    uint32_t GetLevelCount() const { return range_.levelCount; }
    uint32_t GetBaseArrayLayer() const { return range_.baseArrayLayer; }
    uint32_t GetLayerCount() const { return range_.layerCount; }
    const SubresourceRange& GetSubresourceRange() const { return range_; }

  protected:
    TextureViewBase(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor);
    TextureViewBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~TextureViewBase() override;

    ApiObjectList* GetObjectTrackingList() override;
    void DestroyImpl() override;

  private:
    Ref<TextureBase> texture_;
    const Format* format_;
    WGPUTextureViewDimension dimension_ = WGPUTextureViewDimension_Undefined;
    SubresourceRange range_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_TEXTURE_VIEW_H_
