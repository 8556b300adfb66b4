// SwapChain: the Direct3D 12 swap chain: back buffers wrapped as textures, presented in turn.

#ifndef SRC_VORN_NATIVE_D3D12_SWAP_CHAIN_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_SWAP_CHAIN_D3D12_H_

#include <cstdint>
#include <vector>

#include "vorn/native/d3d/swap_chain_d3d.h"
#include "vorn/native/execution_queue.h"

namespace vorn::native::d3d12 {

class Device;
class Texture;

class SwapChain final : public d3d::SwapChain {
  public:
    static ResultOrError<Ref<SwapChain>> Create(Device* device,
                                                Surface* surface,
                                                SwapChainBase* previous,
                                                const WGPUSwapChainDescriptor* descriptor);

    /// The back buffers, index = DXGI buffer index.
    const std::vector<ComPtr<ID3D12Resource>>& GetBuffersForTesting() const { return buffers_; }

  private:
    using d3d::SwapChain::SwapChain;
    ~SwapChain() override;

    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override;
    MaybeError PresentImpl() override;
    void DetachFromSurfaceImpl() override;
    IUnknown* GetD3DDeviceForCreatingSwapChain() override;
    void ReuseBuffers(SwapChainBase* previous) override;
    MaybeError CollectSwapChainBuffers() override;
    MaybeError DetachAndWaitForDeallocation() override;

    Device* GetD3D12Device() const;

    std::vector<ComPtr<ID3D12Resource>> buffers_;
    // Per buffer, the serial after which it may be handed out again; 0 before its first present.
    std::vector<ExecutionSerial> buffer_serials_;
    uint32_t current_buffer_ = 0;
    Ref<Texture> current_texture_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SWAP_CHAIN_D3D12_H_
