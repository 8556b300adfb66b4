// The Vulkan bind group: one descriptor set, written once when the group is created.

#include "vorn/native/vulkan/bind_group_vk.h"

#include <vector>

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/vulkan/bind_group_layout_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/sampler_vk.h"
#include "vorn/native/vulkan/utils_vk.h"

namespace vorn::native::vulkan {

// Writes a descriptor set while the group is constructed and hands it back when the group is
// destroyed. The constructor turns the bindings held by the base class into VkWriteDescriptorSet
// entries and sends them in one update. DestroyImpl returns the set through the layout, and
// DeleteThis returns the memory block after the object is gone, so giving up the set and giving up
// the memory are separate steps that both need the layout.
BindGroup::BindGroup(Device* device,
                     const WGPUBindGroupDescriptor* descriptor,
                     void* binding_data,
                     DescriptorSetAllocation allocation)
    : BindGroupBase(device, descriptor, binding_data), allocation_(allocation) {
    const BindGroupLayout* layout = static_cast<const BindGroupLayout*>(GetLayout());
    BindingIndex count = layout->GetBindingCount();
    // The three vectors get their full size up front: the writes hold pointers into the info
    // vectors, which must not move before UpdateDescriptorSets has read them.
    std::vector<VkWriteDescriptorSet> writes(count);
    std::vector<VkDescriptorBufferInfo> buffer_infos(count);
    std::vector<VkDescriptorImageInfo> image_infos(count);
    // Counts finished writes. A skipped binding leaves it unchanged and the next binding takes the
    // same slot, so the first `written` entries have no gaps. With three bindings and the second
    // skipped, slots 0 and 1 are sent.
    uint32_t written = 0;
    for (const auto& [number, index] : layout->GetBindingMap()) {
        const BindingInfo& info = layout->GetBindingInfo(index);
        VkWriteDescriptorSet& write = writes[written];
        // Resets the slot, which may still hold fields from a binding that was skipped after they
        // were filled in.
        write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = allocation_.set;
        write.dstBinding = number;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = VulkanDescriptorType(info);
        switch (info.bindingType) {
            case BindingInfoType::Buffer: {
                BufferBinding binding = GetBindingAsBufferBinding(index);
                VkBuffer handle = static_cast<Buffer*>(binding.buffer)->GetHandle();
                // A destroyed buffer has no handle; its binding is left unwritten.
                if (handle == VK_NULL_HANDLE) {
                    continue;
                }
                buffer_infos[written] = {handle, binding.offset, binding.size};
                write.pBufferInfo = &buffer_infos[written];
                break;
            }
            case BindingInfoType::Sampler:
                image_infos[written] = {};
                image_infos[written].sampler =
                    static_cast<Sampler*>(GetBindingAsSampler(index))->GetHandle();
                write.pImageInfo = &image_infos[written];
                break;
            case BindingInfoType::Texture:
            case BindingInfoType::StorageTexture:
            case BindingInfoType::ExternalTexture:
                // Texture views have no Vulkan view yet.
                continue;
        }
        ++written;
    }
    if (written != 0) {
        device->GetFunctions().UpdateDescriptorSets(device->GetVkDevice(), written, writes.data(),
                                                    0, nullptr);
    }
    SetLabelImpl();
}

BindGroup::~BindGroup() = default;

void BindGroup::DestroyImpl() {
    BindGroupBase::DestroyImpl();
    static_cast<BindGroupLayout*>(GetLayout())->ReleaseDescriptorSet(&allocation_);
}

void BindGroup::DeleteThis() {
    // The layout owns the storage of the group, so it must outlive the group's destruction.
    Ref<BindGroupLayout> layout(static_cast<BindGroupLayout*>(GetLayout()));
    // Taken while the object still exists; once the base has deleted it, the address serves just
    // to name the block.
    void* storage = this;
    BindGroupBase::DeleteThis();
    layout->FreeBindGroupStorage(storage);
}

void BindGroup::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), allocation_.set, "Vorn_BindGroup", GetLabel());
}

}  // namespace vorn::native::vulkan
