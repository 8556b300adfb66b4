// The watchdog of tests whose waits have no time-out: past its limit it reports and ends the
// process, and a test that returns in time dismisses it.

#include "kest/utils/test/watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "gtest/gtest.h"

namespace kest::test {
namespace {

// The child blocks for ever, as a wait without a time-out that is never woken does; a limit of
// nothing passes at once.
TEST(WatchdogDeathTest, AWaitPastTheLimitEndsTheProcessWithAReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Watchdog watchdog("a wait that is never woken", std::chrono::seconds(0),
                              [] { return std::string("serial 7 of 7"); });
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock<std::mutex> lock(mutex);
            never.wait(lock, [] { return false; });
        },
        "WatchdogDeathTest.AWaitPastTheLimitEndsTheProcessWithAReport: the watchdog of a wait "
        "that is never woken expired: waited [0-9.]+ s of a limit of 0.0 s .*; the wait cannot "
        "be interrupted, so the process ends\n.*what it waited on: serial 7 of 7\n.*in the last "
        "[0-9.]+ s the process's [0-9]+ threads used");
}

// The watchdog of a test that returns ends with it, its thread gone, however long its limit.
TEST(Watchdog, ATestThatReturnsDismissesIt) {
    const size_t threads = ThreadTimes::Now().threads.size();
    ASSERT_GT(threads, 0u);
    {
        Watchdog watchdog("a wait that returns", std::chrono::hours(24));
        EXPECT_EQ(ThreadTimes::Now().threads.size(), threads + 1);
    }
    EXPECT_EQ(ThreadTimes::Now().threads.size(), threads);
}

}  // namespace
}  // namespace kest::test
