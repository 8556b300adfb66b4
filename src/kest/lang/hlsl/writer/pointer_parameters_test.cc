// Pointer parameters that direct variable access rewrites, written as HLSL: a module is refused
// only when its variants beyond the first of each function copy more than its budget, which
// grows with the module, so large modules whose output grows with their source are written.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/ast/transform/pointer_parameters_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

/// The lines of `text` that start with `start`.
size_t LinesStartingWith(const std::string& text, const std::string& start) {
    size_t count = text.rfind(start, 0) == 0 ? 1 : 0;
    const std::string line = "\n" + start;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        count++;
    }
    return count;
}

struct WrittenCase {
    std::string name;
    std::string wgsl;
    /// The functions of the HLSL whose names start with "f" or "helper".
    size_t functions;
    /// Whether glslang checks the HLSL: at 4,000 functions it takes seconds, so those are
    /// checked at 64; and its HLSL front end does not take the zero value of an array that the
    /// helper's arrays start with.
    bool check;
};

// Functions that each take a pointer and are called once, and a helper called for 8 private
// arrays: the HLSL writer passes pointers into function and private memory as they are, and
// makes one variant of each function that takes a pointer into storage memory, which takes the
// function's place.
TEST(HlslPointerParametersShapesTest, LinearModulesAreWritten) {
    using wgsl::test::PointerParameterFunctionsShader;
    std::vector<WrittenCase> cases;
    for (const uint32_t count : {64u, 4000u}) {
        for (const char* space : {"function", "private"}) {
            for (const bool extension : {false, true}) {
                cases.push_back({std::string(space) + std::to_string(count) +
                                     (extension ? " with the extension" : ""),
                                 PointerParameterFunctionsShader(space, count, extension), count,
                                 count == 64});
            }
        }
        cases.push_back({"storage" + std::to_string(count),
                         PointerParameterFunctionsShader("storage", count, true), count,
                         count == 64});
    }
    cases.push_back({"helper", wgsl::test::PrivateArrayHelperShader(1000, 8), 1, false});
    for (const WrittenCase& test : cases) {
        SCOPED_TRACE(test.name);
        test::ParsedProgram parsed = test::Parse(test.wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, Options{});
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        EXPECT_EQ(LinesStartingWith(result->hlsl, "void f") +
                      LinesStartingWith(result->hlsl, "void helper"),
                  test.functions);
        if (test.check) {
            EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
        }
    }
}

// A helper over two pointers into storage memory called for distinct pairs of buffers makes a
// variant for each pair: 64 pairs of 250 statements and 17 of 1,000 are written, and so are the
// most pairs of 250 statements within the floor of every copy, 182: 181 copies of 5,750
// expressions, once the writer has expanded the compound assignments, and 32 for each function.
// One more pair is refused at its call, in a module too small for more than the floor.
TEST(HlslPointerParametersShapesTest, PairsOfBuffersAreWrittenWithinTheFloor) {
    using wgsl::test::ArrayPairsHelperExpressions;
    using wgsl::test::ArrayPairsHelperShader;
    static_assert(wgsl::test::EveryCopyParts(181, ArrayPairsHelperExpressions(250)) <=
                  core::kMaxCopiedParts);
    static_assert(wgsl::test::EveryCopyParts(182, ArrayPairsHelperExpressions(250)) >
                  core::kMaxCopiedParts);
    ICECaptureForTesting ice;
    for (const auto& [statements, pairs] :
         {std::pair{250u, 64u}, std::pair{1000u, 17u}, std::pair{250u, 182u}}) {
        SCOPED_TRACE(pairs);
        test::ParsedProgram parsed =
            test::Parse(ArrayPairsHelperShader("storage", statements, pairs));
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, Options{});
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        EXPECT_EQ(LinesStartingWith(result->hlsl, "void helper"), pairs);
    }
    const std::string past = ArrayPairsHelperShader("storage", 250, 183);
    test::ParsedProgram parsed = test::Parse(past);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_NE(result, Success);
    const std::string error = result.Failure().reason.Str();
    const size_t last_call = past.rfind("  helper(");
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "test.wgsl:" +
                  std::to_string(std::count(past.begin(), past.begin() + last_call, '\n') + 1) +
                  ":3 error: direct variable access of 'helper" +
                  wgsl::test::PastTheFloorOfEveryCopy(false));
    EXPECT_TRUE(ice.Messages().empty());
}

// A tree of calls above a long function copies past the floor, in a module whose budget is 16
// times its expressions: the refusal gives that budget and says it is the module's.
TEST(HlslPointerParametersShapesTest, TreesInLargeModulesAreRefusedForTheModulesBudget) {
    ICECaptureForTesting ice;
    test::ParsedProgram parsed =
        test::Parse(wgsl::test::PointerTreeShader(wgsl::test::PointerTreeSpace::kStorage, 6, 2000));
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_NE(result, Success);
    const uint64_t limit =
        core::kCopiesPerModulePart * wgsl::test::PointerTreeModuleExpressions(6, 2000);
    ASSERT_GT(limit, core::kMaxCopiedExpressions);
    const std::string error = result.Failure().reason.Str();
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "test.wgsl:17:41 error: direct variable access of 'f6' copies more than " +
                  std::to_string(limit) +
                  " expressions into function variants, counted over the whole module, whose "
                  "budget is 16 per expression and never below 65536");
    EXPECT_TRUE(ice.Messages().empty());
}

}  // namespace
}  // namespace kest::hlsl::writer
