// VulkanFunctions: the table of Vulkan entry points, loaded from the Vulkan loader at run time.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_FUNCTIONS_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_FUNCTIONS_H_

#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn {
// Declared in the outer namespace and used here by reference only, so the header does not need the
// full type; vulkan_functions.cc includes it to call GetProc.
class DynamicLib;
}  // namespace vorn

namespace vorn::native::vulkan {

// LoadDeviceProcs asks it which device extensions are enabled, and each optional device family is
// loaded on that answer.
struct VulkanDeviceSelection;
// LoadInstanceProcs reads its enabled instance extensions and its apiVersion. Both must be settled
// before the call, because they decide which families are loaded and under which names.
struct VulkanGlobalInfo;

// The entry points by family, each X(name) naming `vk` + name. Every list is loaded in its
// order; a family is loaded whole or not at all.
// clang-format off
#define VORN_VK_GLOBAL_PROCS(X)             \
    X(CreateInstance)                       \
    X(EnumerateInstanceExtensionProperties) \
    X(EnumerateInstanceLayerProperties)

// Looked up for any instance, whatever its extensions, so one missing name fails
// LoadInstanceProcs. DestroyDevice and GetDeviceProcAddr belong here and not in the device list:
// the second is what LoadDeviceProcs looks everything up with, and the first is already loaded if
// that call fails, so the new device can still be destroyed.
#define VORN_VK_INSTANCE_CORE_PROCS(X)              \
    X(DestroyInstance)                              \
    X(CreateDevice)                                 \
    X(DestroyDevice)                                \
    X(EnumerateDeviceExtensionProperties)           \
    X(EnumerateDeviceLayerProperties)               \
    X(EnumeratePhysicalDevices)                     \
    X(GetDeviceProcAddr)                            \
    X(GetPhysicalDeviceFeatures)                    \
    X(GetPhysicalDeviceFormatProperties)            \
    X(GetPhysicalDeviceImageFormatProperties)       \
    X(GetPhysicalDeviceMemoryProperties)            \
    X(GetPhysicalDeviceProperties)                  \
    X(GetPhysicalDeviceQueueFamilyProperties)       \
    X(GetPhysicalDeviceSparseImageFormatProperties)

// The EXT suffix is part of the member names, since these commands exist under no other name. The
// Cmd and Queue entries act on objects of a device, yet the family is loaded through the instance
// because VK_EXT_debug_utils is an instance extension; a device's table has them from the copy.
#define VORN_VK_DEBUG_UTILS_PROCS(X) \
    X(CmdBeginDebugUtilsLabelEXT)    \
    X(CmdEndDebugUtilsLabelEXT)      \
    X(CmdInsertDebugUtilsLabelEXT)   \
    X(CreateDebugUtilsMessengerEXT)  \
    X(DestroyDebugUtilsMessengerEXT) \
    X(QueueBeginDebugUtilsLabelEXT)  \
    X(QueueEndDebugUtilsLabelEXT)    \
    X(QueueInsertDebugUtilsLabelEXT) \
    X(SetDebugUtilsObjectNameEXT)    \
    X(SetDebugUtilsObjectTagEXT)     \
    X(SubmitDebugUtilsMessageEXT)

// Creating a surface depends on the window system, so it is left to a family of its own, such as
// the Xlib one below, while destroying and querying work for a surface of any kind. The queries
// take a physical device and can run before a device is created.
#define VORN_VK_SURFACE_PROCS(X)               \
    X(DestroySurfaceKHR)                       \
    X(GetPhysicalDeviceSurfaceSupportKHR)      \
    X(GetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(GetPhysicalDeviceSurfaceFormatsKHR)      \
    X(GetPhysicalDeviceSurfacePresentModesKHR)

// The queries of Vulkan 1.1, or of VK_KHR_get_physical_device_properties2 under a "KHR" name.
#define VORN_VK_PROPERTIES2_PROCS(X)                 \
    X(GetPhysicalDeviceFeatures2)                    \
    X(GetPhysicalDeviceProperties2)                  \
    X(GetPhysicalDeviceFormatProperties2)            \
    X(GetPhysicalDeviceImageFormatProperties2)       \
    X(GetPhysicalDeviceQueueFamilyProperties2)       \
    X(GetPhysicalDeviceMemoryProperties2)            \
    X(GetPhysicalDeviceSparseImageFormatProperties2)

// The surface of this platform's windows.
#define VORN_VK_XLIB_SURFACE_PROCS(X)              \
    X(CreateXlibSurfaceKHR)                        \
    X(GetPhysicalDeviceXlibPresentationSupportKHR)

// Looked up for any device without a check of version or extensions, so the list must hold Vulkan
// 1.0 commands only. A later command added here would make LoadDeviceProcs fail on a device that
// lacks it; such commands go into a family with a condition, as GetBufferMemoryRequirements2 does.
// DestroyDevice is absent because the instance list has it.
#define VORN_VK_DEVICE_CORE_PROCS(X)    \
    X(AllocateCommandBuffers)           \
    X(AllocateDescriptorSets)           \
    X(AllocateMemory)                   \
    X(BeginCommandBuffer)               \
    X(BindBufferMemory)                 \
    X(BindImageMemory)                  \
    X(CmdBeginQuery)                    \
    X(CmdBeginRenderPass)               \
    X(CmdBindDescriptorSets)            \
    X(CmdBindIndexBuffer)               \
    X(CmdBindPipeline)                  \
    X(CmdBindVertexBuffers)             \
    X(CmdBlitImage)                     \
    X(CmdClearAttachments)              \
    X(CmdClearColorImage)               \
    X(CmdClearDepthStencilImage)        \
    X(CmdCopyBuffer)                    \
    X(CmdCopyBufferToImage)             \
    X(CmdCopyImage)                     \
    X(CmdCopyImageToBuffer)             \
    X(CmdCopyQueryPoolResults)          \
    X(CmdDispatch)                      \
    X(CmdDispatchIndirect)              \
    X(CmdDraw)                          \
    X(CmdDrawIndexed)                   \
    X(CmdDrawIndexedIndirect)           \
    X(CmdDrawIndirect)                  \
    X(CmdEndQuery)                      \
    X(CmdEndRenderPass)                 \
    X(CmdExecuteCommands)               \
    X(CmdFillBuffer)                    \
    X(CmdNextSubpass)                   \
    X(CmdPipelineBarrier)               \
    X(CmdPushConstants)                 \
    X(CmdResetEvent)                    \
    X(CmdResetQueryPool)                \
    X(CmdResolveImage)                  \
    X(CmdSetBlendConstants)             \
    X(CmdSetDepthBias)                  \
    X(CmdSetDepthBounds)                \
    X(CmdSetEvent)                      \
    X(CmdSetLineWidth)                  \
    X(CmdSetScissor)                    \
    X(CmdSetStencilCompareMask)         \
    X(CmdSetStencilReference)           \
    X(CmdSetStencilWriteMask)           \
    X(CmdSetViewport)                   \
    X(CmdUpdateBuffer)                  \
    X(CmdWaitEvents)                    \
    X(CmdWriteTimestamp)                \
    X(CreateBuffer)                     \
    X(CreateBufferView)                 \
    X(CreateCommandPool)                \
    X(CreateComputePipelines)           \
    X(CreateDescriptorPool)             \
    X(CreateDescriptorSetLayout)        \
    X(CreateEvent)                      \
    X(CreateFence)                      \
    X(CreateFramebuffer)                \
    X(CreateGraphicsPipelines)          \
    X(CreateImage)                      \
    X(CreateImageView)                  \
    X(CreatePipelineCache)              \
    X(CreatePipelineLayout)             \
    X(CreateQueryPool)                  \
    X(CreateRenderPass)                 \
    X(CreateSampler)                    \
    X(CreateSemaphore)                  \
    X(CreateShaderModule)               \
    X(DestroyBuffer)                    \
    X(DestroyBufferView)                \
    X(DestroyCommandPool)               \
    X(DestroyDescriptorPool)            \
    X(DestroyDescriptorSetLayout)       \
    X(DestroyEvent)                     \
    X(DestroyFence)                     \
    X(DestroyFramebuffer)               \
    X(DestroyImage)                     \
    X(DestroyImageView)                 \
    X(DestroyPipeline)                  \
    X(DestroyPipelineCache)             \
    X(DestroyPipelineLayout)            \
    X(DestroyQueryPool)                 \
    X(DestroyRenderPass)                \
    X(DestroySampler)                   \
    X(DestroySemaphore)                 \
    X(DestroyShaderModule)              \
    X(DeviceWaitIdle)                   \
    X(EndCommandBuffer)                 \
    X(FlushMappedMemoryRanges)          \
    X(FreeCommandBuffers)               \
    X(FreeDescriptorSets)               \
    X(FreeMemory)                       \
    X(GetBufferMemoryRequirements)      \
    X(GetDeviceMemoryCommitment)        \
    X(GetDeviceQueue)                   \
    X(GetEventStatus)                   \
    X(GetFenceStatus)                   \
    X(GetImageMemoryRequirements)       \
    X(GetImageSparseMemoryRequirements) \
    X(GetImageSubresourceLayout)        \
    X(GetPipelineCacheData)             \
    X(GetQueryPoolResults)              \
    X(GetRenderAreaGranularity)         \
    X(InvalidateMappedMemoryRanges)     \
    X(MapMemory)                        \
    X(MergePipelineCaches)              \
    X(QueueBindSparse)                  \
    X(QueueSubmit)                      \
    X(QueueWaitIdle)                    \
    X(ResetCommandBuffer)               \
    X(ResetCommandPool)                 \
    X(ResetDescriptorPool)              \
    X(ResetEvent)                       \
    X(ResetFences)                      \
    X(SetEvent)                         \
    X(UnmapMemory)                      \
    X(UpdateDescriptorSets)             \
    X(WaitForFences)

// GetMemoryFdKHR exports memory as a file descriptor. There is no import command to load, because
// Vulkan imports memory through a structure chained to the AllocateMemory call;
// GetMemoryFdPropertiesKHR tells which memory types such an import may use.
#define VORN_VK_EXTERNAL_MEMORY_FD_PROCS(X) \
    X(GetMemoryFdKHR)                       \
    X(GetMemoryFdPropertiesKHR)

// Tells which memory types a host pointer can be imported as. The import itself again goes through
// AllocateMemory.
#define VORN_VK_EXTERNAL_MEMORY_HOST_PROCS(X) \
    X(GetMemoryHostPointerPropertiesEXT)

// Unlike memory, a semaphore payload is imported into an existing semaphore, hence the import
// command. A successful import passes ownership of the file descriptor to the Vulkan
// implementation, so the caller must not close it afterwards; a descriptor obtained from
// GetSemaphoreFdKHR belongs to the caller.
#define VORN_VK_EXTERNAL_SEMAPHORE_FD_PROCS(X) \
    X(ImportSemaphoreFdKHR)                    \
    X(GetSemaphoreFdKHR)

// Always under the core names: no "KHR" name is tried for this family.
#define VORN_VK_MEMORY_REQUIREMENTS2_PROCS(X) \
    X(GetBufferMemoryRequirements2)           \
    X(GetImageMemoryRequirements2)            \
    X(GetImageSparseMemoryRequirements2)

// A swapchain is created for a surface, so this device family is of use only with an instance that
// has the surface family; vulkan_extensions_test.cc checks that the Swapchain extension is dropped
// without it.
#define VORN_VK_SWAPCHAIN_PROCS(X) \
    X(CreateSwapchainKHR)          \
    X(DestroySwapchainKHR)         \
    X(GetSwapchainImagesKHR)       \
    X(AcquireNextImageKHR)         \
    X(QueuePresentKHR)
// clang-format on

/// Every Vulkan call of the backend goes through one of these tables: the instance record's,
/// with the global and instance-level entry points, or a device's copy of it with the device's
/// entry points added. A member is null until its entry point is loaded; callers check the
/// enabled extensions and the version before calling an optional one.
struct VulkanFunctions {
    /// Looks up "vkGetInstanceProcAddr" in the loader, then the global entry points through it;
    /// "vkEnumerateInstanceVersion" may be missing (a Vulkan 1.0 loader).
    MaybeError LoadGlobalProcs(const DynamicLib& library);
    /// The instance's entry points, as the enabled extensions and the reported version allow.
    MaybeError LoadInstanceProcs(VkInstance instance, const VulkanGlobalInfo& global_info);
    /// The device's entry points, as its enabled extensions allow.
    MaybeError LoadDeviceProcs(VkDevice device, const VulkanDeviceSelection& selection);

// DestroyImage expands to a member DestroyImage of type PFN_vkDestroyImage, set to null. Declaring
// and loading share the family lists, so a name added to a list gets its member and its lookup
// together, and a misspelt one does not compile for want of the type. The semicolon is in the
// macro because the lists have no separators.
#define VORN_VK_DECLARE_PROC(name) PFN_vk##name name = nullptr;
    // The root of the table: it comes from the library itself and the other entry points are found
    // through it, directly or by way of GetDeviceProcAddr. LoadInstanceProcs uses it again, so it
    // has to stay set after the global load.
    PFN_vkGetInstanceProcAddr GetInstanceProcAddr = nullptr;
    // Callable before an instance exists. EnumerateInstanceVersion stays out of this list because
    // a null result for a listed name is an error, while that one may be null.
    VORN_VK_GLOBAL_PROCS(VORN_VK_DECLARE_PROC)
    PFN_vkEnumerateInstanceVersion EnumerateInstanceVersion = nullptr;
    // The optional families are declared whether or not their extensions are enabled, so a null
    // member is the sign of one that was not loaded. The members are plain pointers, and copying
    // the table for a device carries over what the instance load found.
    VORN_VK_INSTANCE_CORE_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_DEBUG_UTILS_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_SURFACE_PROCS(VORN_VK_DECLARE_PROC)
    PFN_vkGetPhysicalDeviceExternalBufferProperties GetPhysicalDeviceExternalBufferProperties =
        nullptr;
    // This query and the buffer one above belong to no list: on Vulkan 1.0 each depends on an
    // extension of its own, so either may be null while the other is set.
    PFN_vkGetPhysicalDeviceExternalSemaphoreProperties
        GetPhysicalDeviceExternalSemaphoreProperties = nullptr;
    // One member serves both the core and the "KHR" name, which is possible because Vulkan defines
    // the suffixed function types and structures as aliases of the core ones.
    VORN_VK_PROPERTIES2_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_XLIB_SURFACE_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_DEVICE_CORE_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_EXTERNAL_MEMORY_FD_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_EXTERNAL_MEMORY_HOST_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_EXTERNAL_SEMAPHORE_FD_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_MEMORY_REQUIREMENTS2_PROCS(VORN_VK_DECLARE_PROC)
    VORN_VK_SWAPCHAIN_PROCS(VORN_VK_DECLARE_PROC)
#undef VORN_VK_DECLARE_PROC
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_FUNCTIONS_H_
