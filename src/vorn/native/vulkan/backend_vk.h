// The Vulkan backend's connection: discovery of Vulkan physical devices per Vulkan driver.

#ifndef SRC_VORN_NATIVE_VULKAN_BACKEND_VK_H_
#define SRC_VORN_NATIVE_VULKAN_BACKEND_VK_H_

#include <array>
#include <bitset>
#include <memory>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/backend_connection.h"
#include "vorn/native/vulkan/vulkan_instance.h"

namespace vorn::native::vulkan {

class PhysicalDevice;

/// The drivers that discovery tries, in order.
constexpr VulkanDriver kDriversToTry[] = {VulkanDriver::System};

/// Each driver's `VulkanInstance` is created at most once, on the first discovery that reaches
/// the driver, and kept until the backend ends, even when its physical devices are cleared.
class Backend : public BackendConnection {
  public:
    explicit Backend(InstanceBase* instance);
    ~Backend() override;

    /// Never fails: a driver that cannot be used is logged once and contributes nothing.
    std::vector<Ref<PhysicalDeviceBase>> DiscoverPhysicalDevices(
        const WGPURequestAdapterOptions& options) override;
    void ClearPhysicalDevices() override;
    size_t GetPhysicalDeviceCountForTesting() const override;

  private:
    std::bitset<kVulkanDriverCount> attempted_drivers_;
    std::array<Ref<VulkanInstance>, kVulkanDriverCount> vulkan_instances_;
    std::array<std::vector<Ref<PhysicalDevice>>, kVulkanDriverCount> physical_devices_;
};

/// The connection the instance keeps for the Vulkan backend.
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_BACKEND_VK_H_
