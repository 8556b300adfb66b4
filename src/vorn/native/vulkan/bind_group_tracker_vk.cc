// BindGroupTracker: binds a pass's descriptor sets lazily, right before the draw or dispatch that
// needs them.

#include "vorn/native/vulkan/bind_group_tracker_vk.h"

#include "vorn/native/pipeline.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {

// Defers descriptor set binds: the setters just record the groups, their offsets and the
// pipeline's layout, and Apply issues one bind call per dirty group. OnSetBindGroup tests a group
// against the mask of the layout last applied, so a group outside that mask is stored without
// being marked, and the layout change in a later Apply picks it up. A pipeline must be set before
// the first Apply, which reads the current layout.
void BindGroupTracker::OnSetBindGroup(uint32_t index,
                                      BindGroupBase* group,
                                      uint32_t dynamic_offset_count,
                                      const uint32_t* dynamic_offsets) {
    if (layout_groups_[index] && (bind_groups_[index] != group || dynamic_offset_count > 0)) {
        dirty_groups_.set(index);
    }
    bind_groups_[index] = group;
    dynamic_offsets_[index].assign(dynamic_offsets, dynamic_offsets + dynamic_offset_count);
}

void BindGroupTracker::OnSetPipeline(PipelineBase* pipeline) {
    current_layout_ = pipeline->GetLayout();
}

void BindGroupTracker::Apply(const VulkanFunctions& functions,
                             CommandRecordingContext* context,
                             VkPipelineBindPoint bind_point) {
    if (current_layout_ != last_applied_layout_) {
        layout_groups_ = current_layout_->GetBindGroupLayoutsMask();
        if (last_applied_layout_ != nullptr) {
            BindGroupMask inherited = current_layout_->SharedGroupsMask(last_applied_layout_);
            // `~inherited` also has the bits of groups this layout lacks, which the next line
            // masks off. With groups 0 to 2 and 0 inherited, 1 and 2 turn dirty, and 0 stays dirty
            // if a set had marked it.
            dirty_groups_ |= ~inherited;
            dirty_groups_ &= layout_groups_;
        } else {
            dirty_groups_ = layout_groups_;
        }
    }
    VkPipelineLayout layout = static_cast<PipelineLayout*>(current_layout_)->GetHandle();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (!dirty_groups_[index]) {
            continue;
        }
        VkDescriptorSet set = static_cast<BindGroup*>(bind_groups_[index])->GetHandle();
        const std::vector<uint32_t>& offsets = dynamic_offsets_[index];
        functions.CmdBindDescriptorSets(context->commandBuffer, bind_point, layout, index, 1, &set,
                                        static_cast<uint32_t>(offsets.size()),
                                        offsets.empty() ? nullptr : offsets.data());
    }
    // With the bits cleared, a second Apply with no set or new layout in between binds nothing.
    dirty_groups_.reset();
    last_applied_layout_ = current_layout_;
}

}  // namespace vorn::native::vulkan
