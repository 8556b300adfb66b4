// ExternalSemaphoreService: semaphores shared with the world outside the device.

#include "vorn/native/vulkan/external_semaphore_service_vk.h"

namespace vorn::native::vulkan {
namespace {

constexpr char kNoImplementation[] = "External semaphores are not supported on this platform.";

}  // namespace

ExternalSemaphoreService::ExternalSemaphoreService() = default;

ExternalSemaphoreService::~ExternalSemaphoreService() = default;

bool ExternalSemaphoreService::CheckSupport(const VulkanDeviceInfo& device_info,
                                            VkPhysicalDevice physical_device,
                                            const VulkanFunctions& functions) {
    return false;
}

bool ExternalSemaphoreService::Supported() const {
    return implementation_ != nullptr && implementation_->Supported();
}

ResultOrError<VkSemaphore> ExternalSemaphoreService::ImportSemaphore(
    ExternalSemaphoreHandle handle) {
    if (implementation_ == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation_->ImportSemaphore(handle);
}

ResultOrError<VkSemaphore> ExternalSemaphoreService::CreateExportableSemaphore() {
    if (implementation_ == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation_->CreateExportableSemaphore();
}

ResultOrError<ExternalSemaphoreHandle> ExternalSemaphoreService::ExportSemaphore(
    VkSemaphore semaphore) {
    if (implementation_ == nullptr) {
        return VORN_INTERNAL_ERROR("%s", kNoImplementation);
    }
    return implementation_->ExportSemaphore(semaphore);
}

ExternalSemaphoreHandle ExternalSemaphoreService::DuplicateHandle(ExternalSemaphoreHandle handle) {
    return implementation_ != nullptr ? implementation_->DuplicateHandle(handle)
                                      : kNullExternalSemaphoreHandle;
}

void ExternalSemaphoreService::CloseHandle(ExternalSemaphoreHandle handle) {
    if (implementation_ != nullptr) {
        implementation_->CloseHandle(handle);
    }
}

}  // namespace vorn::native::vulkan
