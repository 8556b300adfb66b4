// Tests of fault injection: counting, arming, resets and the switch.

#include "vorn/native/fault_injection.h"

#include <vector>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Every test leaves the facility as a fresh process has it, so the first check holds in any
// order of the tests.
class FaultInjectionTest : public testing::Test {
  protected:
    void TearDown() override {
        DisableFaultInjection();
        ResetFaultInjection();
    }

    static std::vector<bool> Decisions(int count) {
        std::vector<bool> decisions;
        for (int i = 0; i < count; ++i) {
            decisions.push_back(ShouldInjectFault());
        }
        return decisions;
    }
};

TEST_F(FaultInjectionTest, StartsSwitchedOffWithNothingCounted) {
    EXPECT_FALSE(IsFaultInjectionEnabled());
    EXPECT_EQ(TakeFaultInjectionCallCount(), 0u);
    EXPECT_EQ(Decisions(4), std::vector<bool>({false, false, false, false}));
}

TEST_F(FaultInjectionTest, FailsExactlyTheArmedCall) {
    InjectFaultAtCall(2);
    EXPECT_EQ(Decisions(4), std::vector<bool>({false, false, true, false}));
    // Fired once: the next round of the same numbers stays quiet.
    ResetFaultInjection();
    EXPECT_EQ(Decisions(4), std::vector<bool>({false, false, false, false}));
}

TEST_F(FaultInjectionTest, IndexZeroIsTheFirstCallAfterAReset) {
    Decisions(3);
    ResetFaultInjection();
    InjectFaultAtCall(0);
    EXPECT_EQ(Decisions(2), std::vector<bool>({true, false}));
}

TEST_F(FaultInjectionTest, TakingTheCountResetsIt) {
    Decisions(5);
    EXPECT_EQ(TakeFaultInjectionCallCount(), 5u);
    EXPECT_EQ(TakeFaultInjectionCallCount(), 0u);
}

TEST_F(FaultInjectionTest, TakingTheCountDisarms) {
    InjectFaultAtCall(1);
    Decisions(1);
    EXPECT_EQ(TakeFaultInjectionCallCount(), 1u);
    EXPECT_EQ(Decisions(3), std::vector<bool>({false, false, false}));
}

TEST_F(FaultInjectionTest, AnIndexAlreadyPassedFiresOnlyAfterAReset) {
    Decisions(3);
    InjectFaultAtCall(1);
    EXPECT_EQ(Decisions(5), std::vector<bool>({false, false, false, false, false}));
    // The reset disarms too, so the arming is made again after it.
    ResetFaultInjection();
    InjectFaultAtCall(1);
    EXPECT_EQ(Decisions(3), std::vector<bool>({false, true, false}));
}

TEST_F(FaultInjectionTest, ArmingAgainReplacesTheEarlierIndex) {
    InjectFaultAtCall(1);
    InjectFaultAtCall(3);
    EXPECT_EQ(Decisions(5), std::vector<bool>({false, false, false, true, false}));
}

TEST_F(FaultInjectionTest, TheDecisionIgnoresTheSwitch) {
    EXPECT_FALSE(IsFaultInjectionEnabled());
    InjectFaultAtCall(0);
    EXPECT_TRUE(ShouldInjectFault());

    EnableFaultInjection();
    EXPECT_TRUE(IsFaultInjectionEnabled());
    EXPECT_EQ(Decisions(2), std::vector<bool>({false, false}));
}

TEST_F(FaultInjectionTest, TheSwitchLeavesCountAndArmingAlone) {
    InjectFaultAtCall(2);
    Decisions(1);
    EnableFaultInjection();
    DisableFaultInjection();
    EXPECT_FALSE(IsFaultInjectionEnabled());
    EXPECT_EQ(Decisions(2), std::vector<bool>({false, true}));
    EXPECT_EQ(TakeFaultInjectionCallCount(), 3u);
}

}  // namespace
}  // namespace vorn::native
