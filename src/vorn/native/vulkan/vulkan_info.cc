// What a Vulkan implementation offers: the instance's, a physical device's and a surface's.

#include "vorn/native/vulkan/vulkan_info.h"

#include <cstring>
#include <utility>

#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_instance.h"

namespace vorn::native::vulkan {
namespace {

// Lists are read in two calls: the count, then the elements. `query(count, data)` makes the
// call. A first call that fails is named after the entry point alone; a second that is not a
// full success (VK_INCOMPLETE when the list grew in between) is a checked failure. Elements that
// the second call did not fill stay zero.
template <typename T, typename Query>
ResultOrError<std::vector<T>> EnumerateAll(const char* entry_point, Query&& query) {
    uint32_t count = 0;
    // A null data pointer makes the call report just how many elements there are. VK_INCOMPLETE
    // passes here as well, because the count only sizes the buffer for the second call.
    VkResult result = query(&count, nullptr);
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        return VORN_INTERNAL_ERROR("%s", entry_point);
    }
    std::vector<T> elements(count);
    // An empty list ends here: `data()` of an empty vector may be null, and a second call would
    // then ask for the count again instead of the elements.
    if (count == 0) {
        return elements;
    }
    // `count` goes in as the capacity and comes back as the number written, but the vector keeps
    // its first size. With 5 counted and 4 written, the caller gets 5 elements, the last one zero,
    // and has to cope with it.
    VORN_CHECK_VK_SUCCESS(query(&count, elements.data()), entry_point);
    return elements;
}

// Appends a structure at the end of a `pNext` chain whose current end is `*tail`.
template <typename T>
void Chain(void*** tail, T* structure, VkStructureType type) {
    // After chaining A and then B to a root structure, root.pNext is A, A.pNext is B and B.pNext
    // is null, with the tail at B.pNext. The chain holds addresses, so a chained structure must
    // neither move nor die before the query has run.
    structure->sType = type;
    structure->pNext = nullptr;
    **tail = structure;
    *tail = &structure->pNext;
}

}  // namespace

// Reduces what the library reports to the layers and extensions that the backend's own tables
// know. An error at any step ends the gathering, even when it comes from the extension list of a
// single layer.
ResultOrError<VulkanGlobalInfo> GatherGlobalInfo(const VulkanFunctions& functions) {
    VulkanGlobalInfo info;
    info.apiVersion = VK_API_VERSION_1_0;
    // A Vulkan 1.0 loader has no such entry point, so a null pointer means 1.0 and not a failure.
    if (functions.EnumerateInstanceVersion != nullptr) {
        VORN_CHECK_VK_SUCCESS(functions.EnumerateInstanceVersion(&info.apiVersion),
                              "vkEnumerateInstanceVersion");
    }

    VORN_TRY_ASSIGN(
        std::vector<VkLayerProperties> layers,
        EnumerateAll<VkLayerProperties>(
            "vkEnumerateInstanceLayerProperties", [&](uint32_t* count, VkLayerProperties* data) {
                return functions.EnumerateInstanceLayerProperties(count, data);
            }));
    // Maps reported names to enum values. A layer that is not in the index is passed over without
    // an error.
    std::unordered_map<std::string, InstanceLayer> known_layers = BuildInstanceLayerIndex();
    for (const VkLayerProperties& layer : layers) {
        auto known = known_layers.find(layer.layerName);
        if (known != known_layers.end()) {
            info.layers.Set(known->second);
        }
    }

    // Built once and handed to each GatherInstanceExtensions call below, for the library and for
    // its layers.
    std::unordered_map<std::string, InstanceExtension> known_extensions =
        BuildInstanceExtensionIndex();
    VORN_TRY_ASSIGN(InstanceExtensionSet extensions,
                    GatherInstanceExtensions(nullptr, functions, known_extensions));
    // What the version brings is added before the filter runs, so the filter judges reported and
    // promoted extensions as one set.
    AddPromotedInstanceExtensions(&extensions, info.apiVersion);
    info.extensions = KeepUsableInstanceExtensions(extensions);

    // The index serves both as the enum value and as the slot in `layerExtensions`, which
    // CreateVkInstance later reads by the same cast.
    for (size_t index = 0; index < kInstanceLayerCount; ++index) {
        InstanceLayer layer = static_cast<InstanceLayer>(index);
        // Asking for the extensions of a layer that is not present returns
        // VK_ERROR_LAYER_NOT_PRESENT, which would fail the whole gathering. The slot of a skipped
        // layer is left as it was constructed.
        if (!info.layers.Has(layer)) {
            continue;
        }
        VORN_TRY_ASSIGN(
            InstanceExtensionSet layer_extensions,
            GatherInstanceExtensions(GetInstanceLayerRow(layer).name, functions, known_extensions));
        // A layer's extensions stay apart from `info.extensions` because they may be requested
        // only together with that layer. The filter sees this layer's set alone, without the
        // library's.
        AddPromotedInstanceExtensions(&layer_extensions, info.apiVersion);
        info.layerExtensions[index] = KeepUsableInstanceExtensions(layer_extensions);
    }
    return info;
}

