// The Vulkan render pipeline: one VkPipeline made from the compiled vertex and fragment stages and
// the translated fixed-function state.

#ifndef SRC_VORN_NATIVE_VULKAN_RENDER_PIPELINE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_RENDER_PIPELINE_VK_H_

#include "vorn/native/render_pipeline.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

// WebGPU fixed-function values as Vulkan takes them.
VkPrimitiveTopology VulkanPrimitiveTopology(WGPUPrimitiveTopology topology);
/// Only strips restart primitives at the strip index.
bool ShouldEnablePrimitiveRestart(WGPUPrimitiveTopology topology);
VkCullModeFlags VulkanCullMode(WGPUCullMode mode);
VkFrontFace VulkanFrontFace(WGPUFrontFace face);
VkVertexInputRate VulkanInputRate(WGPUVertexStepMode mode);
VkFormat VulkanVertexFormat(WGPUVertexFormat format);
VkBlendFactor VulkanBlendFactor(WGPUBlendFactor factor);
VkBlendOp VulkanBlendOperation(WGPUBlendOperation operation);
VkColorComponentFlags VulkanColorWriteMask(WGPUColorWriteMaskFlags mask);
VkStencilOp VulkanStencilOp(WGPUStencilOperation operation);

/// Created uninitialised; `Initialize` runs once, on the caller's thread or a worker's. Its
/// render pass is a compatible one from the device's cache: attachments loaded and stored.
class RenderPipeline final : public RenderPipelineBase {
  public:
    static Ref<RenderPipeline> Create(Device* device,
                                      const WGPURenderPipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                WGPUCreateRenderPipelineAsyncCallback callback,
                                void* userdata);

    VkPipeline GetHandle() const { return handle_; }

    MaybeError Initialize() override;

  protected:
    ~RenderPipeline() override;

  private:
    RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor);

    void DestroyImpl() override;
    void SetLabelImpl() override;
    /// Compiles the stage, adds its words to the cache key and fills `info` for it.
    MaybeError AddStage(SingleShaderStage stage,
                        VkShaderStageFlagBits vk_stage,
                        bool clamp_frag_depth,
                        VkPipelineShaderStageCreateInfo* info);

    VkPipeline handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_RENDER_PIPELINE_VK_H_
