// Tests of GetInstanceFeatures: its answer, chained records and null.

#include "vorn/native/free_functions.h"

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Calls GetInstanceFeatures on a zeroed record, on a chained one and on null, and checks the
// answer together with the fields that a refusal must leave alone.
TEST(GetInstanceFeatures, ReportsTimedWaitsOnAtMost64Futures) {
    WGPUInstanceFeatures features = {};
    EXPECT_TRUE(GetInstanceFeatures(&features));
    EXPECT_EQ(features.timedWaitAnyEnable, 1u);
    EXPECT_EQ(features.timedWaitAnyMaxCount, 64u);
}

TEST(GetInstanceFeatures, AChainedRecordIsLeftUntouched) {
    WGPUChainedStruct chain = {};
    WGPUInstanceFeatures features = {};
    features.nextInChain = &chain;
    // A value that is neither the zero default nor the 64 of a success, so any write would show.
    features.timedWaitAnyMaxCount = 7;
    EXPECT_FALSE(GetInstanceFeatures(&features));
    EXPECT_EQ(features.nextInChain, &chain);
    EXPECT_EQ(features.timedWaitAnyEnable, 0u);
    EXPECT_EQ(features.timedWaitAnyMaxCount, 7u);
}

TEST(GetInstanceFeatures, NullIsRefused) {
    EXPECT_FALSE(GetInstanceFeatures(nullptr));
}

}  // namespace
}  // namespace vorn::native
