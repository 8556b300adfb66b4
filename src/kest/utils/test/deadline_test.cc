// What a deadline that passed says: the time waited against the limit, and how long the machine
// stalled meanwhile, where the system tells.

#include "kest/utils/test/deadline.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kest::test {
namespace {

TEST(Deadline, APassedDeadlineNamesTheTimeWaitedTheLimitAndTheMachinesStalls) {
    // Whether it has passed depends on how the machine stalls meanwhile, which the next test
    // sets itself.
    const Deadline deadline(std::chrono::seconds(0));
    const std::string text = deadline.Describe();
    EXPECT_THAT(text, ::testing::MatchesRegex("waited [0-9]+\\.[0-9] s of a limit of 0\\.0 s "
                                              "\\(0\\.0 s × [0-9]+ for the .* build\\).*"));
    // The stalls are read from Linux's pressure files, which a kernel without them lacks.
    std::FILE* pressure = std::fopen("/proc/pressure/memory", "r");
    if (pressure == nullptr) {
        EXPECT_EQ(text.find("stalled"), std::string::npos) << text;
        GTEST_SKIP() << "this system shows no pressure stall information";
    }
    std::fclose(pressure);
    EXPECT_THAT(text,
                ::testing::MatchesRegex(".*\\); meanwhile every task of the machine stalled "
                                        "[0-9]+\\.[0-9] s on memory and [0-9]+\\.[0-9] s on "
                                        "I/O(, of which the limit did not count [0-9.]+ s)?"));
    const MachineStalls stalls = MachineStalls::Now();
    EXPECT_GE(stalls.memory, 0);
    EXPECT_GE(stalls.io, 0);
}

// The machine's stalls as a test sets them, in seconds since boot.
MachineStalls test_stalls;
MachineStalls TestStalls() {
    return test_stalls;
}

// A deadline does not count the time in which the whole machine was stalled: with no stall it
// passes at its limit, and an hour of stall after it began moves it on by an hour; it says so.
TEST(Deadline, TheMachinesStallsDoNotCountAgainstTheLimit) {
    test_stalls = {.memory = 100, .io = 5};
    const Deadline unstalled(std::chrono::seconds(0), Deadline::Clock::duration::zero(),
                             &TestStalls);
    EXPECT_TRUE(unstalled.Passed());
    EXPECT_EQ(unstalled.Describe().find("did not count"), std::string::npos);

    const Deadline stalled(std::chrono::seconds(0), Deadline::Clock::duration::zero(), &TestStalls);
    test_stalls = {.memory = 100 + 3000, .io = 5 + 600};
    EXPECT_FALSE(stalled.Passed());
    EXPECT_GT(stalled.LeftMilliseconds(), 3000 * 1000);
    EXPECT_GT(stalled.End(), Deadline::Clock::now() + std::chrono::minutes(59));
    EXPECT_THAT(stalled.Describe(),
                ::testing::EndsWith("; meanwhile every task of the machine stalled 3000.0 s on "
                                    "memory and 600.0 s on I/O, of which the limit did not count "
                                    "3600.0 s"));
    // Stalls read once do not move it again.
    EXPECT_FALSE(stalled.Passed());
    EXPECT_LE(stalled.End(), Deadline::Clock::now() + std::chrono::hours(1));

    // Where the system gives no stalls, the limit is the plain one.
    test_stalls = {};
    const Deadline unknown(std::chrono::seconds(0), Deadline::Clock::duration::zero(), &TestStalls);
    EXPECT_TRUE(unknown.Passed());
    EXPECT_EQ(unknown.Describe().find("stalled"), std::string::npos);
}

}  // namespace
}  // namespace kest::test
