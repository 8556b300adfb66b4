// ExternalSemaphoreService: semaphores shared with the world outside the device.

#ifndef SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_

#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// Semaphores shared with the world outside the device. This platform has no implementation of
// any external semaphore type: `Supported` answers false, and every operation that would create,
// import or export a semaphore fails with an internal error.

namespace vorn::native::vulkan {

struct VulkanDeviceInfo;
struct VulkanFunctions;

/// A semaphore handle from outside the device: a file descriptor on this platform; -1 is none.
using ExternalSemaphoreHandle = int;
constexpr ExternalSemaphoreHandle kNullExternalSemaphoreHandle = -1;

class ExternalSemaphoreService {
  public:
    ExternalSemaphoreService();
    ~ExternalSemaphoreService();

    static bool CheckSupport(const VulkanDeviceInfo& device_info,
                             VkPhysicalDevice physical_device,
                             const VulkanFunctions& functions);

    bool Supported() const;
    ResultOrError<VkSemaphore> ImportSemaphore(ExternalSemaphoreHandle handle);
    ResultOrError<VkSemaphore> CreateExportableSemaphore();
    ResultOrError<ExternalSemaphoreHandle> ExportSemaphore(VkSemaphore semaphore);
    ExternalSemaphoreHandle DuplicateHandle(ExternalSemaphoreHandle handle);
    void CloseHandle(ExternalSemaphoreHandle handle);
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_
