// Tests of which bind groups a pass binds again, and which it clears first, before a draw or
// dispatch.

#include "vorn/native/d3d11/bind_group_dirty_state_d3d11.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace vorn::native::d3d11 {
namespace {

// Groups are only compared, never reached.
BindGroupBase* Group(uintptr_t id) {
    // Distinct ids give distinct pointers, and ids from 1 up differ from the null a fresh state
    // holds, so the first set of a group counts as a change.
    return reinterpret_cast<BindGroupBase*>(id * 64);
}

// Group 0 is the rightmost character: "0100" is group 2 alone.
BindGroupMask Mask(const char* bits) {
    return BindGroupMask(std::string(bits));
}

class BindGroupDirtyStateTest : public ::testing::Test {
  protected:
    // A first apply with a layout of groups `mask`, after which nothing is dirty.
    void StartWithLayout(const char* mask) {
        // This has to come before OnSetBindGroup, which marks nothing for groups outside the
        // current layout. The last layout's mask is empty, so the dropped plan had nothing to
        // clear.
        state_.TakePlan(true, Mask(mask), Mask("0000"), Mask("0000"));
    }
    BindGroupDirtyState state_;
};

TEST_F(BindGroupDirtyStateTest, SettingTheSameGroupAgainMarksOnlyDynamicOffsets) {
    StartWithLayout("0001");
    state_.OnSetBindGroup(0, Group(1), 0, nullptr);
    EXPECT_EQ(state_.GetDirtyGroups(), Mask("0001"));
    // Taking the plan empties both sets, so the marks checked next come from the next call alone.
    state_.TakePlan(false, Mask("0001"), Mask("0000"), Mask("0001"));

    state_.OnSetBindGroup(0, Group(1), 0, nullptr);
    EXPECT_EQ(state_.GetDirtyGroups(), Mask("0000"));
    EXPECT_EQ(state_.GetDirtyGroupsToRebind(), Mask("0000"));

    const uint32_t offsets[] = {256, 512};
    state_.OnSetBindGroup(0, Group(1), 2, offsets);
    EXPECT_EQ(state_.GetDirtyGroups(), Mask("0000"));
    // The object is the same, so its registers can be overwritten without being cleared, but the
    // offsets may have moved.
    EXPECT_EQ(state_.GetDirtyGroupsToRebind(), Mask("0001"));
    EXPECT_EQ(state_.GetDynamicOffsets(0), (std::vector<uint64_t>{256, 512}));

    BindGroupDirtyState::Plan plan =
        state_.TakePlan(false, Mask("0001"), Mask("0000"), Mask("0001"));
    EXPECT_EQ(plan.rebind, Mask("0001"));
    EXPECT_EQ(plan.unapply, Mask("0000"));
}

TEST_F(BindGroupDirtyStateTest, AGroupOutsideTheLayoutWaitsForALayoutThatUsesIt) {
    StartWithLayout("0001");
    state_.OnSetBindGroup(2, Group(7), 0, nullptr);
    EXPECT_EQ(state_.GetBindGroup(2), Group(7));
    EXPECT_EQ(state_.GetDirtyGroups(), Mask("0000"));

    // The new layout shares group 0 with the old one and adds group 2.
    BindGroupDirtyState::Plan plan =
        state_.TakePlan(true, Mask("0101"), Mask("0001"), Mask("0001"));
    // Group 0 is inherited and stays bound; group 2 is picked up from what was stored while the
    // layout lacked it.
    EXPECT_EQ(plan.rebind, Mask("0100"));
    // The last layout had no group 2, so there are no old registers of it to clear.
    EXPECT_EQ(plan.unapply, Mask("0000"));
}

TEST_F(BindGroupDirtyStateTest, LayoutChangesKeepOnlyTheInheritedGroups) {
    struct Case {
        const char* name;
        const char* new_mask;
        const char* inherited;
        const char* rebind;
        const char* unapply;
    };
    // Each case starts from layout 0011 with both groups bound. In the last one group 1 is cleared
    // but not bound again, because the new layout has no place for it.
    const Case kCases[] = {
        {"the first group layouts are the same", "0011", "0001", "0010", "0010"},
        {"nothing is shared", "0011", "0000", "0011", "0011"},
        {"a smaller layout", "0001", "0001", "0000", "0010"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        // A state of its own keeps one case's layout and groups out of the next.
        BindGroupDirtyState state;
        state.TakePlan(true, Mask("0011"), Mask("0000"), Mask("0000"));
        state.OnSetBindGroup(0, Group(1), 0, nullptr);
        state.OnSetBindGroup(1, Group(2), 0, nullptr);
        state.TakePlan(false, Mask("0011"), Mask("0000"), Mask("0011"));

        BindGroupDirtyState::Plan plan =
            state.TakePlan(true, Mask(test.new_mask), Mask(test.inherited), Mask("0011"));
        EXPECT_EQ(plan.rebind, Mask(test.rebind));
        EXPECT_EQ(plan.unapply, Mask(test.unapply));
    }
}

TEST_F(BindGroupDirtyStateTest, ReplacingAGroupClearsItsOldRegistersFirst) {
    StartWithLayout("0011");
    state_.OnSetBindGroup(0, Group(1), 0, nullptr);
    state_.OnSetBindGroup(1, Group(2), 0, nullptr);
    state_.TakePlan(false, Mask("0011"), Mask("0000"), Mask("0011"));

    state_.OnSetBindGroup(1, Group(3), 0, nullptr);
    BindGroupDirtyState::Plan plan =
        state_.TakePlan(false, Mask("0011"), Mask("0000"), Mask("0011"));
    // Group 0 was not set again, so it is neither cleared nor rebound.
    EXPECT_EQ(plan.unapply, Mask("0010"));
    EXPECT_EQ(plan.rebind, Mask("0010"));
}

}  // namespace
}  // namespace vorn::native::d3d11
