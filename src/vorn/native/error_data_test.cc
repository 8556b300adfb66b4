// Tests of ErrorData: creation, backtraces, contexts, masks and the break switch.

#include "vorn/native/error_data.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vorn/common/result.h"
#include "vorn/common/system_utils.h"

namespace vorn::native {
namespace {

// Checks how an error record is created, grows on its way outward and is turned into text. The
// first group goes through ErrorData::Create, which reads the break switch from the environment,
// so those tests first set that variable with ScopedBreakVariable; otherwise a switch left on by
// the developer would kill the test process. The ErrorDataFormat group constructs records
// directly, which bypasses both the switch and the automatic first backtrace record, and compares
// the whole formatted text.
constexpr char kBreakVariable[] = "VORN_DEBUG_BREAK_ON_ERROR";

// Sets the break switch for one test and puts the previous value back afterwards.
class ScopedBreakVariable {
  public:
    explicit ScopedBreakVariable(const char* value) {
        auto [old_value, found] = GetEnvironmentVar(kBreakVariable);
        if (found) {
            old_value_ = old_value;
        }
        SetEnvironmentVar(kBreakVariable, value);
    }
    ~ScopedBreakVariable() {
        // An empty optional means that the variable did not exist, and null removes it again. A
        // variable that existed with an empty text is put back as empty, not removed.
        SetEnvironmentVar(kBreakVariable, old_value_ ? old_value_->c_str() : nullptr);
    }