ResultOrError<InstanceExtensionSet> GatherInstanceExtensions(
    const char* layer_name,
    const VulkanFunctions& functions,
    const std::unordered_map<std::string, InstanceExtension>& known_extensions) {
    VORN_TRY_ASSIGN(std::vector<VkExtensionProperties> reported,
                    EnumerateAll<VkExtensionProperties>(
                        "vkEnumerateInstanceExtensionProperties",
                        [&](uint32_t* count, VkExtensionProperties* data) {
                            return functions.EnumerateInstanceExtensionProperties(layer_name, count,
                                                                                  data);
                        }));
    InstanceExtensionSet extensions;
    // Names missing from the index are ignored, and a name reported twice sets the same member
    // again.
    for (const VkExtensionProperties& extension : reported) {
        auto known = known_extensions.find(extension.extensionName);
        if (known != known_extensions.end()) {
            extensions.Set(known->second);
        }
    }
    return extensions;
}

// The handles belong to `instance`: they are not destroyed one by one and are invalid once it is
// gone.
ResultOrError<std::vector<VkPhysicalDevice>> GatherPhysicalDevices(
    VkInstance instance,
    const VulkanFunctions& functions) {
    VORN_TRY_ASSIGN(std::vector<VkPhysicalDevice> handles,
                    EnumerateAll<VkPhysicalDevice>(
                        "vkEnumeratePhysicalDevices", [&](uint32_t* count, VkPhysicalDevice* data) {
                            return functions.EnumeratePhysicalDevices(instance, count, data);
                        }));
    // A second call that reported fewer handles than the first leaves null ones at the end.
    std::erase(handles, VkPhysicalDevice{VK_NULL_HANDLE});
    return handles;
}

