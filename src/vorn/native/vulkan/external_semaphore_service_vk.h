// ExternalSemaphoreService: semaphores shared with the world outside the device.

#ifndef SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_

#include <memory>

#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// Semaphores shared with the world outside the device. The service forwards to the
// implementation of the platform's semaphore handle type. This platform has none: `CheckSupport`
// and `Supported` answer false, and every operation that would create, import or export a
// semaphore fails with an internal error.

namespace vorn::native::vulkan {

struct VulkanDeviceInfo;
struct VulkanFunctions;

/// A semaphore handle from outside the device: a file descriptor on this platform; -1 is none.
using ExternalSemaphoreHandle = int;
constexpr ExternalSemaphoreHandle kNullExternalSemaphoreHandle = -1;

/// The operations for one semaphore handle type.
class ExternalSemaphoreServiceImplementation {
  public:
    virtual ~ExternalSemaphoreServiceImplementation() = default;

    virtual bool Supported() const = 0;
    virtual ResultOrError<VkSemaphore> ImportSemaphore(ExternalSemaphoreHandle handle) = 0;
    virtual ResultOrError<VkSemaphore> CreateExportableSemaphore() = 0;
    virtual ResultOrError<ExternalSemaphoreHandle> ExportSemaphore(VkSemaphore semaphore) = 0;
    virtual ExternalSemaphoreHandle DuplicateHandle(ExternalSemaphoreHandle handle) = 0;
    virtual void CloseHandle(ExternalSemaphoreHandle handle) = 0;
};

class ExternalSemaphoreService {
  public:
    ExternalSemaphoreService();
    ~ExternalSemaphoreService();

    static bool CheckSupport(const VulkanDeviceInfo& device_info,
                             VkPhysicalDevice physical_device,
                             const VulkanFunctions& functions);

    /// False when there is no implementation, else the implementation's answer.
    bool Supported() const;
    ResultOrError<VkSemaphore> ImportSemaphore(ExternalSemaphoreHandle handle);
    ResultOrError<VkSemaphore> CreateExportableSemaphore();
    ResultOrError<ExternalSemaphoreHandle> ExportSemaphore(VkSemaphore semaphore);
    /// `kNullExternalSemaphoreHandle` without an implementation.
    ExternalSemaphoreHandle DuplicateHandle(ExternalSemaphoreHandle handle);
    void CloseHandle(ExternalSemaphoreHandle handle);

  private:
    std::unique_ptr<ExternalSemaphoreServiceImplementation> implementation_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_EXTERNAL_SEMAPHORE_SERVICE_VK_H_
