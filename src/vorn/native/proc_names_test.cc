// Tests of the native procedure names: every slot by name, byte order and unknown names.

#include "vorn/native/proc_names.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

int SlotOf(const char* name) {
    return FindNativeProcSlot(name);
}

TEST(ProcNames, EverySlotIsFoundUnderItsName) {
    for (size_t slot = 0; slot < kCProcedureSlotCount; ++slot) {
        SCOPED_TRACE(kCProcedureSlots[slot].name);
        EXPECT_EQ(SlotOf(kCProcedureSlots[slot].name), static_cast<int>(slot));
    }
}

TEST(ProcNames, ListedNamesAreTheOperationsInByteOrder) {
    std::vector<const char*> names = GetNativeProcNames();
    ASSERT_EQ(names.size(), 221u);
    EXPECT_STREQ(names.front(), "wgpuAdapterCreateDevice");
    EXPECT_STREQ(names.back(), "wgpuTextureViewSetLabel");
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i - 1] << " " << names[i];
    }
    for (const char* name : names) {
        EXPECT_STRNE(name, "wgpuCreateInstance");
        EXPECT_STRNE(name, "wgpuGetProcAddress");
        EXPECT_STRNE(name, "wgpuAdapterPropertiesFreeMembers");
    }
}

TEST(ProcNames, WholeNamesSortReferenceAndReleaseInAndLayoutBeforeGroup) {
    std::vector<const char*> names = GetNativeProcNames();
    ASSERT_EQ(names.size(), 221u);
    EXPECT_STREQ(names[6], "wgpuAdapterReference");
    EXPECT_STREQ(names[7], "wgpuAdapterRelease");
    EXPECT_STREQ(names[8], "wgpuAdapterRequestDevice");
    EXPECT_STREQ(names[9], "wgpuBindGroupLayoutReference");
    EXPECT_STREQ(names[11], "wgpuBindGroupLayoutSetLabel");
    EXPECT_STREQ(names[12], "wgpuBindGroupReference");
    EXPECT_STREQ(names[14], "wgpuBindGroupSetLabel");
    EXPECT_STREQ(names[17], "wgpuBufferGetMapState");
    EXPECT_STREQ(names[18], "wgpuBufferGetMappedRange");
}

TEST(ProcNames, KnownNamesReachTheirSlots) {
    struct Case {
        const char* name;
        int slot;
    };
    const Case cases[] = {
        {"wgpuAdapterCreateDevice", 5},
        {"wgpuTextureViewSetLabel", 223},
        {"wgpuBufferGetMapState", 22},
        {"wgpuBufferGetMappedRange", 23},
        {"wgpuQueueOnSubmittedWorkDone", 132},
        {"wgpuQueueOnSubmittedWorkDoneF", 133},
        {"wgpuRenderBundleEncoderFinish", 147},
        {"wgpuRenderBundleSetLabel", 140},
        // The free functions are found after the table although it does not hold them.
        {"wgpuAdapterPropertiesFreeMembers", 0},
        {"wgpuCreateInstance", 1},
        {"wgpuGetInstanceFeatures", 2},
        {"wgpuGetProcAddress", 3},
        {"wgpuSharedTextureMemoryEndAccessStateFreeMembers", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SlotOf(c.name), c.slot);
    }
}

TEST(ProcNames, OtherNamesAreNotFound) {
    const char* cases[] = {
        "",
        "wgpuadapterCreateDevice",   // one letter in the other case
        "wgpuAdapterCreateDevicE",   // likewise, at the end
        "wgpuAdapterCreate",         // a proper prefix of an operation's name
        "wgpuBuffer",                // a prefix of several
        "wgpuTextureViewSetLabelX",  // sorts after the last row
        "wgpuZ",                     // likewise
        "A",                         // sorts before the first row
        "wgpuCreateInstanceX",       // a free function's name with more after it
        "wgpuSharedTextureMemoryEndAccessStateFreeMember",
        "wgpuDeviceCreateBuffer ",
    };
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SlotOf(name), -1);
    }
    EXPECT_EQ(SlotOf(nullptr), -1);
}

TEST(ProcNames, NameRowsPointAtTheSlotOfTheSameName) {
    for (const NativeProcName& row : kNativeProcNames) {
        SCOPED_TRACE(row.name);
        ASSERT_LT(row.slot, kCProcedureSlotCount);
        EXPECT_GE(row.slot, kFreeFunctionCount);
        EXPECT_STREQ(kCProcedureSlots[row.slot].name, row.name);
    }
}

}  // namespace
}  // namespace vorn::native
