// Factory: the stand-in's IDXGIFactory4, which enumerates the adapter profiles.

#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/dxgi_adapter.h"
#include "vorn/platform/d3d_standin/dxgi_swap_chain.h"
#include "vorn/platform/d3d_standin/exports.h"

namespace vorn::platform::d3d_standin {
namespace {

// Answers adapter queries from a list built once, in the constructor, out of the runtime's
// settings. Lookups by index, by LUID and by software flag all end in QueryInterface on a held
// adapter, so the caller gets a reference of its own beside the factory's. Of the swap chain
// methods, the one for a window handle forwards to the free CreateSwapChain function, while the
// others clear their result and refuse. Callers get a factory through CreateDXGIFactory2, which
// can be set to fail before one is made.
class Factory final : public DxgiObject<IDXGIFactory4,
                                        IDXGIFactory,
                                        IDXGIFactory1,
                                        IDXGIFactory2,
                                        IDXGIFactory3,
                                        IDXGIFactory4> {
  public:
    explicit Factory(UINT flags) : flags_(flags) {
        // The adapters are those of the settings when the factory is made, as DXGI's are.
        for (AdapterProfile& profile : Runtime::Get().GetSettings().adapters) {
            ComPtr<Adapter> adapter;
            // Attach takes the pointer without an AddRef, so the reference the new object starts
            // with becomes the one the vector holds.
            adapter.Attach(new Adapter(nullptr, std::move(profile)));
            adapters_.push_back(std::move(adapter));
        }
    }

    // The call is recorded before the arguments are checked, so the log also shows calls that fail
    // on a null result or an index past the end.
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
        Runtime::Get().GetCallLog().Record(
            absl::StrFormat("IDXGIFactory::EnumAdapters(%u)", index));
        return Enumerate(index, adapter);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override {
        Runtime::Get().GetCallLog().Record(
            absl::StrFormat("IDXGIFactory1::EnumAdapters1(%u)", index));
        return Enumerate(index, adapter);
    }
    // The association is accepted but not kept, which is why GetWindowAssociation answers with a
    // zero window.
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override {
        if (window == nullptr) {
            return E_INVALIDARG;
        }
        *window = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*,
                                              DXGI_SWAP_CHAIN_DESC*,
                                              IDXGISwapChain** swap_chain) override {
        return NotAvailable(swap_chain);
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter** adapter) override {
        return NotAvailable(adapter);
    }
    // The adapter list is fixed at construction, so the factory keeps calling itself current even
    // if the settings change later.
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() override { return FALSE; }
    // The fullscreen description and the restricting output are ignored; the other arguments are
    // checked in the function called here.
    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown* device,
                                                     HWND window,
                                                     const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*,
                                                     IDXGIOutput*,
                                                     IDXGISwapChain1** swap_chain) override {
        // The namespace qualifier is needed because the member CreateSwapChain would hide the free
        // function. The step through uint32_t widens with zeros: the bits 0x80000001 become
        // 0x0000000080000001, even where HWND is a signed type.
        return d3d_standin::CreateSwapChain(
            device, static_cast<uint64_t>(static_cast<uint32_t>(window)), desc, swap_chain);
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForCoreWindow(IUnknown*,
                                                           IUnknown*,
                                                           const DXGI_SWAP_CHAIN_DESC1*,
                                                           IDXGIOutput*,
                                                           IDXGISwapChain1** swap_chain) override {
        return NotAvailable(swap_chain);
    }
    HRESULT STDMETHODCALLTYPE GetSharedResourceAdapterLuid(HANDLE, LUID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusWindow(HWND, UINT, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusEvent(HANDLE, DWORD*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE UnregisterStereoStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusWindow(HWND, UINT, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusEvent(HANDLE, DWORD*) override {
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE UnregisterOcclusionStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE CreateSwapChainForComposition(IUnknown*,
                                                            const DXGI_SWAP_CHAIN_DESC1*,
                                                            IDXGIOutput*,
                                                            IDXGISwapChain1** swap_chain) override {
        return NotAvailable(swap_chain);
    }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return flags_; }
    // The result is cleared before the search, so a LUID without a match leaves null beside
    // DXGI_ERROR_NOT_FOUND. If two profiles share a LUID, the one listed first answers.
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID riid, void** adapter) override {
        Runtime::Get().GetCallLog().Record(absl::StrFormat(
            "IDXGIFactory4::EnumAdapterByLuid(%08x:%08x)", luid.HighPart, luid.LowPart));
        if (adapter == nullptr) {
            return E_INVALIDARG;
        }
        *adapter = nullptr;
        for (const ComPtr<Adapter>& candidate : adapters_) {
            const AdapterProfile& profile = candidate->GetProfile();
            // Both halves must match: 00000001:00000005 and 00000000:00000005 are different
            // adapters although their low parts agree.
            if (profile.luid_low == luid.LowPart && profile.luid_high == luid.HighPart) {
                return candidate->QueryInterface(riid, adapter);
            }
        }
        return DXGI_ERROR_NOT_FOUND;
    }
    // The first profile marked as software stands for the WARP adapter. With no such profile the
    // answer is DXGI_ERROR_NOT_FOUND, so whether WARP exists is decided by the settings.
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID riid, void** adapter) override {
        if (adapter == nullptr) {
            return E_INVALIDARG;
        }
        *adapter = nullptr;
        for (const ComPtr<Adapter>& candidate : adapters_) {
            if (candidate->GetProfile().software) {
                return candidate->QueryInterface(riid, adapter);
            }
        }
        return DXGI_ERROR_NOT_FOUND;
    }

  private:
    // T is deduced from the caller's pointer and also gives the interface id, so one body serves
    // both EnumAdapters and EnumAdapters1.
    template <typename T>
    HRESULT Enumerate(UINT index, T** adapter) {
        if (adapter == nullptr) {
            return E_INVALIDARG;
        }
        *adapter = nullptr;
        // With two adapters, indexes 0 and 1 succeed and 2 gives DXGI_ERROR_NOT_FOUND, the code on
        // which callers end their enumeration loop.
        if (index >= adapters_.size()) {
            return DXGI_ERROR_NOT_FOUND;
        }
        return adapters_[index]->QueryInterface(__uuidof(T), reinterpret_cast<void**>(adapter));
    }
    // Clears the result so that a caller who ignores the error finds null instead of a stale
    // pointer. A null result pointer is tolerated and gets the same error code.
    template <typename T>
    static HRESULT NotAvailable(T** out) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return DXGI_ERROR_UNSUPPORTED;
    }

    // Kept only for GetCreationFlags; nothing else in the factory depends on it.
    UINT flags_;
    // Filled only in the constructor and in the order of the profiles, so an index names the same
    // adapter for the factory's whole life.
    std::vector<ComPtr<Adapter>> adapters_;
};

}  // namespace

// The call is recorded first, then the result pointer is checked and cleared, and only then does
// the configured result count. A configured failure therefore leaves null in the caller's pointer.
HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** factory) {
    Runtime::Get().GetCallLog().Record(absl::StrFormat("CreateDXGIFactory2(0x%x)", flags));
    if (factory == nullptr) {
        return E_INVALIDARG;
    }
    *factory = nullptr;
    // Only a failure code takes effect here. With a success code the caller gets what HandOut
    // returns, not the configured value.
    HRESULT result = Runtime::Get().GetSettings().create_factory_result;
    if (FAILED(result)) {
        return result;
    }
    return HandOut(new Factory(flags), riid, factory);
}

// Refuses whatever interface is asked for, so callers must manage without the DXGI debug
// interface. The result is cleared when there is one to clear.
HRESULT WINAPI DXGIGetDebugInterface1(UINT, REFIID, void** debug) {
    if (debug != nullptr) {
        *debug = nullptr;
    }
    return E_NOINTERFACE;
}

}  // namespace vorn::platform::d3d_standin
