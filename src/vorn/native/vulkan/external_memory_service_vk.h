// ExternalMemoryService: importing device memory from outside the device, per handle type.

#ifndef SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vorn/native/error.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// Importing device memory from outside the device. Each external image type has its own
// implementation of the operations; the service forwards every request to the one of the
// request's type. This platform has an implementation for no type: `CheckSupport` answers
// false, every query answers unsupported and every import fails with an internal error.
// Callers ask `CheckSupport` or `SupportsImportMemory` first.

namespace vorn::native::vulkan {

struct VulkanDeviceInfo;

/// A memory handle from outside the device: a file descriptor on this platform.
using ExternalMemoryHandle = int;

struct MemoryImportParams {
    VkDeviceSize allocationSize = 0;
    uint32_t memoryTypeIndex = 0;
    bool dedicatedAllocation = false;
};

/// The operations for one external image type.
class ExternalMemoryServiceImplementation {
  public:
    virtual ~ExternalMemoryServiceImplementation() = default;

    virtual bool SupportsImportMemory(VkFormat format,
                                      VkImageType image_type,
                                      VkImageTiling tiling,
                                      VkImageUsageFlags usage,
                                      VkImageCreateFlags flags) = 0;
    virtual bool SupportsCreateImage(const ExternalImageDescriptor* descriptor,
                                     VkFormat format,
                                     VkImageUsageFlags usage,
                                     bool* supports_disjoint) = 0;
    virtual ResultOrError<MemoryImportParams> GetMemoryImportParams(
        const ExternalImageDescriptor* descriptor,
        VkImage image) = 0;
    virtual uint32_t GetQueueFamilyIndex() = 0;
    virtual ResultOrError<VkDeviceMemory> ImportMemory(ExternalMemoryHandle handle,
                                                       const MemoryImportParams& params,
                                                       VkImage image) = 0;
    virtual ResultOrError<VkImage> CreateImage(const ExternalImageDescriptor* descriptor,
                                               const VkImageCreateInfo& base_create_info) = 0;
};

class ExternalMemoryService {
  public:
    /// One slot per external image type, in the order of `ExternalImageType`.
    static constexpr size_t kImageTypeCount = 8;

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
    /// The family to hand the image back to; `VK_QUEUE_FAMILY_EXTERNAL` for a type without an
    /// implementation.
    uint32_t GetQueueFamilyIndex(ExternalImageType type);
    ResultOrError<VkDeviceMemory> ImportMemory(ExternalImageType type,
                                               ExternalMemoryHandle handle,
                                               const MemoryImportParams& params,
                                               VkImage image);
    ResultOrError<VkImage> CreateImage(const ExternalImageDescriptor* descriptor,
                                       const VkImageCreateInfo& base_create_info);

  private:
    /// Null for a type that has no implementation, and for values outside the enumeration.
    ExternalMemoryServiceImplementation* GetImplementation(ExternalImageType type) const;

    std::array<std::unique_ptr<ExternalMemoryServiceImplementation>, kImageTypeCount>
        implementations_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_EXTERNAL_MEMORY_SERVICE_VK_H_
