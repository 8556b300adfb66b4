// BindGroupDirtyState: which bind groups of a pass must be bound, or unbound, before the next
// draw or dispatch.

#ifndef SRC_VORN_NATIVE_D3D11_BIND_GROUP_DIRTY_STATE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BIND_GROUP_DIRTY_STATE_D3D11_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/pipeline_layout.h"

namespace vorn::native {
class BindGroupBase;
}  // namespace vorn::native

namespace vorn::native::d3d11 {

/// Direct3D 11 binds views one by one, so a group is bound again only when its object or its
/// layout changed, or when it has dynamic offsets (which may have moved).
class BindGroupDirtyState {
  public:
    void OnSetBindGroup(uint32_t index,
                        BindGroupBase* group,
                        uint32_t dynamic_offset_count,
                        const uint32_t* dynamic_offsets);

    struct Plan {
        /// Groups of the last applied layout whose registers are cleared first (compute passes).
        BindGroupMask unapply;
        /// Groups bound again, in ascending order.
        BindGroupMask rebind;
    };
    /// The plan of the next apply, after which both dirty sets are empty. With a new layout,
    /// `inherited` are the leading groups it shares with the last applied one.
    Plan TakePlan(bool layout_changed,
                  BindGroupMask layout_mask,
                  BindGroupMask inherited,
                  BindGroupMask last_layout_mask);

    BindGroupBase* GetBindGroup(uint32_t index) const { return bind_groups_[index]; }
    const std::vector<uint64_t>& GetDynamicOffsets(uint32_t index) const {
        return dynamic_offsets_[index];
    }
    BindGroupMask GetDirtyGroups() const { return dirty_groups_; }
    BindGroupMask GetDirtyGroupsToRebind() const { return dirty_groups_to_rebind_; }

  private:
    BindGroupMask dirty_groups_;
    BindGroupMask dirty_groups_to_rebind_;
    BindGroupMask layout_group_mask_;
    std::array<BindGroupBase*, kMaxBindGroups> bind_groups_ = {};
    std::array<std::vector<uint64_t>, kMaxBindGroups> dynamic_offsets_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BIND_GROUP_DIRTY_STATE_D3D11_H_
