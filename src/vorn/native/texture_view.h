// Texture views, tracked in their texture's list so that they end with it.

#ifndef SRC_VORN_NATIVE_TEXTURE_VIEW_H_
#define SRC_VORN_NATIVE_TEXTURE_VIEW_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class TextureBase;

/// The descriptor with every undefined member taken from the texture: its format, the view
/// dimension of its dimension, the remaining mip levels and array layers.
ResultOrError<WGPUTextureViewDescriptor> GetTextureViewDescriptorWithDefaults(
    const TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor);
/// Checks the descriptor's chain and enumerations, and its ranges against the texture.
MaybeError ValidateTextureViewDescriptor(const DeviceBase* device,
                                         const TextureBase* texture,
                                         const WGPUTextureViewDescriptor* descriptor);

class TextureViewBase : public ApiObjectBase {
  public:
    /// A view with a descriptor whose defaults are applied. The null backend uses the class
    /// itself.
    static Ref<TextureViewBase> Create(TextureBase* texture,
                                       const WGPUTextureViewDescriptor* descriptor);
    static Ref<TextureViewBase> MakeError(DeviceBase* device, const char* label = nullptr);

    ObjectType GetType() const override;
    void FormatLabel(absl::FormatSink* sink) const override;

    TextureBase* GetTexture() const { return texture_.Get(); }
    WGPUTextureFormat GetFormat() const { return format_; }
    WGPUTextureViewDimension GetDimension() const { return dimension_; }
    uint32_t GetBaseMipLevel() const { return base_mip_level_; }
    uint32_t GetLevelCount() const { return mip_level_count_; }
    uint32_t GetBaseArrayLayer() const { return base_array_layer_; }
    uint32_t GetLayerCount() const { return array_layer_count_; }

  protected:
    TextureViewBase(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor);
    TextureViewBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~TextureViewBase() override;

    ApiObjectList* GetObjectTrackingList() override;
    void DestroyImpl() override;

  private:
    Ref<TextureBase> texture_;
    WGPUTextureFormat format_ = WGPUTextureFormat_Undefined;
    WGPUTextureViewDimension dimension_ = WGPUTextureViewDimension_Undefined;
    uint32_t base_mip_level_ = 0;
    uint32_t mip_level_count_ = 0;
    uint32_t base_array_layer_ = 0;
    uint32_t array_layer_count_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_TEXTURE_VIEW_H_