// Works in dependent steps: the core properties give the device's version, the version and the
// reported names give the usable extensions, and those decide which structures are chained into
// the two extended queries at the end.
ResultOrError<VulkanDeviceInfo> GatherDeviceInfo(const PhysicalDevice& physical_device) {
    VkPhysicalDevice handle = physical_device.GetVkPhysicalDevice();
    const VulkanInstance& vulkan_instance = physical_device.GetVulkanInstance();
    const VulkanFunctions& functions = vulkan_instance.GetFunctions();

    VulkanDeviceInfo info;
    functions.GetPhysicalDeviceProperties(handle, &info.properties);

    VkPhysicalDeviceMemoryProperties memory = {};
    functions.GetPhysicalDeviceMemoryProperties(handle, &memory);
    // Vulkan returns fixed-size arrays of which only the first `memoryTypeCount` entries count.
    // Their order is kept, since a memory type is addressed by its index, and each type names its
    // heap by index too.
    info.memoryTypes.assign(memory.memoryTypes, memory.memoryTypes + memory.memoryTypeCount);
    info.memoryHeaps.assign(memory.memoryHeaps, memory.memoryHeaps + memory.memoryHeapCount);

    uint32_t family_count = 0;
    // This entry point returns no VkResult, so EnumerateAll cannot wrap it and the two calls are
    // written out.
    functions.GetPhysicalDeviceQueueFamilyProperties(handle, &family_count, nullptr);
    info.queueFamilies.resize(family_count);
    functions.GetPhysicalDeviceQueueFamilyProperties(handle, &family_count,
                                                     info.queueFamilies.data());
    // The second call stores the number it really wrote. If that is 3 after a first count of 4,
    // the unfilled fourth family is cut off.
    info.queueFamilies.resize(family_count);

    VORN_TRY_ASSIGN(
        info.layers,
        EnumerateAll<VkLayerProperties>(
            "vkEnumerateDeviceLayerProperties", [&](uint32_t* count, VkLayerProperties* data) {
                return functions.EnumerateDeviceLayerProperties(handle, count, data);
            }));

    VORN_TRY_ASSIGN(
        std::vector<VkExtensionProperties> reported,
        EnumerateAll<VkExtensionProperties>("vkEnumerateDeviceExtensionProperties",
                                            [&](uint32_t* count, VkExtensionProperties* data) {
                                                // The null layer name asks for the extensions of the
                                                // implementation itself, not those of a layer.
                                                return functions.EnumerateDeviceExtensionProperties(
                                                    handle, nullptr, count, data);
                                            }));
    std::unordered_map<std::string, DeviceExtension> known = BuildDeviceExtensionIndex();
    DeviceExtensionSet extensions;
    for (const VkExtensionProperties& extension : reported) {
        auto found = known.find(extension.extensionName);
        if (found != known.end()) {
            extensions.Set(found->second);
        }
    }
    // This uses the physical device's own version, which can differ from the instance version that
    // GatherGlobalInfo reads.
    AddPromotedDeviceExtensions(&extensions, info.properties.apiVersion);
    // The filter also gets the instance's extension set. Once VulkanInstance::Initialize has
    // created the instance, that set holds what was enabled, not all that was offered.
    info.extensions =
        KeepUsableDeviceExtensions(extensions, vulkan_instance.GetGlobalInfo().extensions);

    // Without this extension there is no chained query to make. Only the core features are read,
    // and the later feature and property structures remain zero.
    if (!info.HasExtension(DeviceExtension::GetPhysicalDeviceProperties2)) {
        functions.GetPhysicalDeviceFeatures(handle, &info.features);
        return info;
    }

    // Only the root structure is local. The chained ones are members of `info`, so the driver
    // writes straight into the result, and `info` must stay in place until both queries are done.
    VkPhysicalDeviceFeatures2 features2 = {};
    features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    void** features_tail = &features2.pNext;
    // A structure is chained only if its extension passed the filter. One left out keeps its zeros
    // and thus reads as unsupported, so later code can test the feature without testing the
    // extension first.
    if (info.HasExtension(DeviceExtension::ShaderFloat16Int8)) {
        Chain(&features_tail, &info.shaderFloat16Int8Features,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_FLOAT16_INT8_FEATURES);
    }
    if (info.HasExtension(DeviceExtension::Storage16Bit)) {
        Chain(&features_tail, &info.storage16BitFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES);
    }
    if (info.HasExtension(DeviceExtension::SubgroupSizeControl)) {
        Chain(&features_tail, &info.subgroupSizeControlFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_SIZE_CONTROL_FEATURES);
    }
    if (info.HasExtension(DeviceExtension::ShaderIntegerDotProduct)) {
        Chain(&features_tail, &info.shaderIntegerDotProductFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_INTEGER_DOT_PRODUCT_FEATURES);
    }
    if (info.HasExtension(DeviceExtension::DepthClipEnable)) {
        Chain(&features_tail, &info.depthClipEnableFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_CLIP_ENABLE_FEATURES_EXT);
    }
    if (info.HasExtension(DeviceExtension::ZeroInitializeWorkgroupMemory)) {
        Chain(&features_tail, &info.zeroInitializeWorkgroupMemoryFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ZERO_INITIALIZE_WORKGROUP_MEMORY_FEATURES);
    }
    if (info.HasExtension(DeviceExtension::Robustness2)) {
        Chain(&features_tail, &info.robustness2Features,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT);
    }
    if (info.HasExtension(DeviceExtension::ShaderSubgroupUniformControlFlow)) {
        Chain(&features_tail, &info.shaderSubgroupUniformControlFlowFeatures,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_SUBGROUP_UNIFORM_CONTROL_FLOW_FEATURES_KHR);
    }

    VkPhysicalDeviceProperties2 properties2 = {};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    void** properties_tail = &properties2.pNext;
    // The maintenance3 and subgroup structures are chained with no extension check of their own:
    // reaching this point is enough.
    Chain(&properties_tail, &info.maintenance3Properties,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    // Extensions such as this one have a feature and a property structure, and each goes into the
    // chain of its own query.
    if (info.HasExtension(DeviceExtension::SubgroupSizeControl)) {
        Chain(&properties_tail, &info.subgroupSizeControlProperties,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_SIZE_CONTROL_PROPERTIES);
    }
    if (info.HasExtension(DeviceExtension::DriverProperties)) {
        Chain(&properties_tail, &info.driverProperties,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    }
    if (info.HasExtension(DeviceExtension::ShaderIntegerDotProduct)) {
        Chain(&properties_tail, &info.shaderIntegerDotProductProperties,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_INTEGER_DOT_PRODUCT_PROPERTIES);
    }
    if (info.HasExtension(DeviceExtension::Maintenance4)) {
        Chain(&properties_tail, &info.maintenance4Properties,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES);
    }
    Chain(&properties_tail, &info.subgroupProperties,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES);
    if (info.HasExtension(DeviceExtension::ExternalMemoryHost)) {
        Chain(&properties_tail, &info.externalMemoryHostProperties,
              VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT);
    }

    // Both chains must be complete by now. The two queries share no structure, so neither depends
    // on the other having run.
    functions.GetPhysicalDeviceProperties2(handle, &properties2);
    functions.GetPhysicalDeviceFeatures2(handle, &features2);
    // The core features are the one part that landed in the local root and has to be copied out.
    info.features = features2.features;
    return info;
}

ResultOrError<VulkanSurfaceInfo> GatherSurfaceInfo(const PhysicalDevice& physical_device,
                                                   VkSurfaceKHR surface) {
    VkPhysicalDevice handle = physical_device.GetVkPhysicalDevice();
    const VulkanFunctions& functions = physical_device.GetVulkanInstance().GetFunctions();

    VulkanSurfaceInfo info;
    VORN_CHECK_VK_SUCCESS(
        functions.GetPhysicalDeviceSurfaceCapabilitiesKHR(handle, surface, &info.capabilities),
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");

    // The count comes from the stored device info, so GatherDeviceInfo must have filled it before
    // a surface is examined.
    size_t family_count = physical_device.GetDeviceInfo().queueFamilies.size();
    info.supportedQueueFamilies.assign(family_count, false);
    // Support is a property of the pair of family and surface, so it is asked for family by
    // family. An error for one of them, such as a lost surface, fails the whole result.
    for (uint32_t family = 0; family < family_count; ++family) {
        VkBool32 supported = VK_FALSE;
        VORN_CHECK_VK_SUCCESS(
            functions.GetPhysicalDeviceSurfaceSupportKHR(handle, family, surface, &supported),
            "vkGetPhysicalDeviceSurfaceSupportKHR");
        info.supportedQueueFamilies[family] = supported == VK_TRUE;
    }

    // An empty format or present mode list is returned as it is and not treated as an error, so
    // the caller has to check for it.
    VORN_TRY_ASSIGN(
        info.formats,
        EnumerateAll<VkSurfaceFormatKHR>(
            "vkGetPhysicalDeviceSurfaceFormatsKHR", [&](uint32_t* count, VkSurfaceFormatKHR* data) {
                return functions.GetPhysicalDeviceSurfaceFormatsKHR(handle, surface, count, data);
            }));
    VORN_TRY_ASSIGN(
        info.presentModes,
        EnumerateAll<VkPresentModeKHR>("vkGetPhysicalDeviceSurfacePresentModesKHR",
                                       [&](uint32_t* count, VkPresentModeKHR* data) {
                                           return functions.GetPhysicalDeviceSurfacePresentModesKHR(
                                               handle, surface, count, data);
                                       }));
    return info;
}

}  // namespace vorn::native::vulkan
