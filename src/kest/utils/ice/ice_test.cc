// Tests of internal compiler errors: their text, the macros, continuation and the reporter.

#include "kest/utils/ice/ice.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/text/unicode.h"

namespace kest {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

TEST(InternalCompilerErrorTest, ErrorTextIsFileLineAndMessage) {
    struct Case {
        const char* file;
        size_t line;
        const char* message;
        const char* expected;
    };
    // The last row takes the largest 64-bit line number and an empty message, which leaves the
    // text ending in the space after the colon.
    const Case cases[] = {
        {"src/kest/a.cc", 42, "broken", "src/kest/a.cc:42 internal compiler error: broken"},
        {"x.h", 0, "zero", "x.h:0 internal compiler error: zero"},
        {"x.h", 18446744073709551615ull, "", "x.h:18446744073709551615 internal compiler error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A named object, unlike the temporary the macros make, so its text can be read before
        // destruction would report it.
        InternalCompilerError error(c.file, c.line);
        error << c.message;
        EXPECT_EQ(error.Error(), c.expected);
        EXPECT_EQ(error.File(), std::string(c.file));
        EXPECT_EQ(error.Line(), c.line);
        EXPECT_EQ(error.Message(), c.message);
    }
}

TEST(InternalCompilerErrorTest, MessageTakesWhatAStreamPrints) {
    InternalCompilerError error("f", 1);
    error << "n=" << 5 << " u=" << 7u << " c=" << 'x' << " f=" << 1.5 << " s=" << std::string("t")
          << " cp=" << CodePoint(0x1F600);
    // A CodePoint prints itself in quotes with lower-case hexadecimal digits; the other values
    // print as in a standard stream.
    EXPECT_EQ(error.Message(), "n=5 u=7 c=x f=1.5 s=t cp='U+1f600'");
}

TEST(InternalCompilerErrorTest, MacrosReportTheirTextAtTheirSite) {
    ICECaptureForTesting capture;
    // Each temporary error is destroyed, and so reported, at its own semicolon. The reports
    // therefore arrive in source order, which ElementsAre checks.
    KEST_ICE << "HashmapBase::Put() looped entire map without finding a slot";
    KEST_UNREACHABLE << "unhandled severity";
    KEST_UNIMPLEMENTED << "unhandled case in Switch(): "
                       << "<null>";
    int i = 3;
    // The macro turns the condition's source text into a string, so the message reads "i < 2" and
    // not "3 < 2".
    KEST_ASSERT(i < 2);
    // A string literal is never null, so its negation is false and the assertion fails. Turning
    // the condition into a string keeps the quotes, hence the escaped ones expected below.
    KEST_ASSERT(!"literal");

    EXPECT_THAT(capture.Messages(),
                ElementsAre("HashmapBase::Put() looped entire map without finding a slot",
                            "KEST_UNREACHABLE unhandled severity",
                            "KEST_UNIMPLEMENTED unhandled case in Switch(): <null>",
                            "KEST_ASSERT(i < 2)", "KEST_ASSERT(!\"literal\")"));
    for (const auto& report : capture.Reports()) {
        SCOPED_TRACE(report.message);
        // The build records paths relative to the source root.
        EXPECT_EQ(report.file, "src/kest/utils/ice/ice_test.cc");
        // Compares with zero only, so that edits higher up in this file do not break the test.
        EXPECT_GT(report.line, 0u);
        EXPECT_EQ(report.error, report.file + ":" + std::to_string(report.line) +
                                    " internal compiler error: " + report.message);
    }
}

TEST(InternalCompilerErrorTest, HoldingAssertionEvaluatesOnceAndReportsNothing) {
    ICECaptureForTesting capture;
    int evaluations = 0;
    KEST_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_THAT(capture.Reports(), IsEmpty());

    // The increment gives 2, so this one fails. A count of 2 afterwards, not 3, shows that
    // reporting does not evaluate the condition again.
    KEST_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST(InternalCompilerErrorTest, ExecutionContinuesAfterTheSite) {
    ICECaptureForTesting capture;
    int after = 0;
    KEST_ASSERT(false);
    after++;
    // Nothing is streamed here, yet the error is reported, with just the macro's prefix and its
    // trailing space.
    KEST_UNREACHABLE;
    after++;
    EXPECT_EQ(after, 2);
    EXPECT_THAT(capture.Messages(), ElementsAre("KEST_ASSERT(false)", "KEST_UNREACHABLE "));
}

/// An object of some program generation, as syntax nodes and symbols are.
struct Owned {
    GenerationID generation;
};
// GenerationOf() finds this overload by argument-dependent lookup, so it must stay in the
// namespace of Owned; without it the generation macros would not compile for that type.
GenerationID GenerationIDOf(const Owned& owned) {
    return owned.generation;
}

TEST(InternalCompilerErrorTest, GenerationAssertionsTakeObjectsOrIdentifiers) {
    ICECaptureForTesting capture;
    Owned of_five{GenerationID(5)};
    // A default-constructed GenerationID is the invalid one. It passes the IF_VALID form against 6
    // but fails the strict form against 5 below.
    Owned unowned{GenerationID()};
    GenerationID six(6);
    KEST_ASSERT_GENERATION_IDS_EQUAL(of_five, GenerationID(5));
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(unowned, six);
    EXPECT_THAT(capture.Reports(), IsEmpty());

    KEST_ASSERT_GENERATION_IDS_EQUAL(of_five, six);
    KEST_ASSERT_GENERATION_IDS_EQUAL(unowned, of_five);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(of_five, six);
    EXPECT_THAT(capture.Messages(),
                ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL(of_five, six)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL(unowned, of_five)",
                            "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(of_five, six)"));
    for (const auto& report : capture.Reports()) {
        EXPECT_EQ(report.file, "src/kest/utils/ice/ice_test.cc");
    }
}

// The reporter is a plain function without a context argument, so its count has to live outside
// the test, which resets it first.
int calls = 0;
void CountingReporter(const InternalCompilerError&) {
    calls++;
}

// A statement whose message ends by an exception (streaming it ran out of memory) reports
// nothing: reporting would allocate while the exception unwinds.
TEST(InternalCompilerErrorTest, AnErrorWhoseStatementThrowsIsNotReported) {
    struct Thrown {};
    ICECaptureForTesting capture;
    bool thrown = false;
    try {
        // Operands of << are evaluated in order: the error is made, and has a message, first.
        KEST_ICE << "before " << []() -> std::string { throw Thrown{}; }();
    } catch (const Thrown&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_THAT(capture.Reports(), IsEmpty());
    // Shows that the capture still records, so the empty list above is due to the exception.
    KEST_ICE << "after";
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST(InternalCompilerErrorTest, RemovedReporterIsNotCalled) {
    calls = 0;
    InternalCompilerError::SetReporter(&CountingReporter);
    KEST_ICE << "one";
    EXPECT_EQ(calls, 1);
    InternalCompilerError::SetReporter(nullptr);
    // Both streams are captured around the next two errors, to show that without a reporter an
    // error prints nothing by itself.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    KEST_ICE << "two";
    // `calls` is 1 here, so the assertion does fail; the count staying at 1 shows that the removed
    // reporter was not called.
    KEST_ASSERT(calls == 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls, 1);
}

// Atomic, because the four threads below may run the reporter at the same time.
std::atomic<int> concurrent_calls{0};
void ConcurrentReporter(const InternalCompilerError& error) {
    if (error.Message() == "KEST_ASSERT(thread >= 100)") {
        concurrent_calls++;
    }
}

TEST(InternalCompilerErrorTest, ReporterServesSeveralThreads) {
    concurrent_calls = 0;
    // ICECaptureForTesting would not do here: it finds its capture through a thread_local pointer,
    // so errors raised on the worker threads would go unrecorded.
    InternalCompilerError::SetReporter(&ConcurrentReporter);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; thread++) {
        threads.emplace_back([thread] {
            for (int i = 0; i < 25; i++) {
                // `thread` runs from 0 to 3, so this fails each time: 4 threads times 25 rounds
                // make the 100 calls expected. The message holds the variable's name and not its
                // value, so it is the same on every thread.
                KEST_ASSERT(thread >= 100);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Comes after the joins, so that no thread can still raise an error once the reporter is gone.
    InternalCompilerError::SetReporter(nullptr);
    EXPECT_EQ(concurrent_calls.load(), 100);
}

}  // namespace
}  // namespace kest
