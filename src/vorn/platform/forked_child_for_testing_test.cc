// Tests of the forked children of the tests: what a child reports, and that a child that does not
// end is reported as hung within its scaled deadline, whether it is silent or keeps writing.

#include "vorn/platform/forked_child_for_testing.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"

namespace vorn::platform {
namespace {

using std::chrono::seconds;

// Writes `line` to the parent `count` times (for ever when `count` is negative), once every
// `interval_ms`.
void WriteLines(int to_parent, const char* line, int count, int interval_ms) {
    for (int i = 0; count < 0 || i < count; ++i) {
        if (write(to_parent, line, std::strlen(line)) < 0) {
            _exit(2);
        }
        usleep(static_cast<useconds_t>(interval_ms) * 1000);
    }
}

// Never returns, nor ends the child.
[[noreturn]] void Hang() {
    for (;;) {
        pause();
    }
}

struct Case {
    const char* name;
    int (*child)(int to_parent);
    ChildPatience patience;
    // What the report starts with, and whether the child was killed as hung.
    std::string report_start;
    bool hung;
};

const Case kCases[] = {
    {"EndsAtOnce", [](int) { return 0; }, kForkedChildPatience, "", false},
    {"ExitsWithAStatus", [](int) { return 3; }, kForkedChildPatience, "[the child exited with 3]",
     false},
    {"EndsWithASignal",
     [](int) {
         raise(SIGKILL);
         return 0;
     },
     kForkedChildPatience, "[the child ended with signal 9]", false},
    // Longer than its first deadline even under the sanitizers, with a line well within each
    // quiet one.
    {"WritesLongerThanItsFirstDeadline",
     [](int to_parent) {
         WriteLines(to_parent, ".", 15, 300);
         return 0;
     },
     {seconds(1), seconds(10), seconds(60)},
     "...............",
     false},
    {"NeverEnds",
     [](int) -> int { Hang(); },
     {seconds(2), seconds(2), seconds(2)},
     "[the child did not end: waited ",
     true},
    {"StopsWriting",
     [](int to_parent) -> int {
         WriteLines(to_parent, "tick\n", 2, 0);
         Hang();
     },
     {seconds(60), seconds(2), seconds(60)},
     "tick\ntick\n[the child did not end: waited ",
     true},
    // A child that shows progress for ever still ends at the whole limit.
    {"WritesForEver",
     [](int to_parent) {
         WriteLines(to_parent, "tick\n", -1, 100);
         return 0;
     },
     {seconds(1), seconds(1), seconds(3)},
     "tick\n",
     true},
};

class ForkedChildReport : public testing::TestWithParam<Case> {};

TEST_P(ForkedChildReport, SaysHowTheChildEnded) {
    const Case& test = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const std::string report = InChildOfPipe(test.child, test.patience);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(report.substr(0, test.report_start.size()), test.report_start) << report;
    EXPECT_EQ(report.find("[the child did not end: ") != std::string::npos, test.hung) << report;
    if (test.hung) {
        // Killed once the limit that applied had passed, and soon after: never left to run on.
        const auto least =
            std::min({test.patience.first, test.patience.quiet, test.patience.whole});
        EXPECT_GE(waited, least * kest::test::TimeScale()) << report;
        EXPECT_LT(waited, (test.patience.whole + seconds(30)) * kest::test::TimeScale()) << report;
        EXPECT_NE(report.find("; it was killed]"), std::string::npos) << report;
        EXPECT_NE(report.find(" build)"), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Children,
                         ForkedChildReport,
                         testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A body's report comes back whole, as it was returned.
TEST(ForkedChild, ReportsWhatTheBodyReturned) {
    EXPECT_EQ(InForkedChild([] { return std::string(100000, 'x'); }), std::string(100000, 'x'));
}

}  // namespace
}  // namespace vorn::platform
