// The adapter: a physical device seen at one feature level with its own toggles.

#ifndef SRC_VORN_NATIVE_ADAPTER_H_
#define SRC_VORN_NATIVE_ADAPTER_H_

#include <cstddef>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/features.h"
#include "vorn/native/toggles.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;
class InstanceBase;
class PhysicalDeviceBase;

/// What the application gets from an adapter request. Many adapters may stand for one physical
/// device. Its entry points never take a device lock.
class AdapterBase : public RefCounted {
  public:
    AdapterBase(Ref<PhysicalDeviceBase> physical_device,
                FeatureLevel level,
                const TogglesState& adapter_toggles,
                WGPUPowerPreference power_preference);

    PhysicalDeviceBase* GetPhysicalDevice() const { return physical_device_.Get(); }
    InstanceBase* GetInstance() const;
    FeatureLevel GetFeatureLevel() const { return feature_level_; }
    const TogglesState& GetTogglesState() const { return toggles_; }
    FeaturesSet GetSupportedFeatures() const { return supported_features_; }
    WGPUPowerPreference GetPowerPreference() const { return power_preference_; }
    void SetUseTieredLimits(bool use_tiered_limits) { use_tiered_limits_ = use_tiered_limits; }

    InstanceBase* APIGetInstance() const;
    bool APIHasFeature(WGPUFeatureName feature) const;
    size_t APIEnumerateFeatures(WGPUFeatureName* features) const;
    bool APIGetLimits(WGPUSupportedLimits* limits) const;
    void APIGetProperties(WGPUAdapterProperties* properties) const;
    DeviceBase* APICreateDevice(const WGPUDeviceDescriptor* descriptor);
    void APIRequestDevice(const WGPUDeviceDescriptor* descriptor,
                          WGPURequestDeviceCallback callback,
                          void* userdata);

    /// Validates the device descriptor's toggles, features and limits and creates the device.
    ResultOrError<Ref<DeviceBase>> CreateDevice(const WGPUDeviceDescriptor* descriptor);

  protected:
    ~AdapterBase() override;

  private:
    Ref<PhysicalDeviceBase> physical_device_;
    FeatureLevel feature_level_;
    bool use_tiered_limits_ = false;
    FeaturesSet supported_features_;
    TogglesState toggles_;
    WGPUPowerPreference power_preference_;
};

/// Orders adapters best first for the options: by adapter type (discrete GPUs first when high
/// performance is asked for, integrated ones first otherwise, then CPU, then unknown), then by
/// backend. Adapters equal in both come out in no particular order.
void SortAdapters(std::vector<Ref<AdapterBase>>* adapters,
                  const WGPURequestAdapterOptions* options);

/// Frees the one block that an adapter allocated for the texts of its properties.
void FreeAdapterPropertiesMembers(WGPUAdapterProperties properties);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ADAPTER_H_
