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
    const Deadline deadline(std::chrono::seconds(0));
    EXPECT_TRUE(deadline.Passed());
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
    EXPECT_THAT(text, ::testing::MatchesRegex(".*\\); meanwhile every task of the machine stalled "
                                              "[0-9]+\\.[0-9] s on memory and [0-9]+\\.[0-9] s on "
                                              "I/O"));
    const MachineStalls stalls = MachineStalls::Now();
    EXPECT_GE(stalls.memory, 0);
    EXPECT_GE(stalls.io, 0);
}

}  // namespace
}  // namespace kest::test
