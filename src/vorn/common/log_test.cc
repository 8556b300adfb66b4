// Tests of the logs: streams per severity, empty and moved messages, and locations.

#include "vorn/common/log.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

struct Captured {
    std::string out;
    std::string err;
};

template <typename Body>
Captured Capture(Body body) {
    CaptureStdout();
    CaptureStderr();
    body();
    Captured captured;
    captured.err = GetCapturedStderr();
    captured.out = GetCapturedStdout();
    return captured;
}

TEST(LogTest, SeveritiesGoToTheirStreams) {
    struct Case {
        LogMessage (*make)();
        const char* expected_line;
        bool on_stderr;
    };
    const Case cases[] = {
        {DebugLog, "Debug: Hello\n", false},
        {InfoLog, "Info: Hello\n", false},
        {WarningLog, "Warning: Hello\n", true},
        {ErrorLog, "Error: Hello\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_line);
        Captured captured = Capture([&] { c.make() << "Hello"; });
        EXPECT_EQ(c.on_stderr ? captured.err : captured.out, c.expected_line);
        EXPECT_EQ(c.on_stderr ? captured.out : captured.err, "");
    }
}

TEST(LogTest, EmptyMessagePrintsNothing) {
    Captured captured = Capture([] {
        WarningLog();
        InfoLog() << "";
    });
    EXPECT_EQ(captured.out, "");
    EXPECT_EQ(captured.err, "");
}

TEST(LogTest, DebugLogWithLocation) {
    Captured captured = Capture([] { DebugLog("a", "f", 7) << "x"; });
    EXPECT_EQ(captured.out, "Debug: a:7(f)x\n");
}

TEST(LogTest, ValuesFormatAsTheStandardStream) {
    Captured captured = Capture([] {
        ErrorLog() << "int " << -12 << " unsigned " << 4000000000u << " long long "
                   << -9000000000000000000ll << " size " << size_t(18446744073709551615ull)
                   << " char " << 'c' << " bool " << true << " double " << 0.5 << " float " << 1.25f
                   << " string " << std::string("s");
    });
    EXPECT_EQ(captured.err,
              "Error: int -12 unsigned 4000000000 long long -9000000000000000000 size "
              "18446744073709551615 char c bool 1 double 0.5 float 1.25 string s\n");
}

TEST(LogTest, MovedMessagePrintsOnce) {
    Captured captured = Capture([] {
        LogMessage first = InfoLog();
        first << "once";
        LogMessage second(std::move(first));
    });
    EXPECT_EQ(captured.out, "Info: once\n");
}

}  // namespace
}  // namespace vorn
