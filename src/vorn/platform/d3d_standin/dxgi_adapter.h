// Adapter: the stand-in's IDXGIAdapter3, one per adapter profile.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_ADAPTER_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_ADAPTER_H_

#include "vorn/platform/d3d_standin/dxgi_object.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

// Presents one AdapterProfile as a DXGI adapter. The profile comes in at construction and is kept
// by value for the adapter's whole life. The factory reads it back through GetProfile to match an
// adapter by LUID or by the software flag, then hands the adapter out through QueryInterface.
// Private data and the parent lookup come from the DxgiObject base.
class Adapter final
    : public DxgiObject<IDXGIAdapter3, IDXGIAdapter, IDXGIAdapter1, IDXGIAdapter2, IDXGIAdapter3> {
  public:
    // The factory's constructor passes null as the parent, so its adapters hold no reference back
    // to the factory that holds them and no reference cycle can form.
    Adapter(IUnknown* factory, AdapterProfile profile);

    // The reference points into the adapter, so it is good only while the caller keeps the adapter
    // alive.
    const AdapterProfile& GetProfile() const { return profile_; }

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** result) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID guid,
                                                    LARGE_INTEGER* umd_version) override;
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE GetDesc2(DXGI_ADAPTER_DESC2* desc) override;
    HRESULT STDMETHODCALLTYPE
    RegisterHardwareContentProtectionTeardownStatusEvent(HANDLE event, DWORD* cookie) override;
    void STDMETHODCALLTYPE UnregisterHardwareContentProtectionTeardownStatus(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT node,
                                                   DXGI_MEMORY_SEGMENT_GROUP group,
                                                   DXGI_QUERY_VIDEO_MEMORY_INFO* info) override;
    HRESULT STDMETHODCALLTYPE SetVideoMemoryReservation(UINT node,
                                                        DXGI_MEMORY_SEGMENT_GROUP group,
                                                        UINT64 reservation) override;
    HRESULT STDMETHODCALLTYPE
    RegisterVideoMemoryBudgetChangeNotificationEvent(HANDLE event, DWORD* cookie) override;
    void STDMETHODCALLTYPE UnregisterVideoMemoryBudgetChangeNotification(DWORD cookie) override;

  private:
    // Works on DXGI_ADAPTER_DESC2 because that structure also has the fields of the two older
    // descriptions.
    void FillDescription(DXGI_ADAPTER_DESC2* desc) const;

    AdapterProfile profile_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_DXGI_ADAPTER_H_
