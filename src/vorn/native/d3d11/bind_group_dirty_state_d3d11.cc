// BindGroupDirtyState: which bind groups of a pass must be bound, or unbound, before the next
// draw or dispatch.

#include "vorn/native/d3d11/bind_group_dirty_state_d3d11.h"

namespace vorn::native::d3d11 {

// Two sets collect the work between applies: dirty_groups_ has the groups whose object changed or
// that a new layout does not inherit, and dirty_groups_to_rebind_ has those plus groups set again
// with dynamic offsets. OnSetBindGroup adds to them, and TakePlan turns them into a plan and
// empties them.
void BindGroupDirtyState::OnSetBindGroup(uint32_t index,
                                         BindGroupBase* group,
                                         uint32_t dynamic_offset_count,
                                         const uint32_t* dynamic_offsets) {
    // A group the layout lacks is only stored; TakePlan marks it once a new layout brings it in.
    if (layout_group_mask_[index]) {
        if (bind_groups_[index] != group) {
            dirty_groups_.set(index);
            dirty_groups_to_rebind_.set(index);
        }
        if (dynamic_offset_count != 0) {
            dirty_groups_to_rebind_.set(index);
        }
    }
    bind_groups_[index] = group;
    dynamic_offsets_[index].assign(dynamic_offsets, dynamic_offsets + dynamic_offset_count);
}

BindGroupDirtyState::Plan BindGroupDirtyState::TakePlan(bool layout_changed,
                                                        BindGroupMask layout_mask,
                                                        BindGroupMask inherited,
                                                        BindGroupMask last_layout_mask) {
    BindGroupMask not_inherited;
    if (layout_changed) {
        layout_group_mask_ = layout_mask;
        not_inherited = ~inherited;
        dirty_groups_ |= not_inherited;
        dirty_groups_to_rebind_ |= not_inherited;
        dirty_groups_ &= layout_group_mask_;
        dirty_groups_to_rebind_ &= layout_group_mask_;
    }
    Plan plan;
    // The new layout's mask does not limit not_inherited, so a dropped group is still cleared:
    // going from 0011 to 0001 with 0001 inherited gives 0010.
    plan.unapply = (not_inherited | dirty_groups_) & last_layout_mask;
    plan.rebind = dirty_groups_to_rebind_;
    dirty_groups_.reset();
    dirty_groups_to_rebind_.reset();
    return plan;
}

}  // namespace vorn::native::d3d11
