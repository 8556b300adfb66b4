// Tests of Result: success and failure values, empty results, propagation and custom failures.

#include "kest/utils/result/result.h"

#include <memory>
#include <string>
#include <variant>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

// These tests pin down the three states of Result by variant index: 0 empty, 1 success, 2 failure.
// Comparisons and reads first pass through the check for the empty state, which reports an
// internal compiler error. ICECaptureForTesting collects those reports, so a test can count them
// and go on to see what the call does afterwards. The later tests build failures from messages,
// lists and a custom type, then pass results between functions and copy them.
TEST(ResultTest, DefaultResultIsEmptyAndReportsWhenCompared) {
    ICECaptureForTesting ices;
    Result<int> result;
    EXPECT_EQ(result.value.index(), 0u);
    // The report does not stop the comparison: index 0 is not 1, so an empty result also compares
    // as not successful.
    EXPECT_FALSE(result == Success);
    ASSERT_EQ(ices.Errors().size(), 1u);
    EXPECT_NE(ices.Errors()[0].find("src/kest/utils/result/result"), std::string::npos);
    EXPECT_NE(ices.Errors()[0].find("internal compiler error: "
                                    "KEST_ASSERT(!std::holds_alternative<std::monostate>(value))"),
              std::string::npos);
}

TEST(ResultTest, ReadingAnEmptyResultReportsThenFailsTheRead) {
    ICECaptureForTesting ices;
    Result<int> result;
    // The check records its report and returns, and then std::get throws because the variant holds
    // monostate. Each of the two reads adds one report.
    EXPECT_THROW(result.Get(), std::bad_variant_access);
    EXPECT_THROW(result.Failure(), std::bad_variant_access);
    EXPECT_EQ(ices.Errors().size(), 2u);
}

TEST(ResultTest, SuccessValue) {
    ICECaptureForTesting ices;
    Result<std::string> result{std::string("value")};
    EXPECT_EQ(result.value.index(), 1u);
    EXPECT_TRUE(result == Success);
    EXPECT_FALSE(result != Success);
    // Result defines only operator==(SuccessType); C++20 derives both != and the reversed operand
    // order from it.
    EXPECT_TRUE(Success == result);
    EXPECT_EQ(result.Get(), "value");
    EXPECT_EQ(*result, "value");
    EXPECT_EQ(result->size(), 5u);
    EXPECT_TRUE(ices.Errors().empty());
}

TEST(ResultTest, ValueCanBeMovedOut) {
    Result<std::unique_ptr<int>> result{std::make_unique<int>(42)};
    // Get() returns an lvalue reference, so the move must be explicit; a unique_ptr cannot be
    // copied.
    std::unique_ptr<int> taken = std::move(result.Get());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 42);
    // A moved-from result keeps its state.
    EXPECT_TRUE(result == Success);
    EXPECT_EQ(result.Get(), nullptr);
}

TEST(ResultTest, SuccessTypeResult) {
    Result<SuccessType> result = Success;
    EXPECT_TRUE(result == Success);
}

TEST(ResultTest, FailureWithAnEmptyReasonIsStillAFailure) {
    // The variant index alone decides failure, so zero diagnostics still give index 2.
    Result<int> result = Failure{};
    EXPECT_EQ(result.value.index(), 2u);
    EXPECT_TRUE(result != Success);
    EXPECT_EQ(result.Failure().reason.Count(), 0u);
}

TEST(ResultTest, FailureFromAMessage) {
    Failure failure{"something failed"};
    ASSERT_EQ(failure.reason.Count(), 1u);
    EXPECT_EQ(failure.reason.ErrorCount(), 1u);
    const diag::Diagnostic& diagnostic = *failure.reason.begin();
    EXPECT_EQ(diagnostic.severity, diag::Severity::Error);
    // The message constructor files its error under diag::System::Unknown, so this fails if that
    // enumerator's number changes.
    EXPECT_EQ(static_cast<uint32_t>(diagnostic.system), 18u);
    EXPECT_EQ(diagnostic.message, "something failed");
    EXPECT_EQ(diagnostic.source.range, Source::Range{});
    EXPECT_EQ(diagnostic.source.file, nullptr);
}

TEST(ResultTest, FailureFromADiagnosticList) {
    diag::List list;
    list.AddWarning(diag::System::Resolver, "first", Source{});
    list.AddError(diag::System::Resolver, "second");
    Result<SuccessType> result = Failure{list};
    ASSERT_NE(result, Success);
    // Count() includes the warning, while ErrorCount() does not.
    EXPECT_EQ(result.Failure().reason.Count(), 2u);
    EXPECT_EQ(result.Failure().reason.ErrorCount(), 1u);
    EXPECT_EQ(result.Failure().reason.Str(), "warning: first\nerror: second");
}

TEST(ResultTest, PropagatingAFailure) {
    auto inner = []() -> Result<int> { return Failure{"inner failed"}; };
    auto outer = [&]() -> Result<std::string> {
        auto result = inner();
        if (result != Success) {
            // Result<int> does not convert to Result<std::string>, but both share the Failure
            // type, so returning the failure itself carries the diagnostics across.
            return result.Failure();
        }
        return std::to_string(result.Get());
    };
    auto result = outer();
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(), "error: inner failed");
}

TEST(ResultTest, CustomFailureType) {
    // The failure type must differ from the success type, or the converting constructors would
    // clash.
    enum class Why { kBad };
    Result<int, Why> failed = Why::kBad;
    EXPECT_NE(failed, Success);
    EXPECT_EQ(failed.Failure(), Why::kBad);
    Result<int, Why> succeeded = 3;
    EXPECT_EQ(succeeded, Success);
    EXPECT_EQ(succeeded.Get(), 3);
}

TEST(ResultTest, CopiesKeepTheState) {
    Result<int> success = 5;
    Result<int> success_copy = success;
    EXPECT_EQ(success_copy, Success);
    EXPECT_EQ(success_copy.Get(), 5);
    Result<int> failure = Failure{"no"};
    Result<int> failure_copy = failure;
    EXPECT_NE(failure_copy, Success);
    EXPECT_EQ(failure_copy.Failure().reason.Count(), 1u);
}

}  // namespace
}  // namespace kest
