// SwapChain: the Direct3D 12 swap chain: back buffers wrapped as textures, presented in turn.

#include "vorn/native/d3d12/swap_chain_d3d12.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/queue.h"

namespace vorn::native::d3d12 {

// Lends DXGI back buffers out as textures one frame at a time and paces their reuse with queue
// serials. GetCurrentTextureImpl asks DXGI for the index, waits for the serial stored under it and
// wraps that buffer; PresentImpl submits, presents and stores a new serial under the same index.
// That index, current_buffer_, and current_texture_ carry the frame from one call to the other.
// buffers_ and buffer_serials_ are parallel vectors, filled by CollectSwapChainBuffers or moved
// together from an older swap chain by ReuseBuffers.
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
    buffer_serials_.clear();
    buffers_.clear();
}

Device* SwapChain::GetD3D12Device() const {
    return static_cast<Device*>(GetDevice());
}

IUnknown* SwapChain::GetD3DDeviceForCreatingSwapChain() {
    return GetD3D12Device()->GetCommandQueue();
}

MaybeError SwapChain::CollectSwapChainBuffers() {
    uint32_t count = GetBufferCount();
    buffers_.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        buffers_[index].Reset();
        VORN_TRY(d3d::CheckHRESULTImpl(
            GetDXGISwapChain()->GetBuffer(index, IID_PPV_ARGS(&buffers_[index])),
            "Getting IDXGISwapChain buffer"));
    }
    // Zeros go only to new indices, so serials already stored survive: {5, 6} grown to three
    // becomes {5, 6, 0}.
    buffer_serials_.resize(count, 0);
    return {};
}

void SwapChain::ReuseBuffers(SwapChainBase* previous) {
    auto* previous_d3d12 = static_cast<SwapChain*>(previous);
    // Without this return, the clears below would empty the swap chain's own vectors.
    if (previous_d3d12 == this) {
        return;
    }
    buffers_ = std::move(previous_d3d12->buffers_);
    // The serials move with the buffers, so the new swap chain still waits for frames presented
    // through the old one.
    buffer_serials_ = std::move(previous_d3d12->buffer_serials_);
    previous_d3d12->buffers_.clear();
    previous_d3d12->buffer_serials_.clear();
}

ResultOrError<Ref<TextureBase>> SwapChain::GetCurrentTextureImpl() {
    current_buffer_ = GetDXGISwapChain()->GetCurrentBackBufferIndex();
    if (current_buffer_ >= buffers_.size()) {
        return VORN_INTERNAL_ERROR("The swap chain's current buffer is not one of its buffers.");
    }
    VORN_TRY(GetD3D12Device()->WaitForSerial(buffer_serials_[current_buffer_]));
    WGPUTextureDescriptor descriptor = GetTextureDescriptor();
    VORN_TRY_ASSIGN(current_texture_,
                    Texture::Create(GetD3D12Device(), &descriptor, buffers_[current_buffer_]));
    return Ref<TextureBase>(current_texture_);
}

MaybeError SwapChain::PresentImpl() {
    Device* device = GetD3D12Device();
    if (current_texture_ == nullptr) {
        return VORN_INTERNAL_ERROR("The swap chain has no current texture to present.");
    }
    VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
    // The transition has to be in the commands submitted before the present, because DXGI expects
    // the buffer in its present state by then.
    current_texture_->TransitionNow(context, kPresentTextureUsage,
                                    current_texture_->GetAllSubresources());
    VORN_TRY(device->SubmitPendingCommands());
    VORN_TRY(PresentDXGISwapChain());
    VORN_TRY(device->NextSerial());
    // Read after NextSerial has run. If a step above fails, the old serial and current_texture_
    // both stay.
    buffer_serials_[current_buffer_] = device->GetPendingCommandSerial();
    current_texture_->APIDestroy();
    current_texture_ = nullptr;
    return {};
}

void SwapChain::DetachFromSurfaceImpl() {
    if (current_texture_ != nullptr) {
        current_texture_->APIDestroy();
        current_texture_ = nullptr;
    }
    buffers_.clear();
    ReleaseDXGISwapChain();
}

MaybeError SwapChain::DetachAndWaitForDeallocation() {
    DetachFromSurface();
    Device* device = GetD3D12Device();
    // The last submitted serial is read after NextSerial, and Tick runs once that serial has been
    // waited for.
    VORN_TRY(device->NextSerial());
    VORN_TRY(device->WaitForSerial(device->GetQueue()->GetLastSubmittedSerial()));
    return device->Tick();
}

}  // namespace vorn::native::d3d12
