// ExternalMemoryService: importing device memory from outside the device, per handle type.

#include "vorn/native/vulkan/external_memory_service_vk.h"

namespace vorn::native::vulkan {
namespace {

// Stands for an implementation that supports no import: the support queries answer false, and the
// calls that would yield import parameters, memory or an image return an internal error with this
// text. A caller that asks first never needs to reach those errors.
constexpr char kNoImplementation[] =
    "External memory of this kind cannot be imported on this platform.";

}  // namespace

ExternalMemoryService::ExternalMemoryService() = default;

ExternalMemoryService::~ExternalMemoryService() = default;

// The answer doesn't depend on the device's extensions or features.
bool ExternalMemoryService::CheckSupport(const VulkanDeviceInfo& device_info) {
    return false;
}

bool ExternalMemoryService::SupportsImportMemory(ExternalImageType type,
                                                 VkFormat format,
                                                 VkImageType image_type,
                                                 VkImageTiling tiling,
                                                 VkImageUsageFlags usage,
                                                 VkImageCreateFlags flags) {
    return false;
}

// The output is written even though the answer is false, so the caller reads a defined value. The
// pointer must not be null.
bool ExternalMemoryService::SupportsCreateImage(const ExternalImageDescriptor* descriptor,
                                                VkFormat format,
                                                VkImageUsageFlags usage,
                                                bool* supports_disjoint) {
    *supports_disjoint = false;
    return false;
}

ResultOrError<MemoryImportParams> ExternalMemoryService::GetMemoryImportParams(
    const ExternalImageDescriptor* descriptor,
    VkImage image) {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

// The special index Vulkan uses in ownership transfers with queues outside the instance, the same
// for every type.
uint32_t ExternalMemoryService::GetQueueFamilyIndex(ExternalImageType type) {
    return VK_QUEUE_FAMILY_EXTERNAL;
}

// Fails without touching the handle: it is neither imported nor closed here.
ResultOrError<VkDeviceMemory> ExternalMemoryService::ImportMemory(ExternalImageType type,
                                                                  ExternalMemoryHandle handle,
                                                                  const MemoryImportParams& params,
                                                                  VkImage image) {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

ResultOrError<VkImage> ExternalMemoryService::CreateImage(
    const ExternalImageDescriptor* descriptor,
    const VkImageCreateInfo& base_create_info) {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

}  // namespace vorn::native::vulkan
