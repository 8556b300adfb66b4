// The Vulkan pipeline layout: a VkPipelineLayout over its groups' descriptor set layouts.

#include "vorn/native/vulkan/pipeline_layout_vk.h"

#include <vector>

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/vulkan/bind_group_layout_vk.h"
#include "vorn/native/vulkan/cache_key_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Builds a VkPipelineLayout from the descriptor set layouts of its bind groups plus one fragment
// push-constant range. Create constructs the object and runs Initialize, whose error it returns
// instead of the layout. Initialize gathers the set layouts, records the cache key and only then
// creates the handle. DestroyImpl passes that handle to the device's fenced deleter.
ResultOrError<Ref<PipelineLayout>> PipelineLayout::Create(
    Device* device,
    const WGPUPipelineLayoutDescriptor* descriptor) {
    Ref<PipelineLayout> layout = AcquireRef(new PipelineLayout(device, descriptor));
    VORN_TRY(layout->Initialize());
    return layout;
}

PipelineLayout::PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor)
    : PipelineLayoutBase(device, descriptor, Tracking::Tracked) {}

PipelineLayout::~PipelineLayout() = default;

MaybeError PipelineLayout::Initialize() {
    Device* device = static_cast<Device*>(GetDevice());
    std::vector<VkDescriptorSetLayout> set_layouts;
    std::vector<const BindGroupLayout*> layouts;
    // Vulkan numbers sets by their place in the list, so a group the layout leaves out below the
    // last one it has takes the empty layout.
    const BindGroupMask& groups = GetBindGroupLayoutsMask();
    // One past the highest group in use, not the number of groups. With groups 0 and 2 set it ends
    // at 3, so the next loop puts the empty layout at index 1; with no groups it stays 0 and the
    // set list is empty.
    uint32_t group_count = 0;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (groups[group]) {
            group_count = group + 1;
        }
    }
    for (uint32_t group = 0; group < group_count; ++group) {
        BindGroupLayoutInternalBase* layout =
            groups[group] ? GetBindGroupLayout(group)
                          : device->GetEmptyBindGroupLayout()->GetInternalBindGroupLayout();
        layouts.push_back(static_cast<BindGroupLayout*>(layout));
        set_layouts.push_back(layouts.back()->GetHandle());
    }

    VkPushConstantRange push_constants = {};
    push_constants.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    push_constants.offset = 0;
    push_constants.size = kFragmentPushConstantSize;

    VkPipelineLayoutCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    create_info.setLayoutCount = static_cast<uint32_t>(set_layouts.size());
    create_info.pSetLayouts = set_layouts.data();
    create_info.pushConstantRangeCount = 1;
    create_info.pPushConstantRanges = &push_constants;

    CacheKey* key = GetMutableCacheKey();
    // The count goes in ahead of the entries, and gap-filling empty layouts are counted and keyed
    // like the others, so a group's position is part of the key.
    stream::StreamIn(key, static_cast<uint64_t>(layouts.size()));
    for (const BindGroupLayout* layout : layouts) {
        stream::StreamIn(key, true, layout->GetCacheKey());
    }
    stream::StreamIn(key, create_info);
    VORN_CHECK_VK_SUCCESS(device->GetFunctions().CreatePipelineLayout(
                              device->GetVkDevice(), &create_info, nullptr, &handle_),
                          "CreatePipelineLayout");
    // The name is attached to the Vulkan handle, so this has to follow its creation.
    SetLabelImpl();
    return {};
}

void PipelineLayout::DestroyImpl() {
    PipelineLayoutBase::DestroyImpl();
    // The handle is still null if Initialize failed before creating it. Clearing it after the
    // handover keeps it from being queued for deletion twice.
    if (handle_ != VK_NULL_HANDLE) {
        static_cast<Device*>(GetDevice())->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
}

void PipelineLayout::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_PipelineLayout", GetLabel());
}

}  // namespace vorn::native::vulkan
