// Tests of the toggle table, toggle states and their stages.

#include "vorn/native/toggles.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

// Checks the toggle table, lookup by name, and the rules by which toggle states are filled,
// inherited, forced and narrowed. Most tests build a state for a stage, from a descriptor or with
// direct calls, and then read it back through the queries for set and enabled. Those two answers
// are checked separately, because a toggle can have a value and still be off. Tests that compare
// lists of names first copy them into strings, so that the text is compared and not the pointers.
std::vector<std::string> Names(const std::vector<const char*>& names) {
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(Toggles, TheTableHasItsNumbersNamesAndStages) {
    std::vector<const ToggleInfo*> infos = AllToggleInfos();
    // Stops the test on a wrong count, since the fixed indexes below, up to 81, would otherwise
    // read past the end.
    ASSERT_EQ(infos.size(), 82u);
    EXPECT_STREQ(infos[0]->name, "emulate_store_and_msaa_resolve");
    EXPECT_STREQ(infos[10]->name, "skip_validation");
    EXPECT_STREQ(infos[26]->name, "allow_unsafe_apis");
    EXPECT_STREQ(infos[77]->name, "use_kest_ir");
    EXPECT_STREQ(infos[81]->name,
                 "no_workaround_dst_alpha_as_src_blend_factor_for_both_color_and_alpha_does_not_"
                 "work");
    std::set<std::string> names;
    for (size_t index = 0; index < infos.size(); ++index) {
        SCOPED_TRACE(infos[index]->name);
        // `insert` reports false in `second` for a name already in the set, so a duplicate fails
        // at its second appearance.
        EXPECT_TRUE(names.insert(infos[index]->name).second) << "names are unique";
        // Must be an ASSERT: `strlen` on the next line needs a non-null pointer.
        ASSERT_NE(infos[index]->description, nullptr);
        EXPECT_GT(std::strlen(infos[index]->description), 0u);
        // Device is the expected stage except for numbers 23 (`use_dxc`) and 26
        // (`allow_unsafe_apis`), so moving a table row breaks this check too.
        ToggleStage expected = ToggleStage::Device;
        if (index == 23) {
            expected = ToggleStage::Adapter;
        } else if (index == 26) {
            expected = ToggleStage::Instance;
        }
        EXPECT_EQ(infos[index]->stage, expected);
    }
    EXPECT_STREQ(GetToggleInfo(Toggle::SkipValidation)->description,
                 "Skip expensive validation of Vorn commands.");
    EXPECT_STREQ(ToggleEnumToName(Toggle::UseDXC), "use_dxc");
}

TEST(Toggles, NamesAreLookedUpExactly) {
    TogglesInfo info;
    EXPECT_EQ(info.ToggleNameToEnum("skip_validation"), Toggle::SkipValidation);
    // Near misses: wrong case, a trailing space, a mere prefix, the empty string and null. Each
    // has to give the "not found" result from both lookups.
    for (const char* name : std::initializer_list<const char*>{
             "Skip_validation", "skip_validation ", "skip", "", nullptr}) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        EXPECT_EQ(info.ToggleNameToEnum(name), Toggle::InvalidEnum);
        EXPECT_EQ(info.GetToggleInfo(name), nullptr);
    }
    // Compares addresses: lookup by name and lookup by enumerator must hand out the same record,
    // not equal copies.
    EXPECT_EQ(info.GetToggleInfo("use_kest_ir"), GetToggleInfo(Toggle::UseKestIR));
}

TEST(Toggles, AnEmptyStateHasNothingSet) {
    TogglesState state = TogglesState::CreateFromTogglesDescriptor(nullptr, ToggleStage::Device);
    EXPECT_EQ(state.GetStage(), ToggleStage::Device);
    for (size_t index = 0; index < kToggleCount; ++index) {
        EXPECT_FALSE(state.IsSet(static_cast<Toggle>(index)));
        EXPECT_FALSE(state.IsEnabled(static_cast<Toggle>(index)));
    }
    EXPECT_TRUE(state.GetEnabledToggleNames().empty());
    EXPECT_TRUE(state.GetDisabledToggleNames().empty());
}

TEST(Toggles, DescriptorsSkipUnknownNamesAndLaterStagesAndDisableLast) {
    std::vector<const char*> enabled = {"skip_validation", "no_such_toggle", "dump_shaders",
                                        "use_dxc", "allow_unsafe_apis"};
    std::vector<const char*> disabled = {"dump_shaders", "disable_robustness"};
    WGPUVornTogglesDescriptor descriptor = testing_utils::TogglesDescriptor(enabled, disabled);

    // The same descriptor is read at two stages. At Instance (0), `use_dxc` (Adapter, 1) and the
    // Device toggles (2) come later and are dropped; at Device nothing is too late, and only the
    // unknown name is skipped.
    TogglesState instance =
        TogglesState::CreateFromTogglesDescriptor(&descriptor, ToggleStage::Instance);
    // Only the instance-stage toggle is taken at the instance stage.
    EXPECT_EQ(Names(instance.GetEnabledToggleNames()),
              std::vector<std::string>{"allow_unsafe_apis"});
    EXPECT_TRUE(instance.GetDisabledToggleNames().empty());

    TogglesState device =
        TogglesState::CreateFromTogglesDescriptor(&descriptor, ToggleStage::Device);
    EXPECT_EQ(Names(device.GetEnabledToggleNames()),
              (std::vector<std::string>{"skip_validation", "use_dxc", "allow_unsafe_apis"}));
    // Toggle order, not descriptor order: `disable_robustness` is number 24 and `dump_shaders`
    // number 31, though the list above names them the other way round.
    EXPECT_EQ(Names(device.GetDisabledToggleNames()),
              (std::vector<std::string>{"disable_robustness", "dump_shaders"}));
    EXPECT_TRUE(device.IsSet(Toggle::DumpShaders));
    EXPECT_FALSE(device.IsEnabled(Toggle::DumpShaders));
}

