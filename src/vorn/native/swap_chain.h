// Swap chains: the configuration, the surface they present to and the current frame's texture.

#ifndef SRC_VORN_NATIVE_SWAP_CHAIN_H_
#define SRC_VORN_NATIVE_SWAP_CHAIN_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class Surface;
class TextureBase;
class TextureViewBase;

MaybeError ValidateSwapChainDescriptor(DeviceBase* device,
                                       const Surface* surface,
                                       const WGPUSwapChainDescriptor* descriptor);

class SwapChainBase : public ApiObjectBase {
  public:
    /// An error swap chain with the descriptor's configuration and no surface.
    static Ref<SwapChainBase> MakeError(DeviceBase* device,
                                        const WGPUSwapChainDescriptor* descriptor);

    ObjectType GetType() const override;

    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    WGPUTextureFormat GetFormat() const { return format_; }
    WGPUTextureUsageFlags GetUsage() const { return usage_; }
    WGPUPresentMode GetPresentMode() const { return present_mode_; }
    Surface* GetSurface() const { return surface_; }
    bool IsAttached() const { return attached_; }
    WGPUBackendType GetBackendType() const;
    /// What the textures handed out for the frames are made with.
    WGPUTextureDescriptor GetTextureDescriptor() const;

    void SetIsAttached();
    /// Stops presenting to the surface; a detached swap chain refuses frames.
    void DetachFromSurface();

    ResultOrError<Ref<TextureBase>> GetCurrentTexture();
    ResultOrError<Ref<TextureViewBase>> GetCurrentTextureView();

    TextureBase* APIGetCurrentTexture();
    TextureViewBase* APIGetCurrentTextureView();
    void APIPresent();

  protected:
    SwapChainBase(DeviceBase* device, Surface* surface, const WGPUSwapChainDescriptor* descriptor);
    SwapChainBase(DeviceBase* device, const WGPUSwapChainDescriptor* descriptor, ErrorTag tag);
    ~SwapChainBase() override;

    void DestroyImpl() override;

    virtual ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() = 0;
    /// Presents the current texture and destroys it.
    virtual MaybeError PresentImpl() = 0;
    virtual void DetachFromSurfaceImpl() = 0;

  private:
    MaybeError ValidateGetCurrentTexture() const;
    MaybeError ValidatePresent() const;
    /// "of [SwapChain]" on the texture or view handed out for a frame.
    void SetChildLabel(ApiObjectBase* child) const;

    bool attached_ = false;
    uint32_t width_;
    uint32_t height_;
    WGPUTextureFormat format_;
    WGPUTextureUsageFlags usage_;
    WGPUPresentMode present_mode_;
    Surface* surface_ = nullptr;
    Ref<TextureBase> current_texture_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SWAP_CHAIN_H_
