// SwapChain: what both Direct3D swap chains share: the DXGI configuration, creation on the
// surface, the takeover of a previous swap chain's DXGI swap chain, and presenting.

#include "vorn/native/d3d/swap_chain_d3d.h"

#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/device.h"
#include "vorn/native/enum_formatters_autogen.h"
#include "vorn/native/surface.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::d3d {
namespace {

// Configures, creates, resizes and presents the DXGI swap chain. Initialize derives the buffer
// count, flags, format and usage, then either creates from scratch or takes the DXGI object of the
// previous swap chain, whose buffers it reuses when nothing relevant changed and resizes
// otherwise. Subclasses supply the creation device, the buffer collection and the detaching
// through virtual calls. The interface declared here is what a XAML swap chain panel is queried
// for, to hand it the new swap chain.
MIDL_INTERFACE("F92F19D2-3ADE-45A6-A20C-F6F1EA90554B")
ISwapChainPanelNative : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSwapChain(IDXGISwapChain * swap_chain) = 0;
};

// Must stay equal to the id in the declaration above: QueryInterface is given this constant, and a
// mismatch would ask the panel for a different interface.
constexpr GUID kSwapChainPanelNativeId = {0xF92F19D2,
                                          0x3ADE,
                                          0x45A6,
                                          {0xA2, 0x0C, 0xF6, 0xF1, 0xEA, 0x90, 0x55, 0x4B}};

}  // namespace

uint32_t PresentModeToBufferCount(WGPUPresentMode mode) {
    return mode == WGPUPresentMode_Mailbox ? 3 : 2;
}

uint32_t PresentModeToSwapChainFlags(WGPUPresentMode mode) {
    uint32_t flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (mode == WGPUPresentMode_Immediate) {
        flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    }
    return flags;
}

DXGI_USAGE ToDXGIUsage(WGPUTextureUsageFlags usage) {
    // Usages without a DXGI counterpart add no bit, so a copy-only usage gives 0.
    DXGI_USAGE dxgi = 0;
    if (usage & WGPUTextureUsage_TextureBinding) {
        dxgi |= DXGI_USAGE_SHADER_INPUT;
    }
    if (usage & WGPUTextureUsage_RenderAttachment) {
        dxgi |= DXGI_USAGE_RENDER_TARGET_OUTPUT;
    }
    if (usage & WGPUTextureUsage_StorageBinding) {
        dxgi |= DXGI_USAGE_UNORDERED_ACCESS;
    }
    return dxgi;
}

SwapChain::~SwapChain() {
    dxgi_swap_chain_.Reset();
}

