// FencedDeleter: Vulkan handles destroyed once the GPU work that could use them has completed.

#include "vorn/native/vulkan/fenced_deleter_vk.h"

#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {
namespace {

// Destroys, with `destroy(handle)`, the handles whose serial has completed, oldest first.
template <typename Handle, typename Destroy>
void DestroyCompleted(SerialQueue<Handle>* queue, uint64_t completed_serial, Destroy&& destroy) {
    queue->ReleaseUpTo(completed_serial, destroy);
}

}  // namespace

// Only the pointer is kept. It is used again by each `DeleteWhenUnused` and by `Tick`, so the
// device must outlive those calls.
FencedDeleter::FencedDeleter(Device* device) : device_(device) {}

// Handles still queued at this point are dropped without being destroyed, so the final tick has to
// run while the VkDevice still exists.
FencedDeleter::~FencedDeleter() = default;

// Defines one overload per handle type. The serial is read at the time of the call, so a handle
// given up while serial 8 is pending survives `Tick(7)` and goes in `Tick(8)`.
#define VORN_DELETE_WHEN_UNUSED(HANDLE, QUEUE)                     \
    void FencedDeleter::DeleteWhenUnused(HANDLE handle) {          \
        QUEUE.Enqueue(handle, device_->GetPendingCommandSerial()); \
    }
// A new handle type needs a line here, a queue and a declaration in the class, and a
// `DestroyCompleted` call in `Tick`; without the last, its handles would pile up and not be
// destroyed.
VORN_DELETE_WHEN_UNUSED(VkBuffer, buffers_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkDescriptorPool, descriptor_pools_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkDeviceMemory, memories_to_free_)
VORN_DELETE_WHEN_UNUSED(VkFramebuffer, framebuffers_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkImage, images_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkImageView, image_views_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkPipeline, pipelines_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkPipelineLayout, pipeline_layouts_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkQueryPool, query_pools_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkRenderPass, render_passes_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkSampler, samplers_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkSemaphore, semaphores_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkShaderModule, shader_modules_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkSurfaceKHR, surfaces_to_delete_)
VORN_DELETE_WHEN_UNUSED(VkSwapchainKHR, swap_chains_to_delete_)
#undef VORN_DELETE_WHEN_UNUSED

void FencedDeleter::Tick(uint64_t completed_serial) {
    VkDevice device = device_->GetVkDevice();
    // Surfaces belong to the instance, not the device, so their destruction below needs this
    // handle.
    VkInstance instance = device_->GetVkInstance();
    const VulkanFunctions& fn = device_->GetFunctions();

    // The null last argument here and below means no allocation callbacks, so the handles must
    // have been created without them too.
    DestroyCompleted(&buffers_to_delete_, completed_serial,
                     [&](VkBuffer handle) { fn.DestroyBuffer(device, handle, nullptr); });
    DestroyCompleted(&images_to_delete_, completed_serial,
                     [&](VkImage handle) { fn.DestroyImage(device, handle, nullptr); });
    DestroyCompleted(&memories_to_free_, completed_serial,
                     [&](VkDeviceMemory handle) { fn.FreeMemory(device, handle, nullptr); });
    DestroyCompleted(&pipeline_layouts_to_delete_, completed_serial, [&](VkPipelineLayout handle) {
        fn.DestroyPipelineLayout(device, handle, nullptr);
    });
    DestroyCompleted(&render_passes_to_delete_, completed_serial,
                     [&](VkRenderPass handle) { fn.DestroyRenderPass(device, handle, nullptr); });
    // Framebuffers go ahead of the image views they were built from.
    DestroyCompleted(&framebuffers_to_delete_, completed_serial,
                     [&](VkFramebuffer handle) { fn.DestroyFramebuffer(device, handle, nullptr); });
    DestroyCompleted(&image_views_to_delete_, completed_serial,
                     [&](VkImageView handle) { fn.DestroyImageView(device, handle, nullptr); });
    // Vulkan lets a shader module go while pipelines made from it live on, so its place relative
    // to the pipelines is free.
    DestroyCompleted(&shader_modules_to_delete_, completed_serial, [&](VkShaderModule handle) {
        fn.DestroyShaderModule(device, handle, nullptr);
    });
    DestroyCompleted(&pipelines_to_delete_, completed_serial,
                     [&](VkPipeline handle) { fn.DestroyPipeline(device, handle, nullptr); });
    // Destroying a swap chain also frees its images, so those must not be filed as `VkImage`
    // handles of their own.
    DestroyCompleted(&swap_chains_to_delete_, completed_serial, [&](VkSwapchainKHR handle) {
        fn.DestroySwapchainKHR(device, handle, nullptr);
    });
    // Vulkan requires a surface's swap chains to be gone first, and both may come due in the same
    // tick.
    DestroyCompleted(&surfaces_to_delete_, completed_serial,
                     [&](VkSurfaceKHR handle) { fn.DestroySurfaceKHR(instance, handle, nullptr); });
    DestroyCompleted(&semaphores_to_delete_, completed_serial,
                     [&](VkSemaphore handle) { fn.DestroySemaphore(device, handle, nullptr); });
    // Destroying a pool frees the descriptor sets allocated from it, so a pool may be filed only
    // once none of its sets will be used in later commands.
    DestroyCompleted(&descriptor_pools_to_delete_, completed_serial, [&](VkDescriptorPool handle) {
        fn.DestroyDescriptorPool(device, handle, nullptr);
    });
    DestroyCompleted(&query_pools_to_delete_, completed_serial,
                     [&](VkQueryPool handle) { fn.DestroyQueryPool(device, handle, nullptr); });
    DestroyCompleted(&samplers_to_delete_, completed_serial,
                     [&](VkSampler handle) { fn.DestroySampler(device, handle, nullptr); });
}

}  // namespace vorn::native::vulkan
