// SwapChain: what both Direct3D swap chains share: the DXGI configuration, creation on the
// surface, the takeover of a previous swap chain's DXGI swap chain, and presenting.

#ifndef SRC_VORN_NATIVE_D3D_SWAP_CHAIN_D3D_H_
#define SRC_VORN_NATIVE_D3D_SWAP_CHAIN_D3D_H_

#include <cstdint>

#include "vorn/native/swap_chain.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// Three buffers for Mailbox, two otherwise.
uint32_t PresentModeToBufferCount(WGPUPresentMode mode);
/// Mode switches always; tearing for Immediate.
uint32_t PresentModeToSwapChainFlags(WGPUPresentMode mode);
/// The DXGI usages of the texture usages that have one.
DXGI_USAGE ToDXGIUsage(WGPUTextureUsageFlags usage);

class SwapChain : public SwapChainBase {
  protected:
    using SwapChainBase::SwapChainBase;
    ~SwapChain() override;

    /// `previous` is the swap chain last attached to the same surface, or null; its DXGI swap
    /// chain is taken over when the backend, the device and the tearing flag stay the same.
    MaybeError Initialize(SwapChainBase* previous);
    MaybeError InitializeSwapChainFromScratch();
    /// Occluded windows are no error.
    MaybeError PresentDXGISwapChain();

    IDXGISwapChain3* GetDXGISwapChain() const { return dxgi_swap_chain_.Get(); }
    void ReleaseDXGISwapChain() { dxgi_swap_chain_.Reset(); }
    uint32_t GetBufferCount() const { return buffer_count_; }

    void DestroyImpl() override;

    /// What DXGI makes the swap chain on (the Direct3D 12 queue, the Direct3D 11 device).
    virtual IUnknown* GetD3DDeviceForCreatingSwapChain() = 0;
    /// Takes over the previous swap chain's back-buffer state.
    virtual void ReuseBuffers(SwapChainBase* previous) = 0;
    /// Fetches the back buffers after creation or a resize.
    virtual MaybeError CollectSwapChainBuffers() = 0;
    /// Detaches from the surface and waits until the GPU no longer uses the buffers.
    virtual MaybeError DetachAndWaitForDeallocation() = 0;

  private:
    uint32_t buffer_count_ = 0;
    uint32_t swap_chain_flags_ = 0;
    DXGI_FORMAT format_ = DXGI_FORMAT_UNKNOWN;
    DXGI_USAGE usage_ = 0;
    ComPtr<IDXGISwapChain3> dxgi_swap_chain_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_SWAP_CHAIN_D3D_H_