TEST(Toggles, InheritanceKeepsOwnValuesUnlessTheParentForcedThem) {
    TogglesState parent(ToggleStage::Adapter);
    parent.Set(Toggle::UseDXC, true, false);
    parent.Set(Toggle::DisableRobustness, true, true);
    parent.Set(Toggle::DumpShaders, true, false);

    TogglesState child(ToggleStage::Device);
    // Both of the child's own values disagree with the parent. Only `DisableRobustness` is forced
    // there, so only that one flips to true.
    child.Set(Toggle::UseDXC, false, false);
    child.Set(Toggle::DisableRobustness, false, false);
    child.InheritFrom(parent);

    EXPECT_FALSE(child.IsEnabled(Toggle::UseDXC));
    EXPECT_TRUE(child.IsEnabled(Toggle::DisableRobustness)) << "a forced value wins";
    EXPECT_TRUE(child.IsEnabled(Toggle::DumpShaders));
    // Set by neither state, so inheriting must not give it a value.
    EXPECT_FALSE(child.IsSet(Toggle::SkipValidation));
}

TEST(Toggles, DefaultOnlyFillsAToggleWithoutAValue) {
    TogglesState state(ToggleStage::Device);
    // An explicit false counts as a value, so the `Default` call below must leave it alone.
    state.Set(Toggle::TimestampQuantization, false, false);
    state.Default(Toggle::TimestampQuantization, true);
    state.Default(Toggle::LazyClearResourceOnFirstUse, true);
    EXPECT_FALSE(state.IsEnabled(Toggle::TimestampQuantization));
    EXPECT_TRUE(state.IsEnabled(Toggle::LazyClearResourceOnFirstUse));
}

TEST(Toggles, ForcingToAnotherValueWarnsOnce) {
    TogglesState state(ToggleStage::Device);
    // Capture has to start before the first `ForceSet`. The exact comparison below then also
    // proves that the first two calls printed nothing.
    testing::internal::CaptureStderr();
    state.ForceSet(Toggle::VulkanUseD32S8, true);  // unset: no warning
    state.ForceSet(Toggle::VulkanUseD32S8, true);  // same value: no warning
    state.ForceSet(Toggle::VulkanUseD32S8, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Forcing toggle \"vulkan_use_d32s8\" to 0 when it was 1\n");
    EXPECT_FALSE(state.IsEnabled(Toggle::VulkanUseD32S8));
}

TEST(Toggles, CacheKeysRecordTheEnabledBitsInTwoWords) {
    TogglesState state(ToggleStage::Device);
    state.Set(Toggle::UseKestIR, true, false);
    // Set and forced but not enabled, so it must add no bit: the first word stays 0.
    state.Set(Toggle::SkipValidation, false, true);
    // `UseKestIR` is number 77, which falls in the second word at bit 77 - 64 = 13.
    EXPECT_EQ(state.GetEnabledBitWords(), (std::array<uint64_t, 2>{0, uint64_t{1} << 13}));
    state.Set(Toggle::EmulateStoreAndMSAAResolve, true, false);
    // Toggle 0 is the lowest bit of the first word, hence the value 1.
    EXPECT_EQ(state.GetEnabledBitWords()[0], 1u);
}

TEST(Toggles, LaterStagesStayWithinWhatTheInstanceAllows) {
    TogglesState instance(ToggleStage::Instance);
    instance.Default(Toggle::AllowUnsafeAPIs, false);
    TogglesState device(ToggleStage::Device);
    device.Set(Toggle::AllowUnsafeAPIs, true, false);
    device.KeepUnsafeAPIsWithin(instance);
    // Narrowing turns the toggle off but leaves it set, so it still has a value of its own.
    EXPECT_TRUE(device.IsSet(Toggle::AllowUnsafeAPIs));
    EXPECT_FALSE(device.IsEnabled(Toggle::AllowUnsafeAPIs));

    // `Set` is needed here, because `Default` would not replace the false given above.
    instance.Set(Toggle::AllowUnsafeAPIs, true, false);
    TogglesState allowed(ToggleStage::Device);
    allowed.Set(Toggle::AllowUnsafeAPIs, true, false);
    allowed.KeepUnsafeAPIsWithin(instance);
    EXPECT_TRUE(allowed.IsEnabled(Toggle::AllowUnsafeAPIs));
}

TEST(TogglesDeathTest, ANumberBeyondTheTableStopsTheProcess) {
    TogglesState state(ToggleStage::Device);
    // `InvalidEnum` equals `EnumCount`, 82, one past the last valid number. The statement runs in
    // a child process, whose error output must contain the quoted text.
    EXPECT_DEATH(state.IsEnabled(Toggle::InvalidEnum), "invalid bitset position");
}

}  // namespace
}  // namespace vorn::native
