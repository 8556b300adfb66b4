// PhysicalDevice: one DXGI adapter as Direct3D 12 sees it: its native device, capabilities and
// limits.

#ifndef SRC_VORN_NATIVE_D3D12_PHYSICAL_DEVICE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_PHYSICAL_DEVICE_D3D12_H_

#include <cstdint>
#include <string>

#include "vorn/native/d3d/physical_device_d3d.h"

namespace vorn::native::d3d12 {

class Backend;

/// The capabilities gathered once per adapter.
struct DeviceInfo {
    bool isUma = false;
    uint32_t resourceHeapTier = 0;
    uint32_t samplePositionsTier = 0;
    bool castingFullyTypedFormat = false;
    bool sharedResourceTier1 = false;
    bool msaa64KBAlignment = false;
    bool renderPassUsable = false;
    bool notZeroedHeaps = false;
    bool rootSignature11 = false;
    uint32_t shaderModel = 0;
    std::string vertexShaderProfile;
    std::string pixelShaderProfile;
    std::string computeShaderProfile;
    bool shaderF16Usable = false;
    bool packedDotProductUsable = false;
    bool waveOps = false;
    uint32_t waveLaneCountMin = 0;
    uint32_t waveLaneCountMax = 0;
};

/// What is left of the 64 root-signature words for bind groups (2 each), dynamic uniform buffers
/// (2 each) and dynamic storage buffers (3 each), after the 3 the system's own root constants
/// take, given out in rounds of one storage buffer, one bind group and one uniform buffer.
struct RootSignatureBudget {
    uint32_t bindGroups;
    uint32_t dynamicUniformBuffers;
    uint32_t dynamicStorageBuffers;
};
RootSignatureBudget SpendRootSignatureBudget(RootSignatureBudget start);

class PhysicalDevice final : public d3d::PhysicalDevice {
  public:
    PhysicalDevice(Backend* backend, ComPtr<IDXGIAdapter3> adapter);

    Backend* GetD3D12Backend() const;
    /// A new reference.
    ComPtr<ID3D12Device> GetDevice() const { return device_; }
    const DeviceInfo& GetDeviceInfo() const { return device_info_; }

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

    ResultOrError<DeviceInfo> GatherDeviceInfo();
    /// With backend validation on, hides the debug layer's informational messages and those
    /// that the system's correct use still produces, in storage and in retrieval.
    MaybeError InitializeDebugLayerFilters();

    ComPtr<ID3D12Device> device_;
    DeviceInfo device_info_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_PHYSICAL_DEVICE_D3D12_H_
