// The instance extensions, device extensions and layers that the Vulkan backend knows.

#include "vorn/native/vulkan/vulkan_extensions.h"

#include <array>
#include <initializer_list>

namespace vorn::native::vulkan {
namespace {

using IE = InstanceExtension;
using DE = DeviceExtension;

// Ties each known extension and layer to its Vulkan name and, for extensions, to the version that
// made it core, and works out which extensions can be used. The tables serve lookups both ways: an
// enumerator indexes its row directly, and the Build functions make maps from name to enumerator.
// The AddPromoted functions complete a set with what a version includes, and the KeepUsable
// functions then drop entries whose dependencies are missing. Instance extensions come first,
// because the device pass reads the instance set.
constexpr std::array<InstanceExtensionRow, kInstanceExtensionCount> kInstanceExtensions = {{
    {IE::GetPhysicalDeviceProperties2, "VK_KHR_get_physical_device_properties2",
     kVulkanVersion_1_1},
    {IE::ExternalMemoryCapabilities, "VK_KHR_external_memory_capabilities", kVulkanVersion_1_1},
    {IE::ExternalSemaphoreCapabilities, "VK_KHR_external_semaphore_capabilities",
     kVulkanVersion_1_1},
    {IE::Surface, "VK_KHR_surface", kNeverPromoted},
    {IE::ImagePipeSurface, "VK_FUCHSIA_imagepipe_surface", kNeverPromoted},
    {IE::MetalSurface, "VK_EXT_metal_surface", kNeverPromoted},
    {IE::WaylandSurface, "VK_KHR_wayland_surface", kNeverPromoted},
    {IE::Win32Surface, "VK_KHR_win32_surface", kNeverPromoted},
    {IE::XcbSurface, "VK_KHR_xcb_surface", kNeverPromoted},
    {IE::XlibSurface, "VK_KHR_xlib_surface", kNeverPromoted},
    {IE::NativeWindowSurface, "VK_KHR_android_surface", kNeverPromoted},
    {IE::DebugUtils, "VK_EXT_debug_utils", kNeverPromoted},
    {IE::ValidationFeatures, "VK_EXT_validation_features", kNeverPromoted},
}};

// Row order matters twice: it must match the enumerators, and a dependency must come before
// whatever needs it, as ExternalMemoryFD does before ExternalMemoryDmaBuf. A new extension
// therefore needs an enumerator after its dependencies, a row at the same position and a case in
// KeepUsableDeviceExtensions. Three names also stand in the instance table;
// KeepUsableDeviceExtensions ties those entries to their instance counterparts.
constexpr std::array<DeviceExtensionRow, kDeviceExtensionCount> kDeviceExtensions = {{
    {DE::BindMemory2, "VK_KHR_bind_memory2", kVulkanVersion_1_1},
    {DE::Maintenance1, "VK_KHR_maintenance1", kVulkanVersion_1_1},
    {DE::Maintenance2, "VK_KHR_maintenance2", kVulkanVersion_1_1},
    {DE::Maintenance3, "VK_KHR_maintenance3", kVulkanVersion_1_1},
    {DE::StorageBufferStorageClass, "VK_KHR_storage_buffer_storage_class", kVulkanVersion_1_1},
    {DE::GetPhysicalDeviceProperties2, "VK_KHR_get_physical_device_properties2",
     kVulkanVersion_1_1},
    {DE::GetMemoryRequirements2, "VK_KHR_get_memory_requirements2", kVulkanVersion_1_1},
    {DE::DedicatedAllocation, "VK_KHR_dedicated_allocation", kVulkanVersion_1_1},
    {DE::ExternalMemoryCapabilities, "VK_KHR_external_memory_capabilities", kVulkanVersion_1_1},
    {DE::ExternalSemaphoreCapabilities, "VK_KHR_external_semaphore_capabilities",
     kVulkanVersion_1_1},
    {DE::ExternalMemory, "VK_KHR_external_memory", kVulkanVersion_1_1},
    {DE::ExternalSemaphore, "VK_KHR_external_semaphore", kVulkanVersion_1_1},
    {DE::Storage16Bit, "VK_KHR_16bit_storage", kVulkanVersion_1_1},
    {DE::SamplerYCbCrConversion, "VK_KHR_sampler_ycbcr_conversion", kVulkanVersion_1_1},
    {DE::DriverProperties, "VK_KHR_driver_properties", kVulkanVersion_1_2},
    {DE::ImageFormatList, "VK_KHR_image_format_list", kVulkanVersion_1_2},
    {DE::ShaderFloat16Int8, "VK_KHR_shader_float16_int8", kVulkanVersion_1_2},
    {DE::ShaderIntegerDotProduct, "VK_KHR_shader_integer_dot_product", kVulkanVersion_1_3},
    {DE::ZeroInitializeWorkgroupMemory, "VK_KHR_zero_initialize_workgroup_memory",
     kVulkanVersion_1_3},
    {DE::Maintenance4, "VK_KHR_maintenance4", kVulkanVersion_1_3},
    {DE::SubgroupSizeControl, "VK_EXT_subgroup_size_control", kVulkanVersion_1_3},
    {DE::DepthClipEnable, "VK_EXT_depth_clip_enable", kNeverPromoted},
    {DE::ImageDrmFormatModifier, "VK_EXT_image_drm_format_modifier", kNeverPromoted},
    {DE::Swapchain, "VK_KHR_swapchain", kNeverPromoted},
    {DE::QueueFamilyForeign, "VK_EXT_queue_family_foreign", kNeverPromoted},
    {DE::Robustness2, "VK_EXT_robustness2", kNeverPromoted},
    {DE::ShaderSubgroupUniformControlFlow, "VK_KHR_shader_subgroup_uniform_control_flow",
     kNeverPromoted},
    {DE::ExternalMemoryHardwareBuffer, "VK_ANDROID_external_memory_android_hardware_buffer",
     kNeverPromoted},
    {DE::ExternalMemoryFD, "VK_KHR_external_memory_fd", kNeverPromoted},
    {DE::ExternalMemoryDmaBuf, "VK_EXT_external_memory_dma_buf", kNeverPromoted},
    {DE::ExternalMemoryOtherPlatform, "VK_FUCHSIA_external_memory", kNeverPromoted},
    {DE::ExternalMemoryHost, "VK_EXT_external_memory_host", kNeverPromoted},
    {DE::ExternalSemaphoreFD, "VK_KHR_external_semaphore_fd", kNeverPromoted},
    {DE::ExternalSemaphoreOtherPlatform, "VK_FUCHSIA_external_semaphore", kNeverPromoted},
}};

// Layers carry no version, since they take no part in promotion to core.
constexpr std::array<InstanceLayerRow, kInstanceLayerCount> kInstanceLayers = {{
    {InstanceLayer::Validation, "VK_LAYER_KHRONOS_validation"},
    {InstanceLayer::VkTrace, "VK_LAYER_LUNARG_vktrace"},
    {InstanceLayer::RenderDocCapture, "VK_LAYER_RENDERDOC_Capture"},
    {InstanceLayer::ImagePipeSwapchain, "VK_LAYER_FUCHSIA_imagepipe_swapchain"},
}};

// True when row i holds the enumerator of value i. The row getters use the enumerator as an index
// and depend on this: with rows 3 and 4 swapped, asking for extension 3 would give the name of
// extension 4. Being constexpr, it can run in the assertions below.
template <typename Row, size_t kCount>
constexpr bool RowsAreInEnumeratorOrder(const std::array<Row, kCount>& rows) {
    for (size_t index = 0; index < kCount; ++index) {
        if (static_cast<size_t>(rows[index].index) != index) {
            return false;
        }
    }
    return true;
}
// A misplaced row stops the build here instead of giving a wrong name at run time.
static_assert(RowsAreInEnumeratorOrder(kInstanceExtensions));
static_assert(RowsAreInEnumeratorOrder(kDeviceExtensions));
static_assert(RowsAreInEnumeratorOrder(kInstanceLayers));

// `Enum` appears only in the return type, so callers have to name it. Should two rows share a
// name, emplace keeps the first.
template <typename Enum, typename Rows>
std::unordered_map<std::string, Enum> BuildIndex(const Rows& rows) {
    std::unordered_map<std::string, Enum> index;
    for (const auto& row : rows) {
        index.emplace(row.name, row.index);
    }
    return index;
}

// Only adds to the set; what was there stays. The comparison is inclusive: for version 1.2, rows
// promoted in 1.1 and 1.2 are added and those of 1.3 are not.
template <typename Set, typename Rows>
void AddPromoted(Set* extensions, const Rows& rows, uint32_t version) {
    for (const auto& row : rows) {
        if (row.promotedIn <= version) {
            extensions->Set(row.index);
        }
    }
}

}  // namespace

// The index is not range-checked, so the argument must be an enumerator that has a row; EnumCount
// is not one. The reference points into a constant table and stays valid for the whole run.
const InstanceExtensionRow& GetInstanceExtensionRow(InstanceExtension extension) {
    return kInstanceExtensions[static_cast<size_t>(extension)];
}

const DeviceExtensionRow& GetDeviceExtensionRow(DeviceExtension extension) {
    return kDeviceExtensions[static_cast<size_t>(extension)];
}

const InstanceLayerRow& GetInstanceLayerRow(InstanceLayer layer) {
    return kInstanceLayers[static_cast<size_t>(layer)];
}

// Builds a new map on every call, so a caller with many names to look up should keep the result.
std::unordered_map<std::string, InstanceExtension> BuildInstanceExtensionIndex() {
    return BuildIndex<InstanceExtension>(kInstanceExtensions);
}

std::unordered_map<std::string, DeviceExtension> BuildDeviceExtensionIndex() {
    return BuildIndex<DeviceExtension>(kDeviceExtensions);
}

std::unordered_map<std::string, InstanceLayer> BuildInstanceLayerIndex() {
    return BuildIndex<InstanceLayer>(kInstanceLayers);
}

// Call this before KeepUsableInstanceExtensions: that pass looks only at the set it is given, so a
// core extension left out of it would count as a missing dependency.
void AddPromotedInstanceExtensions(InstanceExtensionSet* extensions, uint32_t version) {
    AddPromoted(extensions, kInstanceExtensions, version);
}

void AddPromotedDeviceExtensions(DeviceExtensionSet* extensions, uint32_t version) {
    AddPromoted(extensions, kDeviceExtensions, version);
}

// The result is a subset of `advertised`, which is left unchanged. Without Surface, for example,
// every window-system surface is dropped, even if the driver lists it.
InstanceExtensionSet KeepUsableInstanceExtensions(const InstanceExtensionSet& advertised) {
    InstanceExtensionSet usable;
    // Dependencies always have lower indices, so one pass in index order sees them decided.
    for (size_t index = 0; index < kInstanceExtensionCount; ++index) {
        IE extension = static_cast<IE>(index);
        if (!advertised.Has(extension)) {
            continue;
        }
        bool has_dependencies = true;
        // There is no default, so a compiler that warns about unhandled enumerators points at an
        // extension without a rule. Without a case it would pass as having no dependencies,
        // because the flag starts as true.
        switch (extension) {
            case IE::GetPhysicalDeviceProperties2:
            case IE::Surface:
            case IE::DebugUtils:
            case IE::ValidationFeatures:
                break;
            case IE::ExternalMemoryCapabilities:
            case IE::ExternalSemaphoreCapabilities:
                // Asks `usable` rather than `advertised`, so that a dependency that was itself
                // dropped counts as missing.
                has_dependencies = usable.Has(IE::GetPhysicalDeviceProperties2);
                break;
            case IE::ImagePipeSurface:
            case IE::MetalSurface:
            case IE::WaylandSurface:
            case IE::Win32Surface:
            case IE::XcbSurface:
            case IE::XlibSurface:
            case IE::NativeWindowSurface:
                has_dependencies = usable.Has(IE::Surface);
                break;
            // Marks the end of the enumeration and is no extension; the case keeps the switch
            // complete.
            case IE::EnumCount:
                has_dependencies = false;
                break;
        }
        usable.Set(extension, has_dependencies);
    }
    return usable;
}

// `instance_extensions` should already have been through KeepUsableInstanceExtensions, as its
// entries are taken here without checking their own dependencies.
DeviceExtensionSet KeepUsableDeviceExtensions(const DeviceExtensionSet& advertised,
                                              const InstanceExtensionSet& instance_extensions) {
    DeviceExtensionSet usable;
    // Captures `usable` by reference so that each call sees what the loop has decided so far; a
    // copy made here would stay empty.
    auto all_usable = [&usable](std::initializer_list<DE> dependencies) {
        for (DE dependency : dependencies) {
            if (!usable.Has(dependency)) {
                return false;
            }
        }
        return true;
    };
    // Index order lets a missing dependency carry down a chain: ExternalMemoryDmaBuf needs
    // ExternalMemoryFD, which needs ExternalMemory, which needs ExternalMemoryCapabilities. If the
    // last is dropped, the other three go as well.
    for (size_t index = 0; index < kDeviceExtensionCount; ++index) {
        DE extension = static_cast<DE>(index);
        if (!advertised.Has(extension)) {
            continue;
        }
        bool has_dependencies = true;
        switch (extension) {
            case DE::BindMemory2:
            case DE::Maintenance1:
            case DE::Maintenance2:
            case DE::StorageBufferStorageClass:
            case DE::GetMemoryRequirements2:
            case DE::ImageFormatList:
                break;
            // Maintenance3 has a lower index than the device entry GetPhysicalDeviceProperties2,
            // which is still undecided at that point, so it asks for the instance extension. Later
            // cases can ask for the device entry, which is admitted on the same condition.
            case DE::Maintenance3:
            case DE::GetPhysicalDeviceProperties2:
                has_dependencies = instance_extensions.Has(IE::GetPhysicalDeviceProperties2);
                break;
            case DE::DedicatedAllocation:
                has_dependencies = all_usable({DE::GetMemoryRequirements2});
                break;
            // Needs support on both levels: the instance extension of the same name and the device
            // entry for the properties query.
            case DE::ExternalMemoryCapabilities:
                has_dependencies = instance_extensions.Has(IE::ExternalMemoryCapabilities) &&
                                   all_usable({DE::GetPhysicalDeviceProperties2});
                break;
            case DE::ExternalSemaphoreCapabilities:
                has_dependencies = instance_extensions.Has(IE::ExternalSemaphoreCapabilities) &&
                                   all_usable({DE::GetPhysicalDeviceProperties2});
                break;
            case DE::ExternalMemory:
                has_dependencies = all_usable({DE::ExternalMemoryCapabilities});
                break;
            case DE::ExternalSemaphore:
                has_dependencies = all_usable({DE::ExternalSemaphoreCapabilities});
                break;
            case DE::Storage16Bit:
                has_dependencies =
                    all_usable({DE::StorageBufferStorageClass, DE::GetPhysicalDeviceProperties2});
                break;
            case DE::SamplerYCbCrConversion:
                has_dependencies =
                    all_usable({DE::BindMemory2, DE::Maintenance1, DE::GetPhysicalDeviceProperties2,
                                DE::GetMemoryRequirements2});
                break;
            case DE::DriverProperties:
            case DE::ShaderFloat16Int8:
            case DE::ShaderIntegerDotProduct:
            case DE::ZeroInitializeWorkgroupMemory:
            case DE::Maintenance4:
            case DE::SubgroupSizeControl:
            case DE::DepthClipEnable:
            case DE::Robustness2:
            case DE::ShaderSubgroupUniformControlFlow:
                has_dependencies = all_usable({DE::GetPhysicalDeviceProperties2});
                break;
            // SamplerYCbCrConversion can't be usable without BindMemory2 and
            // GetPhysicalDeviceProperties2, so of the other three only ImageFormatList adds a
            // condition.
            case DE::ImageDrmFormatModifier:
                has_dependencies = all_usable({DE::BindMemory2, DE::GetPhysicalDeviceProperties2,
                                               DE::SamplerYCbCrConversion, DE::ImageFormatList});
                break;
            // Surface exists only as an instance extension, so there is no device entry to ask
            // for.
            case DE::Swapchain:
                has_dependencies = instance_extensions.Has(IE::Surface);
                break;
            case DE::QueueFamilyForeign:
            case DE::ExternalMemoryFD:
            case DE::ExternalMemoryOtherPlatform:
            case DE::ExternalMemoryHost:
                has_dependencies = all_usable({DE::ExternalMemory});
                break;
            // QueueFamilyForeign has a lower index and is already decided here; it in turn depends
            // on ExternalMemory.
            case DE::ExternalMemoryHardwareBuffer:
                has_dependencies = all_usable({DE::DedicatedAllocation, DE::ExternalMemory,
                                               DE::SamplerYCbCrConversion, DE::QueueFamilyForeign});
                break;
            case DE::ExternalMemoryDmaBuf:
                has_dependencies = all_usable({DE::ExternalMemoryFD});
                break;
            case DE::ExternalSemaphoreFD:
            case DE::ExternalSemaphoreOtherPlatform:
                has_dependencies = all_usable({DE::ExternalSemaphore});
                break;
            case DE::EnumCount:
                has_dependencies = false;
                break;
        }
        // Advertised extensions with a missing dependency are written as false, the same state as
        // those skipped above.
        usable.Set(extension, has_dependencies);
    }
    return usable;
}

}  // namespace vorn::native::vulkan
