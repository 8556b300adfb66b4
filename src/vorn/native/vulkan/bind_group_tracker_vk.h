// BindGroupTracker: binds a pass's descriptor sets lazily, right before the draw or dispatch that
// needs them.

#ifndef SRC_VORN_NATIVE_VULKAN_BIND_GROUP_TRACKER_VK_H_
#define SRC_VORN_NATIVE_VULKAN_BIND_GROUP_TRACKER_VK_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native {
class BindGroupBase;
class PipelineBase;
}  // namespace vorn::native

namespace vorn::native::vulkan {

struct CommandRecordingContext;
struct VulkanFunctions;

/// One per pass. A group is bound again only when it changed, when it carries dynamic offsets,
/// or when a new pipeline layout does not inherit it from the layout bound before.
class BindGroupTracker {
  public:
    void OnSetBindGroup(uint32_t index,
                        BindGroupBase* group,
                        uint32_t dynamic_offset_count,
                        const uint32_t* dynamic_offsets);
    void OnSetPipeline(PipelineBase* pipeline);
    /// Binds the dirty groups of the current layout at `bind_point`.
    void Apply(const VulkanFunctions& functions,
               CommandRecordingContext* context,
               VkPipelineBindPoint bind_point);

  private:
    BindGroupMask dirty_groups_;
    BindGroupMask layout_groups_;
    std::array<BindGroupBase*, kMaxBindGroups> bind_groups_ = {};
    std::array<std::vector<uint32_t>, kMaxBindGroups> dynamic_offsets_;
    PipelineLayoutBase* current_layout_ = nullptr;
    PipelineLayoutBase* last_applied_layout_ = nullptr;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_BIND_GROUP_TRACKER_VK_H_
