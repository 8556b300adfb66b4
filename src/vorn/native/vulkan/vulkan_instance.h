// VulkanInstance: one loaded Vulkan implementation with its VkInstance and debug messenger.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_INSTANCE_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_INSTANCE_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/common/dynamic_lib.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_info.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native {
class InstanceBase;
}  // namespace vorn::native

namespace vorn::native::vulkan {

class Device;

/// The Vulkan implementations the backend can use; the values index per-driver arrays.
enum class VulkanDriver : uint32_t {
    System = 0,
    Ombraveldan = 1,
};
constexpr size_t kVulkanDriverCount = 2;

/// The file name of the system's Vulkan loader.
extern const char kVulkanLibraryName[];

/// Everything that belongs to one loaded Vulkan implementation: the library, what it offers,
/// the `VkInstance` with its procedure table and debug messenger, the physical-device handles,
/// and the devices that listen for validation messages. Physical devices hold a reference, so it
/// lives as long as anything made from it.
class VulkanInstance : public RefCounted {
  public:
    static ResultOrError<Ref<VulkanInstance>> Create(const InstanceBase* instance,
                                                     VulkanDriver driver);

    const VulkanFunctions& GetFunctions() const { return functions_; }
    VkInstance GetVkInstance() const { return vk_instance_; }
    const VulkanGlobalInfo& GetGlobalInfo() const { return global_info_; }
    const std::vector<VkPhysicalDevice>& GetVkPhysicalDevices() const {
        return physical_device_handles_;
    }

    /// Devices register under their debug prefix once they are created, and unregister before
    /// they are destroyed: the message callback reaches them from any thread.
    void RegisterDeviceForMessages(Device* device);
    void UnregisterDeviceForMessages(Device* device);
    /// Hands the message to the device registered under the prefix; false when there is none.
    bool RouteMessageToDevice(std::string prefix, std::string message);

  protected:
    ~VulkanInstance() override;

  private:
    VulkanInstance() = default;

    MaybeError Initialize(const InstanceBase* instance, VulkanDriver driver);
    ResultOrError<VulkanGlobalSelection> CreateVkInstance(const InstanceBase* instance);

    DynamicLib library_;
    VulkanGlobalInfo global_info_;
    VkInstance vk_instance_ = VK_NULL_HANDLE;
    VulkanFunctions functions_;
    VkDebugUtilsMessengerEXT debug_messenger_ = VK_NULL_HANDLE;
    std::vector<VkPhysicalDevice> physical_device_handles_;
    std::mutex listeners_mutex_;
    std::unordered_map<std::string, Device*> message_listeners_;
};

/// The validation messages that are known noise: a message is dropped when its message-id name
/// contains the first text and its message contains the second.
struct SuppressedMessage {
    const char* messageId;
    const char* messageText;
};
extern const SuppressedMessage kSuppressedMessages[16];
/// Whether a message of the layer is such noise; a message without an id never is.
bool IsSuppressedMessage(const char* message_id, const char* message);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_INSTANCE_H_
