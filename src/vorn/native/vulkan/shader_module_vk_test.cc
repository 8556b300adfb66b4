// Tests of SPIR-V shader modules on the Vulkan backend over lavapipe, through the C functions:
// what the reader refuses, and the pipelines of what it reads, on both roads of the SPIR-V
// writer. Only the verdicts are checked: lavapipe takes its time over such modules.

#include "gtest/gtest.h"
#include "vorn/native/deep_values_for_testing.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

class VulkanShaderModuleTest : public testing::VulkanTest {};

// Values that each spell out 60 nested arrays: past what the module may spell out, the reader
// refuses them at the module's creation; within it, the module and its pipeline are made, with
// the writer's syntax-tree road and with its IR road (the use_kest_ir toggle).
TEST_F(VulkanShaderModuleTest, ValuesSpellingOutTooManyTypesAreRefusedByTheReader) {
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "syntax tree");
        ASSERT_NE(RecreateDeviceOnRoad(use_ir), nullptr);
        testing_utils::ExpectDeepValuesVerdicts(device_, &callbacks_);
    }
}

// Modules whose cost was the product of two of their counts: past the reader's budget of what
// names take at their uses, refused at the module's creation; the others are made with their
// pipelines, on both roads.
TEST_F(VulkanShaderModuleTest, ProductsOfTwoCountsAreReadOrRefusedByTheReader) {
    for (const bool use_ir : {false, true}) {
        SCOPED_TRACE(use_ir ? "IR" : "syntax tree");
        ASSERT_NE(RecreateDeviceOnRoad(use_ir), nullptr);
        testing_utils::ExpectProductShapeVerdicts(device_, &callbacks_);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
