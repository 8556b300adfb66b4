// The Vulkan bind group layout: a VkDescriptorSetLayout and the allocator of its sets.

#ifndef SRC_VORN_NATIVE_VULKAN_BIND_GROUP_LAYOUT_VK_H_
#define SRC_VORN_NATIVE_VULKAN_BIND_GROUP_LAYOUT_VK_H_

#include <mutex>

#include "vorn/common/mutex.h"
#include "vorn/common/slab_allocator.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class BindGroup;
class DescriptorSetAllocator;
struct DescriptorSetAllocation;
class Device;

/// The descriptor type of a binding.
VkDescriptorType VulkanDescriptorType(const BindingInfo& binding);
/// The shader stages that see a binding.
VkShaderStageFlags VulkanShaderStageFlags(WGPUShaderStageFlags visibility);

class BindGroupLayout final : public BindGroupLayoutInternalBase {
  public:
    static ResultOrError<Ref<BindGroupLayout>> Create(
        Device* device,
        const WGPUBindGroupLayoutDescriptor* descriptor);
    /// For tests: the layout as its construction leaves it, before Create makes its Vulkan
    /// objects.
    static Ref<BindGroupLayout> ConstructForTesting(
        Device* device,
        const WGPUBindGroupLayoutDescriptor* descriptor);

    VkDescriptorSetLayout GetHandle() const { return handle_; }

    /// A group of this layout with its descriptor set written, in a block of the layout's slab.
    ResultOrError<Ref<BindGroup>> AllocateBindGroup(Device* device,
                                                    const WGPUBindGroupDescriptor* descriptor);
    /// The set goes back to its pool once the work pending now has completed.
    void ReleaseDescriptorSet(DescriptorSetAllocation* allocation);
    /// The block of a deleted group goes back to the slab.
    void FreeBindGroupStorage(void* storage);
    DescriptorSetAllocator* GetDescriptorSetAllocatorForTesting() const {
        return descriptor_set_allocator_.Get();
    }

  protected:
    ~BindGroupLayout() override;

  private:
    BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkDescriptorSetLayout handle_ = VK_NULL_HANDLE;
    std::mutex bind_group_slab_mutex_;
    SlabAllocator bind_group_slab_;
    // Bind groups of any thread allocate their sets through it.
    Ref<Mutex> descriptor_set_allocator_mutex_;
    Ref<DescriptorSetAllocator> descriptor_set_allocator_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_BIND_GROUP_LAYOUT_VK_H_
