// The Vulkan physical device: adapter identity, requirements, features, limits and toggles.

#ifndef SRC_VORN_NATIVE_VULKAN_PHYSICAL_DEVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_PHYSICAL_DEVICE_VK_H_

#include <cstdint>

#include "vorn/common/driver_version.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/vulkan/vulkan_info.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class VulkanInstance;

/// One `VkPhysicalDevice` that discovery kept. It keeps its `VulkanInstance`, and with it the
/// library and the `VkInstance`, alive.
class PhysicalDevice : public PhysicalDeviceBase {
  public:
    PhysicalDevice(InstanceBase* instance,
                   VulkanInstance* vulkan_instance,
                   VkPhysicalDevice handle);

    VkPhysicalDevice GetVkPhysicalDevice() const { return vk_physical_device_; }
    VulkanInstance& GetVulkanInstance() const { return *vulkan_instance_; }
    const VulkanDeviceInfo& GetDeviceInfo() const { return device_info_; }
    /// The subgroup size that compute pipelines ask for; 0 when none is forced.
    uint32_t GetDefaultComputeSubgroupSize() const { return default_compute_subgroup_size_; }
    /// Matrices are never passed to functions by pointer.
    bool ShouldPassMatricesByPointer() const { return false; }

    bool IsDepthStencilFormatSupported(VkFormat format) const;
    bool IsIntelMesa() const;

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

    /// Whether the optimal-tiling features of the format hold every bit of `features`.
    bool HasOptimalTilingFeatures(VkFormat format, VkFormatFeatureFlags features) const;

    VkPhysicalDevice vk_physical_device_;
    Ref<VulkanInstance> vulkan_instance_;
    VulkanDeviceInfo device_info_;
    uint32_t default_compute_subgroup_size_ = 0;
};

/// The components of a driver version as the driver packs them: Nvidia's four fields; Intel's
/// Windows scheme; otherwise, and for every Mesa driver, the Vulkan packing of Mesa's version
/// (10, 10 and 12 bits).
DriverVersion DecodeVulkanDriverVersion(uint32_t vendor_id,
                                        VkDriverId driver_id,
                                        uint32_t packed_version);
/// Whether the driver is one of Mesa's; false for 0, a driver that does not say.
bool IsMesaDriver(VkDriverId driver_id);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_PHYSICAL_DEVICE_VK_H_
