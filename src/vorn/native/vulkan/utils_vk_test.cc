// Tests of the Vulkan utilities: comparison functions and the device debug prefix in names.

#include "vorn/native/vulkan/utils_vk.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn::native::vulkan {
namespace {

// Checks the conversion of the eight compare functions and the two halves of the device debug
// prefix: MakeDeviceDebugPrefix, which produces it, and DebugPrefixFromObjectName, which cuts it
// off an object's name again. The functions work on plain values and strings, so no test here
// creates a Vulkan device.
TEST(VulkanUtils, CompareFunctionsMapToTheirVulkanOperations) {
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_Never), VK_COMPARE_OP_NEVER);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_Less), VK_COMPARE_OP_LESS);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_LessEqual), VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_Greater), VK_COMPARE_OP_GREATER);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_GreaterEqual), VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_Equal), VK_COMPARE_OP_EQUAL);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_NotEqual), VK_COMPARE_OP_NOT_EQUAL);
    EXPECT_EQ(ToVulkanCompareOp(WGPUCompareFunction_Always), VK_COMPARE_OP_ALWAYS);
}

TEST(VulkanUtils, TheDevicePrefixIsReadBackFromObjectNames) {
    struct Case {
        const char* name;
        std::string prefix;
    };
    // The separator is required: "VornDbg=7" alone gives an empty prefix, as does "VornDbg=;",
    // which has no number. The first separator ends the prefix, so a label may hold more of them.
    const Case cases[] = {
        {"VornDbg=7;Vorn_Queue", "VornDbg=7"},
        {"VornDbg=12345;Vorn_Buffer_label;with;separators", "VornDbg=12345"},
        {"VornDbg=7", ""},
        {"VornDbg=;", ""},
        {"Vorn_Queue", ""},
        {"vorndbg=7;Vorn_Queue", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(DebugPrefixFromObjectName(c.name), c.prefix);
    }
}

TEST(VulkanUtils, EveryNewPrefixTakesTheNextNumber) {
    // The counter is shared by the whole process, so the numbers are compared with each other, not
    // with fixed values.
    std::string first = MakeDeviceDebugPrefix();
    std::string second = MakeDeviceDebugPrefix();
    ASSERT_EQ(first.rfind("VornDbg=", 0), 0u);
    ASSERT_EQ(second.rfind("VornDbg=", 0), 0u);
    // Skips the eight characters of "VornDbg=" to reach the digits.
    EXPECT_EQ(std::stoull(second.substr(8)), std::stoull(first.substr(8)) + 1);
    EXPECT_GE(std::stoull(first.substr(8)), 1u);
}

}  // namespace
}  // namespace vorn::native::vulkan
