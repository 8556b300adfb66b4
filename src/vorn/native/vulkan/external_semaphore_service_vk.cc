// ExternalSemaphoreService: semaphores shared with the world outside the device.

#include "vorn/native/vulkan/external_semaphore_service_vk.h"

namespace vorn::native::vulkan {
namespace {

// Refuses every external semaphore request: the support queries return false, the operations with
// an error result return an internal error that carries this one message, and the plain handle
// operations return the null handle or do nothing. No state is kept and no Vulkan call is made, so
// the order of calls does not matter.
constexpr char kNoImplementation[] = "External semaphores are not supported on this platform.";

}  // namespace

ExternalSemaphoreService::ExternalSemaphoreService() = default;

ExternalSemaphoreService::~ExternalSemaphoreService() = default;

bool ExternalSemaphoreService::CheckSupport(const VulkanDeviceInfo& device_info,
                                            VkPhysicalDevice physical_device,
                                            const VulkanFunctions& functions) {
    // `PhysicalDevice::SupportsExternalImages` needs this check and the memory one, so false here
    // is enough to turn external images off.
    return false;
}

bool ExternalSemaphoreService::Supported() const {
    return false;
}

ResultOrError<VkSemaphore> ExternalSemaphoreService::ImportSemaphore(
    ExternalSemaphoreHandle handle) {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

ResultOrError<VkSemaphore> ExternalSemaphoreService::CreateExportableSemaphore() {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

ResultOrError<ExternalSemaphoreHandle> ExternalSemaphoreService::ExportSemaphore(
    VkSemaphore semaphore) {
    return VORN_INTERNAL_ERROR("%s", kNoImplementation);
}

ExternalSemaphoreHandle ExternalSemaphoreService::DuplicateHandle(ExternalSemaphoreHandle handle) {
    return kNullExternalSemaphoreHandle;
}

void ExternalSemaphoreService::CloseHandle(ExternalSemaphoreHandle handle) {}

}  // namespace vorn::native::vulkan