MaybeError SwapChain::Initialize(SwapChainBase* previous) {
    // These four fields are set before any branch, since both creation and ResizeBuffers read
    // them.
    buffer_count_ = PresentModeToBufferCount(GetPresentMode());
    swap_chain_flags_ = PresentModeToSwapChainFlags(GetPresentMode());
    format_ = DXGITextureFormat(GetFormat());
    usage_ = ToDXGIUsage(GetUsage());

    if (previous == nullptr) {
        VORN_TRY(InitializeSwapChainFromScratch());
        return {};
    }
    // Must precede the static_cast below, which is valid only if the previous swap chain is a
    // Direct3D one as well.
    VORN_INVALID_IF(previous->GetBackendType() != GetBackendType(),
                    "D3D SwapChain cannot switch backend types from %s to %s.",
                    static_cast<wgpu::BackendType>(previous->GetBackendType()),
                    static_cast<wgpu::BackendType>(GetBackendType()));
    VORN_INVALID_IF(previous->GetDevice() != GetDevice(),
                    "D3D SwapChain cannot switch between D3D Devices");

    auto* previous_d3d = static_cast<SwapChain*>(previous);
    // DXGI cannot change the tearing flag by resizing.
    if (((previous_d3d->swap_chain_flags_ ^ swap_chain_flags_) &
         DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0) {
        // The old DXGI swap chain has to be gone before the new one is made, because a window
        // takes only one flip-model swap chain at a time.
        VORN_TRY(previous_d3d->DetachAndWaitForDeallocation());
        VORN_TRY(InitializeSwapChainFromScratch());
        return {};
    }

    // The move leaves the previous object with a null pointer, so its destructor does not release
    // the DXGI swap chain that now belongs here.
    dxgi_swap_chain_ = std::move(previous_d3d->dxgi_swap_chain_);
    // Null when the previous object had already given its DXGI swap chain up, through
    // ReleaseDXGISwapChain or an earlier takeover.
    if (dxgi_swap_chain_ == nullptr) {
        VORN_TRY(InitializeSwapChainFromScratch());
        return {};
    }
    // Going from Fifo to Mailbox at the same size keeps the tearing flag but raises the buffer
    // count from 2 to 3, so it must miss this shortcut and be resized.
    if (GetWidth() == previous->GetWidth() && GetHeight() == previous->GetHeight() &&
        GetFormat() == previous->GetFormat() && GetPresentMode() == previous->GetPresentMode()) {
        ReuseBuffers(previous);
        return {};
    }

    // ResizeBuffers fails while references to the back buffers remain, so the previous swap chain
    // lets go of them first. On Direct3D 12 the GPU must also have finished with them, hence the
    // wait.
    if (GetBackendType() == WGPUBackendType_D3D12) {
        VORN_TRY(previous_d3d->DetachAndWaitForDeallocation());
    } else {
        previous->DetachFromSurface();
    }
    VORN_TRY(
        CheckHRESULTImpl(dxgi_swap_chain_->ResizeBuffers(buffer_count_, GetWidth(), GetHeight(),
                                                         format_, swap_chain_flags_),
                         "IDXGISwapChain::ResizeBuffer"));
    // The resize replaces the back buffers, so they have to be fetched anew.
    VORN_TRY(CollectSwapChainBuffers());
    return {};
}

MaybeError SwapChain::InitializeSwapChainFromScratch() {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = GetWidth();
    desc.Height = GetHeight();
    desc.Format = format_;
    desc.Stereo = FALSE;
    // Flip-model swap chains do not accept multisampled buffers.
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = usage_;
    desc.BufferCount = buffer_count_;
    desc.Scaling = DXGI_SCALING_STRETCH;
    // The flip model needs at least two buffers, which PresentModeToBufferCount guarantees with
    // its minimum of 2.
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = swap_chain_flags_;

    Backend* backend = static_cast<PhysicalDevice*>(GetDevice()->GetPhysicalDevice())->GetBackend();
    ComPtr<IDXGIFactory2> factory;
    // The CreateSwapChainFor calls below belong to IDXGIFactory2, so the backend's factory is
    // queried for it.
    VORN_TRY(CheckHRESULTImpl(backend->GetFactory().As(&factory), "Getting IDXGIFactory2"));

    // Creation fills a local pointer, so a failing call returns before the member is touched.
    ComPtr<IDXGISwapChain1> swap_chain;
    Surface* surface = GetSurface();
    if (surface == nullptr) {
        return VORN_INTERNAL_ERROR("The swap chain has no surface.");
    }
    switch (surface->GetType()) {
        case Surface::Type::WindowsSwapChainPanel: {
            // A composition swap chain is tied to no window at creation; it appears only once
            // SetSwapChain below gives it to the panel.
            VORN_TRY(CheckHRESULTImpl(
                factory->CreateSwapChainForComposition(GetD3DDeviceForCreatingSwapChain(), &desc,
                                                       nullptr, &swap_chain),
                "Creating the IDXGISwapChain1"));
            auto* panel_object = static_cast<IUnknown*>(surface->GetSwapChainPanel());
            ComPtr<ISwapChainPanelNative> panel;
            VORN_INVALID_IF(panel_object == nullptr, "The swap chain panel is missing.");
            VORN_TRY(CheckHRESULTImpl(
                panel_object->QueryInterface(kSwapChainPanelNativeId,
                                             reinterpret_cast<void**>(panel.GetAddressOf())),
                "Getting ISwapChainPanelNative"));
            VORN_TRY(CheckHRESULTImpl(panel->SetSwapChain(swap_chain.Get()), "Setting SwapChain"));
            break;
        }
        case Surface::Type::WindowsCoreWindow:
            VORN_TRY(CheckHRESULTImpl(
                factory->CreateSwapChainForCoreWindow(
                    GetD3DDeviceForCreatingSwapChain(),
                    static_cast<IUnknown*>(surface->GetCoreWindow()), &desc, nullptr, &swap_chain),
                "Creating the IDXGISwapChain1"));
            break;
        // Any other surface type is treated as a window.
        default: {
#if defined(_WIN32)
            HWND window = static_cast<HWND>(surface->GetHWND());
#else
            // Here the window is the X11 window of the surface, whose ids fit the handle.
            HWND window = static_cast<HWND>(surface->GetXWindow());
#endif
            VORN_TRY(CheckHRESULTImpl(
                factory->CreateSwapChainForHwnd(GetD3DDeviceForCreatingSwapChain(), window, &desc,
                                                nullptr, nullptr, &swap_chain),
                "Creating the IDXGISwapChain1"));
            break;
        }
    }

    dxgi_swap_chain_.Reset();
    // Creation yields an IDXGISwapChain1, but the member is an IDXGISwapChain3; where the platform
    // does not offer that, this query is what fails.
    VORN_TRY(CheckHRESULTImpl(swap_chain.As(&dxgi_swap_chain_), "Gettting IDXGISwapChain1"));
    VORN_TRY(CollectSwapChainBuffers());
    return {};
}

MaybeError SwapChain::PresentDXGISwapChain() {
    if (dxgi_swap_chain_ == nullptr) {
        return VORN_INTERNAL_ERROR("The swap chain has no DXGI swap chain to present.");
    }
    WGPUPresentMode mode = GetPresentMode();
    // Interval 1 waits for a vertical blank; 0 does not, and a newer frame may replace a queued
    // one. Mailbox's third buffer leaves one to draw into meanwhile.
    UINT sync_interval =
        mode == WGPUPresentMode_Immediate || mode == WGPUPresentMode_Mailbox ? 0 : 1;
    HRESULT result = dxgi_swap_chain_->Present(sync_interval, 0);
    // This is a success code other than S_OK: nothing was visible to present to, and the caller
    // carries on as after a normal present.
    if (result == DXGI_STATUS_OCCLUDED) {
        return {};
    }
    VORN_TRY(CheckHRESULTImpl(result, "IDXGISwapChain::Present"));
    return {};
}

void SwapChain::DestroyImpl() {
    SwapChainBase::DestroyImpl();
    DetachFromSurface();
}

}  // namespace vorn::native::d3d
