// SwapChain: presentation to a window through DXGI on Direct3D 11: one back buffer, wrapped in a
// fresh texture every frame.

#include "vorn/native/d3d11/swap_chain_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"

namespace vorn::native::d3d11 {

// Drives presentation by pairing one DXGI back buffer with a short-lived Texture wrapper. The
// buffer comes from CollectSwapChainBuffers, or moves over from a previous chain in ReuseBuffers.
// GetCurrentTextureImpl wraps it for the frame, and PresentImpl presents and then destroys the
// wrapper. Detaching gives up wrapper, buffer and DXGI chain in that order.
ResultOrError<Ref<SwapChain>> SwapChain::Create(Device* device,
                                                Surface* surface,
                                                SwapChainBase* previous,
                                                const WGPUSwapChainDescriptor* descriptor) {
    Ref<SwapChain> swap_chain = AcquireRef(new SwapChain(device, surface, descriptor));
    VORN_TRY(swap_chain->Initialize(previous));
    return swap_chain;
}

SwapChain::~SwapChain() {
    current_texture_ = nullptr;
    back_buffer_.Reset();
}

IUnknown* SwapChain::GetD3DDeviceForCreatingSwapChain() {
    return static_cast<Device*>(GetDevice())->GetD3D11Device();
}

MaybeError SwapChain::CollectSwapChainBuffers() {
    back_buffer_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(GetDXGISwapChain()->GetBuffer(0, IID_PPV_ARGS(&back_buffer_)),
                                   "Getting IDXGISwapChain buffer"));
    return {};
}

void SwapChain::ReuseBuffers(SwapChainBase* previous) {
    auto* previous_chain = static_cast<SwapChain*>(previous);
    back_buffer_ = std::move(previous_chain->back_buffer_);
}

ResultOrError<Ref<TextureBase>> SwapChain::GetCurrentTextureImpl() {
    WGPUTextureDescriptor descriptor = GetTextureDescriptor();
    // The ComPtr built from the raw pointer adds a reference, so destroying the wrapper at the end
    // of the frame leaves back_buffer_ valid for the next one.
    current_texture_ = Texture::CreateFromSwapChainBuffer(
        static_cast<Device*>(GetDevice()), &descriptor, ComPtr<ID3D11Resource>(back_buffer_.Get()));
    return Ref<TextureBase>(current_texture_);
}

MaybeError SwapChain::PresentImpl() {
    // A failed present returns here, with current_texture_ still set; DetachFromSurfaceImpl or the
    // destructor then drops it.
    VORN_TRY(PresentDXGISwapChain());
    if (current_texture_ != nullptr) {
        current_texture_->APIDestroy();
        current_texture_ = nullptr;
    }
    return {};
}

void SwapChain::DetachFromSurfaceImpl() {
    if (current_texture_ != nullptr) {
        current_texture_->APIDestroy();
        current_texture_ = nullptr;
    }
    // Both references to the buffer are dropped before the DXGI swap chain they belong to.
    back_buffer_.Reset();
    ReleaseDXGISwapChain();
}

MaybeError SwapChain::DetachAndWaitForDeallocation() {
    DetachFromSurface();
    return {};
}

}  // namespace vorn::native::d3d11
