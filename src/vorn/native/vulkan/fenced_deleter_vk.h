// FencedDeleter: Vulkan handles destroyed once the GPU work that could use them has completed.

#ifndef SRC_VORN_NATIVE_VULKAN_FENCED_DELETER_VK_H_
#define SRC_VORN_NATIVE_VULKAN_FENCED_DELETER_VK_H_

#include <cstdint>

#include "vorn/common/serial_queue.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Every part of the backend that gives up a Vulkan handle hands it here. The handle is filed
/// under the device's pending serial, since the commands that could still use it are in that
/// submission or earlier ones, and destroyed by the first tick that sees that serial completed.
/// The deleter's own destruction makes no Vulkan call: the device ticks it with the largest
/// serial first.
class FencedDeleter {
  public:
    explicit FencedDeleter(Device* device);
    ~FencedDeleter();

    void DeleteWhenUnused(VkBuffer buffer);
    void DeleteWhenUnused(VkDescriptorPool pool);
    void DeleteWhenUnused(VkDeviceMemory memory);
    void DeleteWhenUnused(VkFramebuffer framebuffer);
    void DeleteWhenUnused(VkImage image);
    void DeleteWhenUnused(VkImageView view);
    void DeleteWhenUnused(VkPipeline pipeline);
    void DeleteWhenUnused(VkPipelineLayout layout);
    void DeleteWhenUnused(VkQueryPool pool);
    void DeleteWhenUnused(VkRenderPass render_pass);
    void DeleteWhenUnused(VkSampler sampler);
    void DeleteWhenUnused(VkSemaphore semaphore);
    void DeleteWhenUnused(VkShaderModule module);
    void DeleteWhenUnused(VkSurfaceKHR surface);
    void DeleteWhenUnused(VkSwapchainKHR swap_chain);

    /// Destroys every handle filed under a serial at most `completed_serial`. Images and buffers
    /// go before the memory they were bound to, a swap chain before its surface.
    void Tick(uint64_t completed_serial);

  private:
    Device* device_;
    SerialQueue<VkBuffer> buffers_to_delete_;
    SerialQueue<VkDescriptorPool> descriptor_pools_to_delete_;
    SerialQueue<VkDeviceMemory> memories_to_free_;
    SerialQueue<VkFramebuffer> framebuffers_to_delete_;
    SerialQueue<VkImage> images_to_delete_;
    SerialQueue<VkImageView> image_views_to_delete_;
    SerialQueue<VkPipeline> pipelines_to_delete_;
    SerialQueue<VkPipelineLayout> pipeline_layouts_to_delete_;
    SerialQueue<VkQueryPool> query_pools_to_delete_;
    SerialQueue<VkRenderPass> render_passes_to_delete_;
    SerialQueue<VkSampler> samplers_to_delete_;
    SerialQueue<VkSemaphore> semaphores_to_delete_;
    SerialQueue<VkShaderModule> shader_modules_to_delete_;
    SerialQueue<VkSurfaceKHR> surfaces_to_delete_;
    SerialQueue<VkSwapchainKHR> swap_chains_to_delete_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_FENCED_DELETER_VK_H_
