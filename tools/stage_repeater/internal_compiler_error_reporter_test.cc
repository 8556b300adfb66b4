// Tests of the reporter of internal compiler errors.
#include "tools/stage_repeater/internal_compiler_error_reporter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kest::cmd {
namespace {

// Checks the size and frame of the banner line by line, then raises an internal compiler error in
// a child process with the reporter installed, and matches the exit status and the text it leaves.
TEST(InternalCompilerErrorReporterTest, TheBannerIsSixFramedLines) {
    const std::string banner = kInternalCompilerErrorBanner;
    // The leading line break and six lines of 68 characters, each with its line break: 1 + 6 * 69
    // = 415.
    EXPECT_EQ(banner.size(), 415u);
    ASSERT_EQ(banner[0], '\n');
    // Without the leading line break, which would be read as an empty first line and make the
    // count 7.
    std::istringstream lines(banner.substr(1));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        SCOPED_TRACE(line);
        EXPECT_EQ(line.size(), 68u);
        EXPECT_EQ(line.front(), '*');
        EXPECT_EQ(line.back(), '*');
        // The first and last lines are asterisks throughout; only the four between them have the
        // two blanks.
        if (count != 1 && count != 6) {
            EXPECT_EQ(line.compare(0, 3, "*  "), 0);
        }
    }
    EXPECT_EQ(count, 6);
}

TEST(InternalCompilerErrorReporterTest, ReportsAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's standard error is a pipe, so the text comes without colours.
    EXPECT_EXIT(
        {
            InternalCompilerError::SetReporter(OnInternalCompilerError);
            KEST_ICE << "the type of a literal was lost";
        },
        testing::ExitedWithCode(1),
        "internal_compiler_error_reporter_test.cc:[0-9]+ internal compiler error: the type of a "
        "literal was lost\n\\*+\n\\*  The Kest shader compiler has encountered an unexpected "
        "error.");
}

}  // namespace
}  // namespace kest::cmd
