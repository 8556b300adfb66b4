// SwapChain: presentation to a window through DXGI on Direct3D 11: one back buffer, wrapped in a
// fresh texture every frame.

#ifndef SRC_VORN_NATIVE_D3D11_SWAP_CHAIN_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_SWAP_CHAIN_D3D11_H_

#include "vorn/native/d3d/swap_chain_d3d.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

// Declares the Direct3D 11 half of presentation: the base class runs the DXGI chain and calls the
// private overrides to obtain, reuse, wrap, present and drop the buffer. Two references are shared
// between them, the buffer and the current frame's wrapper around it.
class Device;
class Texture;

class SwapChain final : public d3d::SwapChain {
  public:
    static ResultOrError<Ref<SwapChain>> Create(Device* device,
                                                Surface* surface,
                                                SwapChainBase* previous,
                                                const WGPUSwapChainDescriptor* descriptor);

  protected:
    ~SwapChain() override;

  private:
    using d3d::SwapChain::SwapChain;

    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override;
    MaybeError PresentImpl() override;
    void DetachFromSurfaceImpl() override;
    IUnknown* GetD3DDeviceForCreatingSwapChain() override;
    void ReuseBuffers(SwapChainBase* previous) override;
    MaybeError CollectSwapChainBuffers() override;
    MaybeError DetachAndWaitForDeallocation() override;

    // Outlives the per-frame wrappers; empty after a detach or once a later chain has taken it.
    ComPtr<ID3D11Texture2D> back_buffer_;
    // Null between a successful present and the next GetCurrentTextureImpl.
    Ref<Texture> current_texture_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_SWAP_CHAIN_D3D11_H_
