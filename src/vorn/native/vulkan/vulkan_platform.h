// The Vulkan headers as the backend includes them: declarations only, and the Xlib surface.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_PLATFORM_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_PLATFORM_H_

// The backend links no Vulkan library: every entry point is loaded at run time into a table, so
// the headers must not declare the prototypes.
#if !defined(VK_NO_PROTOTYPES)
#define VK_NO_PROTOTYPES
#endif

#include <vulkan/vulkan_core.h>

// The Xlib surface structures name three Xlib types. Declaring them here, as Xlib does, keeps
// Xlib's own header, whose macros (None, Bool, Status, Success, ...) clash with ordinary names,
// out of every file of the backend.
typedef struct _XDisplay Display;
typedef unsigned long Window;    // NOLINT(runtime/int): Xlib's XID
typedef unsigned long VisualID;  // NOLINT(runtime/int): Xlib's VisualID

#include <vulkan/vulkan_xlib.h>

#include "vorn/common/result.h"

// Vulkan handles point to structures that are never defined: results hold them as values.
#define VORN_VK_OPAQUE_HANDLE(HANDLE) \
    template <>                       \
    inline constexpr bool vorn::detail::kIsOpaqueHandle<HANDLE> = true;
VORN_VK_OPAQUE_HANDLE(VkInstance)
VORN_VK_OPAQUE_HANDLE(VkPhysicalDevice)
VORN_VK_OPAQUE_HANDLE(VkDevice)
VORN_VK_OPAQUE_HANDLE(VkQueue)
VORN_VK_OPAQUE_HANDLE(VkCommandBuffer)
VORN_VK_OPAQUE_HANDLE(VkBuffer)
VORN_VK_OPAQUE_HANDLE(VkBufferView)
VORN_VK_OPAQUE_HANDLE(VkCommandPool)
VORN_VK_OPAQUE_HANDLE(VkDescriptorPool)
VORN_VK_OPAQUE_HANDLE(VkDescriptorSet)
VORN_VK_OPAQUE_HANDLE(VkDescriptorSetLayout)
VORN_VK_OPAQUE_HANDLE(VkDeviceMemory)
VORN_VK_OPAQUE_HANDLE(VkEvent)
VORN_VK_OPAQUE_HANDLE(VkFence)
VORN_VK_OPAQUE_HANDLE(VkFramebuffer)
VORN_VK_OPAQUE_HANDLE(VkImage)
VORN_VK_OPAQUE_HANDLE(VkImageView)
VORN_VK_OPAQUE_HANDLE(VkPipeline)
VORN_VK_OPAQUE_HANDLE(VkPipelineCache)
VORN_VK_OPAQUE_HANDLE(VkPipelineLayout)
VORN_VK_OPAQUE_HANDLE(VkQueryPool)
VORN_VK_OPAQUE_HANDLE(VkRenderPass)
VORN_VK_OPAQUE_HANDLE(VkSampler)
VORN_VK_OPAQUE_HANDLE(VkSemaphore)
VORN_VK_OPAQUE_HANDLE(VkShaderModule)
VORN_VK_OPAQUE_HANDLE(VkSurfaceKHR)
VORN_VK_OPAQUE_HANDLE(VkSwapchainKHR)
VORN_VK_OPAQUE_HANDLE(VkDebugUtilsMessengerEXT)
#undef VORN_VK_OPAQUE_HANDLE

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_PLATFORM_H_