  private:
    std::optional<std::string> old_value_;
};

TEST(ErrorData, CreateKeepsTypeMessageAndThePlaceOfCreation) {
    ScopedBreakVariable unset(nullptr);
    auto error = ErrorData::Create(InternalErrorType::Validation, "Value 7 is wrong.",
                                   "src/vorn/native/here.cc", "ValidateThing", 42);
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
    EXPECT_EQ(error->GetMessage(), "Value 7 is wrong.");
    // ASSERT_EQ ends the test on a wrong size, so the indexing below cannot read past the end.
    ASSERT_EQ(error->GetBacktrace().size(), 1u);
    EXPECT_STREQ(error->GetBacktrace()[0].file, "src/vorn/native/here.cc");
    EXPECT_STREQ(error->GetBacktrace()[0].function, "ValidateThing");
    EXPECT_EQ(error->GetBacktrace()[0].line, 42);
    EXPECT_TRUE(error->GetContexts().empty());
}

TEST(ErrorData, BacktraceAndContextsGrowInOrder) {
    ScopedBreakVariable unset(nullptr);
    auto error = ErrorData::Create(InternalErrorType::Internal, "m", "a.cc", "Inner", 1);
    error->AppendBacktrace("b.cc", "Outer", 2);
    std::string context = "validating [BufferDescriptor].";
    error->AppendContext(std::move(context));
    // A bare literal fits both overloads equally well, and C++ then prefers the one that is not a
    // template. The text is therefore stored as it stands, without being read as a format.
    error->AppendContext("calling [Device].CreateBuffer([BufferDescriptor]).");

    ASSERT_EQ(error->GetBacktrace().size(), 2u);
    EXPECT_STREQ(error->GetBacktrace()[0].function, "Inner");
    EXPECT_STREQ(error->GetBacktrace()[1].function, "Outer");
    EXPECT_EQ(error->GetBacktrace()[1].line, 2);
    ASSERT_EQ(error->GetContexts().size(), 2u);
    EXPECT_EQ(error->GetContexts()[0], "validating [BufferDescriptor].");
    EXPECT_EQ(error->GetContexts()[1], "calling [Device].CreateBuffer([BufferDescriptor]).");
}

vorn::Result<void, ErrorData> Fail() {
    return ErrorData::Create(InternalErrorType::Validation, "inner", "x.cc", "Fail", 10);
}

vorn::Result<void, ErrorData> PassOn() {
    // On failure VORN_TRY adds this function's location to the error and returns it, so the line
    // below runs only on success.
    VORN_TRY(Fail());
    return {};
}

vorn::Result<void, ErrorData> PassOnTwice() {
    VORN_TRY(PassOn());
    return {};
}

TEST(ErrorData, ResultsCarryItOutwardWithOneRecordPerLayer) {
    // Has to come before the call, since Fail creates its error through Create and would break
    // with the switch on.
    ScopedBreakVariable unset(nullptr);
    auto result = PassOnTwice();
    ASSERT_TRUE(result.IsError());
    auto error = result.TakeError();
    ASSERT_EQ(error->GetBacktrace().size(), 3u);
    EXPECT_STREQ(error->GetBacktrace()[0].function, "Fail");
    EXPECT_STREQ(error->GetBacktrace()[1].function, "PassOn");
    EXPECT_STREQ(error->GetBacktrace()[2].function, "PassOnTwice");
    // The macro expands in this file, so the record names it. The expected path is relative to the
    // source root, and the build has to pass it in that form.
    EXPECT_STREQ(error->GetBacktrace()[1].file, "src/vorn/native/error_data_test.cc");
}

TEST(ErrorData, TypesCombineAsMasks) {
    auto mask = InternalErrorType::Validation | InternalErrorType::DeviceLost;
    EXPECT_EQ(static_cast<uint32_t>(mask), 3u);
    // The mask is 3: 3 & 2 gives 2, DeviceLost, while 3 & 4 below gives 0, None.
    EXPECT_EQ(mask & InternalErrorType::DeviceLost, InternalErrorType::DeviceLost);
    EXPECT_EQ(mask & InternalErrorType::Internal, InternalErrorType::None);
}

struct BreakCase {
    const char* value;  // null: unset
    bool breaks;
};

class ErrorDataBreak : public testing::TestWithParam<BreakCase> {};

// No debugger is attached to the tests, so a break ends the process with the trap signal, after
// the error's message was logged.
TEST_P(ErrorDataBreak, BreaksTheProcessOnlyWhenTheSwitchIsOn) {
    if (GetParam().breaks) {
        // Runs the death test by starting the test program afresh for the child, instead of only
        // forking the current process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The switch is set inside the statement, so it changes the child's environment and not
        // that of this process. If Create returns, _Exit(0) ends the child normally and the
        // expected SIGTRAP is missing, which fails the test. The anchored pattern also requires
        // that the message is the only output.
        EXPECT_EXIT(
            {
                ScopedBreakVariable variable(GetParam().value);
                ErrorData::Create(InternalErrorType::Validation, "Texture is destroyed.", "t.cc",
                                  "Check", 3);
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGTRAP), "^Error: Texture is destroyed.\n$");
        // The code below would call Create with the switch on in this process and end the whole
        // run.
        return;
    }
    ScopedBreakVariable variable(GetParam().value);
    testing::internal::CaptureStderr();
    auto error = ErrorData::Create(InternalErrorType::Validation, "Texture is destroyed.", "t.cc",
                                   "Check", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error->GetMessage(), "Texture is destroyed.");
}

// Null and the empty text are separate cases: a variable that is not set, and one that is set to
// nothing. "00" and "false" show that only the exact text "0" means off.
INSTANTIATE_TEST_SUITE_P(Values,
                         ErrorDataBreak,
                         testing::Values(BreakCase{nullptr, false},
                                         BreakCase{"", false},
                                         BreakCase{"0", false},
                                         BreakCase{"1", true},
                                         BreakCase{"00", true},
                                         BreakCase{"false", true}));

}  // namespace
}  // namespace vorn::native

