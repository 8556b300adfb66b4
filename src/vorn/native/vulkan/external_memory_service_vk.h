// ExternalMemoryService: importing device memory from outside the device, per handle type.

#ifndef SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// Importing device memory from outside the device. The handle types are platform-specific; this
// platform has no implementation for any of them, so every query answers unsupported and every
// import fails with an internal error. Callers ask `CheckSupport` or `SupportsImportMemory`
// first.

namespace vorn::native::vulkan {

struct VulkanDeviceInfo;

/// A memory handle from outside the device: a file descriptor on this platform.
using ExternalMemoryHandle = int;

struct MemoryImportParams {
    VkDeviceSize allocationSize = 0;
    uint32_t memoryTypeIndex = 0;
    bool dedicatedAllocation = false;
};

class ExternalMemoryService {
  public:
    ExternalMemoryService();
    ~ExternalMemoryService();

    /// Whether the device can import any kind of external memory.
    static bool CheckSupport(const VulkanDeviceInfo& device_info);

    bool SupportsImportMemory(ExternalImageType type,
                              VkFormat format,
                              VkImageType image_type,
                              VkImageTiling tiling,
                              VkImageUsageFlags usage,
                              VkImageCreateFlags flags);
    bool SupportsCreateImage(const ExternalImageDescriptor* descriptor,
                             VkFormat format,
                             VkImageUsageFlags usage,
                             bool* supports_disjoint);
    ResultOrError<MemoryImportParams> GetMemoryImportParams(
        const ExternalImageDescriptor* descriptor,
        VkImage image);
    uint32_t GetQueueFamilyIndex(ExternalImageType type);
    ResultOrError<VkDeviceMemory> ImportMemory(ExternalImageType type,
                                               ExternalMemoryHandle handle,
                                               const MemoryImportParams& params,
                                               VkImage image);
    ResultOrError<VkImage> CreateImage(const ExternalImageDescriptor* descriptor,
                                       const VkImageCreateInfo& base_create_info);
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_
