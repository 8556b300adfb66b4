// The Vulkan compute pipeline: one VkPipeline made from the compiled compute stage.

#ifndef SRC_VORN_NATIVE_VULKAN_COMPUTE_PIPELINE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_COMPUTE_PIPELINE_VK_H_

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Created uninitialised; `Initialize` runs once, on the caller's thread or a worker's.
class ComputePipeline final : public ComputePipelineBase {
  public:
    static Ref<ComputePipeline> CreateUninitialized(
        Device* device,
        const WGPUComputePipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                WGPUCreateComputePipelineAsyncCallback callback,
                                void* userdata);

    VkPipeline GetHandle() const { return handle_; }

    MaybeError Initialize() override;

  protected:
    ~ComputePipeline() override;

  private:
    ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor);

    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkPipeline handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_COMPUTE_PIPELINE_VK_H_
