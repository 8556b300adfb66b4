// The Vulkan backend's connection: discovery of Vulkan physical devices per Vulkan driver.

#include "vorn/native/vulkan/backend_vk.h"

#include <utility>

#include "vorn/native/instance.h"
#include "vorn/native/vulkan/physical_device_vk.h"

namespace vorn::native::vulkan {

// Finds the physical devices of each Vulkan driver on request and keeps them for later requests.
// Discovery creates a driver's VulkanInstance when first needed, builds a PhysicalDevice for each
// handle it reports, and returns the kept ones. The attempt bits, instances and device lists share
// one index, the driver's number. Clearing empties only the device lists, so the next discovery
// refills them from the kept instance.
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance) {
    return std::make_unique<Backend>(instance);
}

Backend::Backend(InstanceBase* instance) : BackendConnection(instance, WGPUBackendType_Vulkan) {}

Backend::~Backend() {
    for (std::vector<Ref<PhysicalDevice>>& physical_devices : physical_devices_) {
        physical_devices.clear();
    }
    // Tests before decrementing, so the unsigned index runs from the last driver down to 0 without
    // wrapping in the body.
    for (size_t driver = kVulkanDriverCount; driver-- > 0;) {
        vulkan_instances_[driver] = nullptr;
    }
}

std::vector<Ref<PhysicalDeviceBase>> Backend::DiscoverPhysicalDevices(
    const WGPURequestAdapterOptions& options) {
    std::vector<Ref<PhysicalDeviceBase>> found;
    InstanceBase* instance = GetInstance();
    for (VulkanDriver driver : kDriversToTry) {
        size_t index = static_cast<size_t>(driver);
        // Only Ombraveldan may answer a fallback request; as kDriversToTry lists just System, such
        // a request finds nothing.
        if (options.forceFallbackAdapter && driver != VulkanDriver::Ombraveldan) {
            continue;
        }
        std::vector<Ref<PhysicalDevice>>& kept = physical_devices_[index];
        if (kept.empty()) {
            if (!attempted_drivers_[index]) {
                // Set before the attempt, so a failed creation is not repeated.
                attempted_drivers_.set(index);
                ResultOrError<Ref<VulkanInstance>> created =
                    VulkanInstance::Create(instance, driver);
                if (created.IsError()) {
                    instance->ConsumedErrorAndWarnOnce(std::move(created));
                } else {
                    vulkan_instances_[index] = created.TakeValue();
                }
            }
            if (vulkan_instances_[index] == nullptr) {
                // Also catches a creation that failed in an earlier discovery.
                continue;
            }
            // A driver whose physical devices all failed is asked again on the next discovery.
            for (VkPhysicalDevice handle : vulkan_instances_[index]->GetVkPhysicalDevices()) {
                Ref<PhysicalDevice> physical_device = AcquireRef(
                    new PhysicalDevice(instance, vulkan_instances_[index].Get(), handle));
                // True means an error was consumed; the Ref then drops the device.
                if (instance->ConsumedErrorAndWarnOnce(physical_device->Initialize())) {
                    continue;
                }
                kept.push_back(std::move(physical_device));
            }
        }
        for (const Ref<PhysicalDevice>& physical_device : kept) {
            found.push_back(physical_device);
        }
    }
    return found;
}

void Backend::ClearPhysicalDevices() {
    for (VulkanDriver driver : kDriversToTry) {
        physical_devices_[static_cast<size_t>(driver)].clear();
    }
}

size_t Backend::GetPhysicalDeviceCountForTesting() const {
    return physical_devices_[static_cast<size_t>(VulkanDriver::System)].size();
}

}  // namespace vorn::native::vulkan
