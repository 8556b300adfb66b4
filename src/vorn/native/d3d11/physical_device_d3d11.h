// PhysicalDevice: one DXGI adapter as Direct3D 11 sees it: its native device, feature level,
// features and limits.

#ifndef SRC_VORN_NATIVE_D3D11_PHYSICAL_DEVICE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_PHYSICAL_DEVICE_D3D11_H_

#include <cstdint>

#include "vorn/native/d3d/physical_device_d3d.h"
#include "vorn/native/d3d11/device_info_d3d11.h"

namespace vorn::native::d3d11 {

// Declares the adapter object that keeps what was learned from its native device, separately from
// the device itself. The initialization overrides fill the private fields, and the getters only
// read them, so values fetched before initialization are just the defaults. CreateD3D11Device is
// the one public method here that changes state, since it can give away the held device.
class Backend;

class PhysicalDevice final : public d3d::PhysicalDevice {
  public:
    PhysicalDevice(Backend* backend, ComPtr<IDXGIAdapter3> adapter);

    Backend* GetD3D11Backend() const;
    /// The native device made during discovery, handed to the first device that asks; a new one
    /// for every later device.
    ResultOrError<ComPtr<ID3D11Device>> CreateD3D11Device();
    const DeviceInfo& GetDeviceInfo() const { return device_info_; }
    uint32_t GetUAVSlotCount() const { return uav_slot_count_; }

    bool SupportsExternalImages() const override;
    bool SupportsFeatureLevel(FeatureLevel level) const override;
    void SetupBackendAdapterToggles(TogglesState* adapter_toggles) const override;
    void SetupBackendDeviceToggles(TogglesState* device_toggles) const override;

  protected:
    ~PhysicalDevice() override;

  private:
    ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase* adapter,
                                                    const WGPUDeviceDescriptor* descriptor,
                                                    const TogglesState& device_toggles) override;
    MaybeError InitializeImpl() override;
    void InitializeSupportedFeaturesImpl() override;
    MaybeError InitializeSupportedLimitsImpl(CombinedLimits* limits) override;
    MaybeError ValidateFeatureSupportedWithTogglesImpl(Feature feature,
                                                       const TogglesState& toggles) const override;
    MaybeError ResetInternalDeviceForTestingImpl() override;

    MaybeError InitializeDebugLayerFilters(ID3D11Device* device);

    // Null before initialization and again once CreateD3D11Device has moved it out, so code here
    // must not count on it being set.
    ComPtr<ID3D11Device> held_device_;
    // Zero until InitializeImpl reads it, which makes SupportsFeatureLevel refuse everything but
    // Compatibility.
    D3D_FEATURE_LEVEL feature_level_ = static_cast<D3D_FEATURE_LEVEL>(0);
    DeviceInfo device_info_;
    // Set to 64 or 8 by InitializeSupportedLimitsImpl, after the feature level is known; zero
    // until then.
    uint32_t uav_slot_count_ = 0;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_PHYSICAL_DEVICE_D3D11_H_
