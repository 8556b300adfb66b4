// Tests of the installed C procedure table: empty at start, copied or emptied when installed.

#include "vorn/native/c_procedure_table.h"

#include <cstring>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

bool AllSlotsEmpty(const CProcedureTable& table) {
    static const CProcedureTable kEmpty = {};
    return std::memcmp(&table, &kEmpty, sizeof(table)) == 0;
}

// Taken before main runs, so before any test could install a table.
const bool kEmptyAtStart = AllSlotsEmpty(GetInstalledCProcedureTable());

WGPUBufferMapState MappedState(WGPUBuffer) {
    return WGPUBufferMapState_Mapped;
}

class CProcedureTableTest : public testing::Test {
  protected:
    void TearDown() override { SetCProcedureTable(nullptr); }
};

TEST_F(CProcedureTableTest, EveryProcessStartsWithAnEmptyTable) {
    EXPECT_TRUE(kEmptyAtStart);
}

// A call through an empty slot names the function and stops the program, whether no table was
// installed or the installed one lacks the function.
TEST_F(CProcedureTableTest, AnEmptySlotNamesItsFunctionAndAborts) {
    EXPECT_DEATH(
        {
            SetCProcedureTable(nullptr);
            wgpuCreateInstance(nullptr);
        },
        "^wgpuCreateInstance was called with no implementation installed: a program installs one "
        "with SetCProcedureTable \\(the native one is vorn::native::GetNativeProcTable\\(\\)\\) "
        "before its first WebGPU call.\n");
    CProcedureTable table = {};
    table.bufferGetMapState = MappedState;
    EXPECT_DEATH(
        {
            SetCProcedureTable(&table);
            wgpuBufferUnmap(nullptr);
        },
        "^wgpuBufferUnmap was called with no implementation installed");
}

TEST_F(CProcedureTableTest, InstallingCopiesAndNullEmptiesEverySlot) {
    CProcedureTable table = {};
    table.bufferGetMapState = MappedState;
    SetCProcedureTable(&table);
    EXPECT_EQ(GetInstalledCProcedureTable().bufferGetMapState, &MappedState);
    EXPECT_EQ(wgpuBufferGetMapState(nullptr), WGPUBufferMapState_Mapped);

    // The caller's record is not kept.
    table.bufferGetMapState = nullptr;
    EXPECT_EQ(GetInstalledCProcedureTable().bufferGetMapState, &MappedState);

    SetCProcedureTable(nullptr);
    EXPECT_TRUE(AllSlotsEmpty(GetInstalledCProcedureTable()));
}

}  // namespace
}  // namespace vorn::native
