// The frontend half of a physical device: identity, supported features and limits, and hooks.

#ifndef SRC_VORN_NATIVE_PHYSICAL_DEVICE_H_
#define SRC_VORN_NATIVE_PHYSICAL_DEVICE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/common/driver_version.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/features.h"
#include "vorn/native/limits.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class AdapterBase;
class DeviceBase;
class InstanceBase;
class TogglesState;

/// A GPU (or a software implementation) as a backend found it. Backends set the identity fields
/// in their constructor or `InitializeImpl` and call `Initialize` once. Adapters wrap it at a
/// feature level; devices are created through it.
class PhysicalDeviceBase : public RefCounted {
  public:
    PhysicalDeviceBase(InstanceBase* instance, WGPUBackendType backend);

    /// Opens the backend's device-level objects, then gathers the vendor and architecture names,
    /// the supported features and the supported limits.
    MaybeError Initialize();

    /// Whether a device may require `feature` under `toggles`: a valid value, supported here, not
    /// experimental unless "allow_unsafe_apis" is enabled, and not refused by the backend.
    MaybeError ValidateFeatureSupportedWithToggles(WGPUFeatureName feature,
                                                   const TogglesState& toggles) const;
    bool IsFeatureSupportedWithToggles(WGPUFeatureName feature, const TogglesState& toggles) const;
    bool SupportsAllRequiredFeatures(const std::vector<WGPUFeatureName>& features,
                                     const TogglesState& toggles) const;

    void GetDefaultLimitsForSupportedFeatureLevel(WGPULimits* limits) const;

    ResultOrError<Ref<DeviceBase>> CreateDevice(AdapterBase* adapter,
                                                const WGPUDeviceDescriptor* descriptor,
                                                const TogglesState& device_toggles);

    void EnableFeature(Feature feature);
    /// Replaces the supported set; every value must be one of the feature table's.
    void SetSupportedFeaturesForTesting(const std::vector<WGPUFeatureName>& features);

    /// Whether the reset failed; a failure is logged by the instance.
    bool APIResetInternalDeviceForTesting();

    uint32_t GetVendorId() const { return vendor_id_; }
    uint32_t GetDeviceId() const { return device_id_; }
    const std::string& GetVendorName() const { return vendor_name_; }
    const std::string& GetArchitectureName() const { return architecture_name_; }
    const std::string& GetName() const { return name_; }
    const DriverVersion& GetDriverVersion() const { return driver_version_; }
    const std::string& GetDriverDescription() const { return driver_description_; }
    WGPUAdapterType GetAdapterType() const { return adapter_type_; }
    WGPUBackendType GetBackendType() const { return backend_; }
    InstanceBase* GetInstance() const { return instance_.Get(); }
    const FeaturesSet& GetSupportedFeatures() const { return supported_features_; }
    const CombinedLimits& GetLimits() const { return limits_; }

    virtual bool SupportsExternalImages() const = 0;
    virtual bool SupportsFeatureLevel(FeatureLevel level) const = 0;
    /// Backend defaults (`Default`) and forced values (`ForceSet`) of an adapter's toggles.
    virtual void SetupBackendAdapterToggles(TogglesState* adapter_toggles) const = 0;
    /// The same for a device's toggles, after the frontend's defaults.
    virtual void SetupBackendDeviceToggles(TogglesState* device_toggles) const = 0;

  protected:
    ~PhysicalDeviceBase() override;

    virtual ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase* adapter,
                                                            const WGPUDeviceDescriptor* descriptor,
                                                            const TogglesState& device_toggles) = 0;
    virtual MaybeError InitializeImpl() = 0;
    virtual void InitializeSupportedFeaturesImpl() = 0;
    virtual MaybeError InitializeSupportedLimitsImpl(CombinedLimits* limits) = 0;
    /// Names the vendor and the architecture from the ids.
    virtual void InitializeVendorArchitectureImpl();
    virtual MaybeError ValidateFeatureSupportedWithTogglesImpl(
        Feature feature,
        const TogglesState& toggles) const = 0;
    virtual MaybeError ResetInternalDeviceForTestingImpl();

    // The identity, which backends fill.
    uint32_t vendor_id_ = 0xFFFFFFFF;
    uint32_t device_id_ = 0xFFFFFFFF;
    std::string vendor_name_;
    std::string architecture_name_;
    std::string name_;
    WGPUAdapterType adapter_type_ = WGPUAdapterType_Unknown;
    DriverVersion driver_version_;
    std::string driver_description_;

  private:
    Ref<InstanceBase> instance_;
    WGPUBackendType backend_;
    FeaturesSet supported_features_;
    CombinedLimits limits_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PHYSICAL_DEVICE_H_
