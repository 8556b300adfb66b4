// VulkanFunctions: the table of Vulkan entry points, loaded from the Vulkan loader at run time.

#include "vorn/native/vulkan/vulkan_functions.h"

#include "vorn/common/dynamic_lib.h"
#include "vorn/native/vulkan/vulkan_info.h"

namespace vorn::native::vulkan {

// Each lookup names the entry point it asked for, so that a missing "KHR" alias is reported
// under its own name.
// The macros expand to blocks, so that a family list expands to a sequence of statements.
#define VORN_VK_GET_INSTANCE_PROC_NAMED(member, name)                                          \
    {                                                                                          \
        member = reinterpret_cast<decltype(member)>(GetInstanceProcAddr(instance, "vk" name)); \
        if (member == nullptr) {                                                               \
            return VORN_INTERNAL_ERROR("Couldn't get proc vk%s", name);                        \
        }                                                                                      \
    }
// Stores the entry point in the member of the same name: CreateInstance receives
// "vkCreateInstance". The expansion reads a variable called `instance` and returns from the
// function around it, so it fits only where such a variable is in scope and an error can be
// returned.
#define VORN_VK_GET_INSTANCE_PROC(name) VORN_VK_GET_INSTANCE_PROC_NAMED(name, #name)
// Fills the unsuffixed member from the suffixed name: GetPhysicalDeviceFeatures2 receives
// "vkGetPhysicalDeviceFeatures2KHR", so callers use one member whichever name was found.
#define VORN_VK_GET_INSTANCE_PROC_KHR(name) VORN_VK_GET_INSTANCE_PROC_NAMED(name, #name "KHR")
// GetDeviceProcAddr is itself loaded by LoadInstanceProcs, which must therefore have run first.
// The expansion needs a variable called `device` in scope.
#define VORN_VK_GET_DEVICE_PROC(name)                                                   \
    {                                                                                   \
        name = reinterpret_cast<decltype(name)>(GetDeviceProcAddr(device, "vk" #name)); \
        if (name == nullptr) {                                                          \
            return VORN_INTERNAL_ERROR("Couldn't get proc vk%s", #name);                \
        }                                                                               \
    }

MaybeError VulkanFunctions::LoadGlobalProcs(const DynamicLib& library) {
    GetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(library.GetProc("vkGetInstanceProcAddr"));
    if (GetInstanceProcAddr == nullptr) {
        return VORN_INTERNAL_ERROR("Couldn't get vkGetInstanceProcAddr");
    }
    // The macro refers to `instance` by name, and Vulkan looks up global commands with a null
    // handle, since no instance exists yet.
    VkInstance instance = VK_NULL_HANDLE;
    VORN_VK_GLOBAL_PROCS(VORN_VK_GET_INSTANCE_PROC);
    // A Vulkan 1.0 loader has no version query.
    EnumerateInstanceVersion = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
        GetInstanceProcAddr(instance, "vkEnumerateInstanceVersion"));
    return {};
}

// Needs GetInstanceProcAddr from LoadGlobalProcs. The first missing entry point ends the load with
// an error, and the members filled before it keep their values, so a failed load leaves the table
// partly filled.
MaybeError VulkanFunctions::LoadInstanceProcs(VkInstance instance,
                                              const VulkanGlobalInfo& global_info) {
    VORN_VK_INSTANCE_CORE_PROCS(VORN_VK_GET_INSTANCE_PROC);

    if (global_info.HasExtension(InstanceExtension::DebugUtils)) {
        VORN_VK_DEBUG_UTILS_PROCS(VORN_VK_GET_INSTANCE_PROC);
    }

    // The comparison is on packed versions: 1.1 with any patch number is at least 0x401000 and
    // takes the core names, while 1.0 starts at 0x400000 and takes the "KHR" names if the matching
    // extension is enabled. With neither, the members stay null and no error is returned.
    bool is_1_1 = global_info.apiVersion >= kVulkanVersion_1_1;
    if (is_1_1) {
        VORN_VK_GET_INSTANCE_PROC(GetPhysicalDeviceExternalBufferProperties);
    } else if (global_info.HasExtension(InstanceExtension::ExternalMemoryCapabilities)) {
        VORN_VK_GET_INSTANCE_PROC_KHR(GetPhysicalDeviceExternalBufferProperties);
    }
    // Decided apart from the buffer query, because below 1.1 a different extension provides it.
    if (is_1_1) {
        VORN_VK_GET_INSTANCE_PROC(GetPhysicalDeviceExternalSemaphoreProperties);
    } else if (global_info.HasExtension(InstanceExtension::ExternalSemaphoreCapabilities)) {
        VORN_VK_GET_INSTANCE_PROC_KHR(GetPhysicalDeviceExternalSemaphoreProperties);
    }
    if (is_1_1) {
        VORN_VK_PROPERTIES2_PROCS(VORN_VK_GET_INSTANCE_PROC);
    } else if (global_info.HasExtension(InstanceExtension::GetPhysicalDeviceProperties2)) {
        VORN_VK_PROPERTIES2_PROCS(VORN_VK_GET_INSTANCE_PROC_KHR);
    }

    if (global_info.HasExtension(InstanceExtension::Surface)) {
        VORN_VK_SURFACE_PROCS(VORN_VK_GET_INSTANCE_PROC);
    }
    if (global_info.HasExtension(InstanceExtension::XlibSurface)) {
        VORN_VK_XLIB_SURFACE_PROCS(VORN_VK_GET_INSTANCE_PROC);
    }
    return {};
}

// Device-level pointers are obtained for this one device, so they must not be used with another.
// On an error the earlier members stay set, as in LoadInstanceProcs.
MaybeError VulkanFunctions::LoadDeviceProcs(VkDevice device,
                                            const VulkanDeviceSelection& selection) {
    VORN_VK_DEVICE_CORE_PROCS(VORN_VK_GET_DEVICE_PROC);
    if (selection.HasExtension(DeviceExtension::ExternalMemoryFD)) {
        VORN_VK_EXTERNAL_MEMORY_FD_PROCS(VORN_VK_GET_DEVICE_PROC);
    }
    if (selection.HasExtension(DeviceExtension::ExternalMemoryHost)) {
        VORN_VK_EXTERNAL_MEMORY_HOST_PROCS(VORN_VK_GET_DEVICE_PROC);
    }
    if (selection.HasExtension(DeviceExtension::ExternalSemaphoreFD)) {
        VORN_VK_EXTERNAL_SEMAPHORE_FD_PROCS(VORN_VK_GET_DEVICE_PROC);
    }
    if (selection.HasExtension(DeviceExtension::Swapchain)) {
        VORN_VK_SWAPCHAIN_PROCS(VORN_VK_GET_DEVICE_PROC);
    }
    if (selection.HasExtension(DeviceExtension::GetMemoryRequirements2)) {
        VORN_VK_MEMORY_REQUIREMENTS2_PROCS(VORN_VK_GET_DEVICE_PROC);
    }
    // Enabled extensions without a branch above load nothing here and cause no error.
    return {};
}

#undef VORN_VK_GET_INSTANCE_PROC_NAMED
#undef VORN_VK_GET_INSTANCE_PROC
#undef VORN_VK_GET_INSTANCE_PROC_KHR
#undef VORN_VK_GET_DEVICE_PROC

}  // namespace vorn::native::vulkan
