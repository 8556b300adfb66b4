// The Vulkan pipeline layout: a VkPipelineLayout over its groups' descriptor set layouts.

#ifndef SRC_VORN_NATIVE_VULKAN_PIPELINE_LAYOUT_VK_H_
#define SRC_VORN_NATIVE_VULKAN_PIPELINE_LAYOUT_VK_H_

#include "vorn/native/pipeline_layout.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Every layout also declares an 8-byte push-constant range of the fragment stage, through which
/// the command recorder passes the fragment depth clamp range.
class PipelineLayout final : public PipelineLayoutBase {
  public:
    static constexpr uint32_t kFragmentPushConstantSize = 8;

    static ResultOrError<Ref<PipelineLayout>> Create(
        Device* device,
        const WGPUPipelineLayoutDescriptor* descriptor);

    VkPipelineLayout GetHandle() const { return handle_; }

  protected:
    ~PipelineLayout() override;

  private:
    PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkPipelineLayout handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_PIPELINE_LAYOUT_VK_H_
