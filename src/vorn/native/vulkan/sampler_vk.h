// The Vulkan sampler: one VkSampler per distinct WebGPU sampler.

#ifndef SRC_VORN_NATIVE_VULKAN_SAMPLER_VK_H_
#define SRC_VORN_NATIVE_VULKAN_SAMPLER_VK_H_

#include "vorn/native/sampler.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// The create info of a validated descriptor on the device: filters, address modes, the LOD
/// clamps, comparison, and anisotropy when the device has the feature.
VkSamplerCreateInfo MakeSamplerCreateInfo(const Device* device,
                                          const WGPUSamplerDescriptor& descriptor);

class Sampler final : public SamplerBase {
  public:
    static ResultOrError<Ref<Sampler>> Create(Device* device,
                                              const WGPUSamplerDescriptor* descriptor);

    VkSampler GetHandle() const { return handle_; }

  protected:
    ~Sampler() override;

  private:
    Sampler(Device* device, const WGPUSamplerDescriptor* descriptor);

    MaybeError Initialize(const WGPUSamplerDescriptor* descriptor);
    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkSampler handle_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_SAMPLER_VK_H_
