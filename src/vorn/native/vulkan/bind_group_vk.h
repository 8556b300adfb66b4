// The Vulkan bind group: one descriptor set, written once when the group is created.

#ifndef SRC_VORN_NATIVE_VULKAN_BIND_GROUP_VK_H_
#define SRC_VORN_NATIVE_VULKAN_BIND_GROUP_VK_H_

#include "vorn/common/placement_allocated.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/vulkan/descriptor_set_allocator_vk.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;

/// Lives in a block of its layout's slab, with its binding data right behind it; the block goes
/// back to the slab when the group is deleted.
class BindGroup final : public BindGroupBase, public PlacementAllocated {
  public:
    BindGroup(Device* device,
              const WGPUBindGroupDescriptor* descriptor,
              void* binding_data,
              DescriptorSetAllocation allocation);

    VkDescriptorSet GetHandle() const { return allocation_.set; }

  protected:
    ~BindGroup() override;

    void DeleteThis() override;

  private:
    void DestroyImpl() override;
    void SetLabelImpl() override;

    DescriptorSetAllocation allocation_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_BIND_GROUP_VK_H_
