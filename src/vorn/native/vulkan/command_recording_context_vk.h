// CommandRecordingContext: the device's current Vulkan command buffers and what their submission
// needs.

#ifndef SRC_VORN_NATIVE_VULKAN_COMMAND_RECORDING_CONTEXT_VK_H_
#define SRC_VORN_NATIVE_VULKAN_COMMAND_RECORDING_CONTEXT_VK_H_

#include <set>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Buffer;

/// Orders references by the address of what they hold.
struct RefAddressLess {
    template <typename T>
    bool operator()(const Ref<T>& a, const Ref<T>& b) const {
        return a.Get() < b.Get();
    }
};

/// A command pool that holds exactly one command buffer, allocated from it.
struct CommandPoolAndBuffer {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
};

/// All GPU work of a device is recorded into its one context, which the device submits whole.
/// A submission replaces the context with a fresh one that has a command buffer begun at once.
struct CommandRecordingContext {
    /// The command buffer being recorded.
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    /// What the next submission waits on and signals.
    std::vector<VkSemaphore> waitSemaphores;
    std::vector<VkSemaphore> signalSemaphores;
    /// Buffers that recorded commands use and that must live until the context is replaced.
    std::vector<Ref<Buffer>> tempBuffers;
    /// Mappable buffers that the recorded commands use: their map usage is restored right before
    /// the submission.
    std::set<Ref<Buffer>, RefAddressLess> mappableBuffersForEagerTransition;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    /// Commands were recorded that must reach the GPU.
    bool needsSubmit = false;
    /// The context was handed out since it was last replaced.
    bool used = false;
    /// Every command buffer begun in this context, in order, with its pool; the current one is
    /// last. A split ends the current one and begins another.
    std::vector<VkCommandBuffer> commandBufferList;
    std::vector<VkCommandPool> commandPoolList;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_COMMAND_RECORDING_CONTEXT_VK_H_
