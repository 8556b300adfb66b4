// ExternalMemoryService: importing device memory from outside the device, per handle type.

#include "vorn/native/vulkan/external_memory_service_vk.h"

namespace vorn::native::vulkan {
namespace {

constexpr char kNoImplementation[] =
    "External memory of this kind cannot be imported on this platform.";

// The last external image type fills the table's last slot.
static_assert(static_cast<size_t>(ExternalImageType::AHardwareBuffer) + 1 ==
              ExternalMemoryService::kImageTypeCount);

}  // namespace

ExternalMemoryService::ExternalMemoryService() = default;

ExternalMemoryService::~ExternalMemoryService() = default;

bool ExternalMemoryService::CheckSupport(const VulkanDeviceInfo& device_info) {
    return false;
}

ExternalMemoryServiceImplementation* ExternalMemoryService::GetImplementation(
    ExternalImageType type) const {
    size_t index = static_cast<size_t>(type);
    return index < implementations_.size() ? implementations_[index].get() : nullptr;
}

bool ExternalMemoryService::SupportsImportMemory(ExternalImageType type,
                                                 VkFormat format,
                                                 VkImageType image_type,
                                                 VkImageTiling tiling,
                                                 VkImageUsageFlags usage,
                                                 VkImageCreateFlags flags) {
    ExternalMemoryServiceImplementation* implementation = GetImplementation(type);
    return implementation != nullptr &&
           implementation->SupportsImportMemory(format, image_type, tiling, usage, flags);
}

bool ExternalMemoryService::SupportsCreateImage(const ExternalImageDescriptor* descriptor,
                                                VkFormat format,
                                                VkImageUsageFlags usage,
                                                bool* supports_disjoint) {
    *supports_disjoint = false;
    ExternalMemoryServiceImplementation* implementation = GetImplementation(descriptor->GetType());
    return implementation != nullptr &&
           implementation->SupportsCreateImage(descriptor, format, usage, supports_disjoint);
}

ResultOrError<MemoryImportParams> ExternalMemoryService::GetMemoryImportParams(
    const ExternalImageDescriptor* descriptor,
    VkImage image) {
    ExternalMemoryServiceImplementation* implementation = GetImplementation(descriptor->GetType());
    if (implementation == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation->GetMemoryImportParams(descriptor, image);
}

uint32_t ExternalMemoryService::GetQueueFamilyIndex(ExternalImageType type) {
    ExternalMemoryServiceImplementation* implementation = GetImplementation(type);
    return implementation != nullptr ? implementation->GetQueueFamilyIndex()
                                     : VK_QUEUE_FAMILY_EXTERNAL;
}

ResultOrError<VkDeviceMemory> ExternalMemoryService::ImportMemory(ExternalImageType type,
                                                                  ExternalMemoryHandle handle,
                                                                  const MemoryImportParams& params,
                                                                  VkImage image) {
    ExternalMemoryServiceImplementation* implementation = GetImplementation(type);
    if (implementation == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation->ImportMemory(handle, params, image);
}

ResultOrError<VkImage> ExternalMemoryService::CreateImage(
    const ExternalImageDescriptor* descriptor,
    const VkImageCreateInfo& base_create_info) {
    ExternalMemoryServiceImplementation* implementation = GetImplementation(descriptor->GetType());
    if (implementation == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation->CreateImage(descriptor, base_create_info);
}

}  // namespace vorn::native::vulkan
