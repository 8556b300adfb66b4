// What a Vulkan implementation offers: the instance's, a physical device's and a surface's.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_INFO_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_INFO_H_

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_extensions.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// What a Vulkan implementation offers, gathered before anything is created: the instance-level
// version, layers and extensions; everything the backend reads of one physical device; and what
// a physical device can present to a surface. The selection parts double as the record of what
// instance and device creation enabled.

namespace vorn::native::vulkan {

class PhysicalDevice;
struct VulkanFunctions;

struct VulkanGlobalSelection {
    bool HasExtension(InstanceExtension extension) const { return extensions.Has(extension); }

    InstanceLayerSet layers;
    /// The usable extensions that each layer offers.
    std::array<InstanceExtensionSet, kInstanceLayerCount> layerExtensions;
    InstanceExtensionSet extensions;
};

struct VulkanGlobalInfo : VulkanGlobalSelection {
    /// The instance version the loader reports; 1.0 when it reports none.
    uint32_t apiVersion = VK_API_VERSION_1_0;
};

/// A structure that was not queried stays zero: its booleans read false and its limits 0. The
/// `pNext` members are meaningless after the query.
struct VulkanDeviceSelection {
    bool HasExtension(DeviceExtension extension) const { return extensions.Has(extension); }

    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceShaderFloat16Int8Features shaderFloat16Int8Features = {};
    VkPhysicalDevice16BitStorageFeatures storage16BitFeatures = {};
    VkPhysicalDeviceSubgroupSizeControlFeatures subgroupSizeControlFeatures = {};
    VkPhysicalDeviceZeroInitializeWorkgroupMemoryFeatures zeroInitializeWorkgroupMemoryFeatures =
        {};
    VkPhysicalDeviceShaderIntegerDotProductFeatures shaderIntegerDotProductFeatures = {};
    VkPhysicalDeviceDepthClipEnableFeaturesEXT depthClipEnableFeatures = {};
    VkPhysicalDeviceRobustness2FeaturesEXT robustness2Features = {};
    VkPhysicalDeviceShaderSubgroupUniformControlFlowFeaturesKHR
        shaderSubgroupUniformControlFlowFeatures = {};
    DeviceExtensionSet extensions;
};

struct VulkanDeviceInfo : VulkanDeviceSelection {
    VkPhysicalDeviceProperties properties = {};
    VkPhysicalDeviceMaintenance3Properties maintenance3Properties = {};
    VkPhysicalDeviceDriverProperties driverProperties = {};
    VkPhysicalDeviceSubgroupSizeControlProperties subgroupSizeControlProperties = {};
    VkPhysicalDeviceShaderIntegerDotProductProperties shaderIntegerDotProductProperties = {};
    VkPhysicalDeviceMaintenance4Properties maintenance4Properties = {};
    VkPhysicalDeviceSubgroupProperties subgroupProperties = {};
    VkPhysicalDeviceExternalMemoryHostPropertiesEXT externalMemoryHostProperties = {};
    std::vector<VkQueueFamilyProperties> queueFamilies;
    std::vector<VkMemoryType> memoryTypes;
    std::vector<VkMemoryHeap> memoryHeaps;
    std::vector<VkLayerProperties> layers;
};

struct VulkanSurfaceInfo {
    VkSurfaceCapabilitiesKHR capabilities = {};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
    /// One per queue family of the physical device: whether it can present to the surface.
    std::vector<bool> supportedQueueFamilies;
};

/// The version, known layers and usable extensions of the loaded library and of its layers.
ResultOrError<VulkanGlobalInfo> GatherGlobalInfo(const VulkanFunctions& functions);
/// The known extensions that the library (`layer_name` null) or one layer reports.
ResultOrError<InstanceExtensionSet> GatherInstanceExtensions(
    const char* layer_name,
    const VulkanFunctions& functions,
    const std::unordered_map<std::string, InstanceExtension>& known_extensions);
ResultOrError<std::vector<VkPhysicalDevice>> GatherPhysicalDevices(
    VkInstance instance,
    const VulkanFunctions& functions);
ResultOrError<VulkanDeviceInfo> GatherDeviceInfo(const PhysicalDevice& physical_device);
ResultOrError<VulkanSurfaceInfo> GatherSurfaceInfo(const PhysicalDevice& physical_device,
                                                   VkSurfaceKHR surface);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_INFO_H_