namespace vorn::native {
namespace {

TEST(ErrorDataFormat, ValidationErrorWithoutContextsShowsItsBacktrace) {
    ErrorData error(InternalErrorType::Validation, "Size (3) is not a multiple of 4.");
    error.AppendBacktrace("src/vorn/native/queue.cc", "WriteBuffer", 40);
    error.AppendBacktrace("src/vorn/native/queue.cc", "APIWriteBuffer", 12);
    EXPECT_EQ(error.GetFormattedMessage(),
              "Size (3) is not a multiple of 4.\n"
              "    at WriteBuffer (src/vorn/native/queue.cc:40)\n"
              "    at APIWriteBuffer (src/vorn/native/queue.cc:12)\n");
}

TEST(ErrorDataFormat, ValidationErrorWithContextsLeavesTheBacktraceOut) {
    ErrorData error(InternalErrorType::Validation, "m");
    error.AppendBacktrace("a.cc", "Check", 1);
    error.AppendContext("validating [BufferDescriptor].");
    error.AppendContext("calling [Device].CreateBuffer([BufferDescriptor]).");
    EXPECT_EQ(error.GetFormattedMessage(),
              "m\n"
              " - While validating [BufferDescriptor].\n"
              " - While calling [Device].CreateBuffer([BufferDescriptor]).\n");
}

// The counterpart of the test above: with a context present, these kinds still print where the
// error passed.
TEST(ErrorDataFormat, OtherKindsShowContextsThenBacktrace) {
    for (InternalErrorType type : {InternalErrorType::Internal, InternalErrorType::OutOfMemory,
                                   InternalErrorType::DeviceLost}) {
        // Adds the kind's number (4, 8 or 2) to a failure report, which would otherwise not tell
        // the rounds apart.
        SCOPED_TRACE(static_cast<uint32_t>(type));
        ErrorData error(type, "backend failed");
        error.AppendBacktrace("b.cc", "Allocate", 7);
        error.AppendContext("creating a heap");
        EXPECT_EQ(error.GetFormattedMessage(),
                  "backend failed\n"
                  " - While creating a heap\n"
                  "    at Allocate (b.cc:7)\n");
    }
}

TEST(ErrorDataFormat, DebugGroupsAndBackendMessagesHaveHeadingsOnlyWhenPresent) {
    ErrorData error(InternalErrorType::Validation, "bad draw");
    error.AppendContext("encoding [RenderPassEncoder].Draw(3, 1, 0, 0).");
    error.AppendDebugGroup("inner");
    // Quotes inside a group name are not escaped, so the expected line ends in two of them.
    error.AppendDebugGroup("outer \"quoted\"");
    error.AppendBackendMessage("layer said something");
    EXPECT_EQ(error.GetFormattedMessage(),
              "bad draw\n"
              " - While encoding [RenderPassEncoder].Draw(3, 1, 0, 0).\n"
              "\nDebug group stack:\n"
              " > \"inner\"\n"
              " > \"outer \"quoted\"\"\n"
              "\nBackend messages:\n"
              " * layer said something\n");
}

// Continuation lines get no indentation or prefix: the b of the context starts its line.
TEST(ErrorDataFormat, LineBreaksInMessagesAreCopiedUnchanged) {
    ErrorData error(InternalErrorType::Validation, "first\nsecond");
    error.AppendContext("a\nb");
    EXPECT_EQ(error.GetFormattedMessage(), "first\nsecond\n - While a\nb\n");
}

// In the second format %d does not accept a string and %s has no argument left. The failed context
// still takes its place in the list, so the size is 3.
TEST(ErrorDataFormat, ContextFormatsAreCheckedAtRunTime) {
    ErrorData error(InternalErrorType::Validation, "m");
    error.AppendContext(std::string_view("calling %s.CreateBuffer(%u)."), "[Device]", 12u);
    // A format that does not fit its arguments quotes the format instead.
    error.AppendContext(std::string_view("calling %d with %s."), "text");
    // The explicit string_view matters: std::string does not convert from it implicitly, so this
    // call reaches the formatting overload even without arguments.
    error.AppendContext(std::string_view("no arguments"));
    ASSERT_EQ(error.GetContexts().size(), 3u);
    EXPECT_EQ(error.GetContexts()[0], "calling [Device].CreateBuffer(12).");
    EXPECT_EQ(error.GetContexts()[1], "[Failed to format error: \"calling %d with %s.\"]");
    EXPECT_EQ(error.GetContexts()[2], "no arguments");
}

}  // namespace
}  // namespace vorn::native
