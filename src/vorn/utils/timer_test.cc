// Tests of the stopwatch: it measures what it is given to measure and freezes when stopped.
#include "vorn/utils/timer.h"

#include <gtest/gtest.h>

#include "vorn/utils/system_utils.h"

namespace vorn::utils {
namespace {

TEST(TimerTest, MeasuresASleepAndFreezesWhenStopped) {
    std::unique_ptr<Timer> timer = MakeTimer();
    EXPECT_EQ(timer->ElapsedSeconds(), 0.0);

    timer->Start();
    SleepMicroseconds(20000);
    double running = timer->ElapsedSeconds();
    EXPECT_GE(running, 0.02);
    // A loaded machine can oversleep, but not by seconds.
    EXPECT_LT(running, 5.0);
    EXPECT_GE(timer->ElapsedSeconds(), running);

    timer->Stop();
    double stopped = timer->ElapsedSeconds();
    SleepMicroseconds(5000);
    EXPECT_EQ(timer->ElapsedSeconds(), stopped);

    // A new start measures from there.
    timer->Start();
    EXPECT_LT(timer->ElapsedSeconds(), stopped);
}

TEST(TimerTest, AbsoluteSecondsMoveForward) {
    std::unique_ptr<Timer> timer = MakeTimer();
    double before = timer->AbsoluteSeconds();
    SleepMicroseconds(2000);
    double after = timer->AbsoluteSeconds();
    EXPECT_GE(after - before, 0.002);
}

}  // namespace
}  // namespace vorn::utils
