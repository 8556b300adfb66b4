// Functions that pass two different pointers on to the level below, written as HLSL: direct
// variable access copies a function's body for each set of access paths into storage or
// workgroup memory along which it is called, so the copies double with every level, and a
// module whose copies pass the limit is refused; pointers into function and private memory stay
// parameters, and their text grows linearly. The time is measured in bench/kest_wgsl_bench.cc.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::hlsl::writer {
namespace {

using wgsl::test::PointerTreeCase;
using wgsl::test::PointerTreeSpace;

/// The output of `wgsl`; none, with the failure's text in `error`, when the writer refuses it.
/// The shader must resolve.
std::optional<Output> Write(const std::string& wgsl, std::string& error) {
    test::ParsedProgram parsed = test::Parse(wgsl);
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    if (result != Success) {
        error = result.Failure().reason.Str();
        return std::nullopt;
    }
    return result.Get();
}

/// The error of the shader whose root call is `fK`.
std::string LimitError(uint32_t k) {
    return "direct variable access of 'f" + std::to_string(k) +
           "' copies more than 65536 expressions into function variants";
}

/// The spaces whose pointers the writer turns into direct accesses.
class HlslPointerCallTreeTest : public testing::TestWithParam<PointerTreeCase> {
  protected:
    /// Writes the tree of (`k`, `statements`), which copies as much as the limit lets through,
    /// and checks that the one of (`refused_k`, `refused_statements`) is refused.
    void WrittenThenRefused(uint32_t k,
                            uint32_t statements,
                            uint32_t refused_k,
                            uint32_t refused_statements) {
        const PointerTreeSpace space = GetParam().space;
        ASSERT_LE(wgsl::test::PointerTreeCopiedExpressions(k, statements),
                  core::kMaxCopiedExpressions);
        ASSERT_GT(wgsl::test::PointerTreeCopiedExpressions(refused_k, refused_statements),
                  core::kMaxCopiedExpressions);
        std::string error;
        EXPECT_TRUE(Write(wgsl::test::PointerTreeShader(space, k, statements), error)) << error;
        EXPECT_FALSE(
            Write(wgsl::test::PointerTreeShader(space, refused_k, refused_statements), error));
        EXPECT_NE(error.find(LimitError(refused_k)), std::string::npos) << error;
    }

    ICECaptureForTesting ice;
};

TEST_P(HlslPointerCallTreeTest, TheLastKWithinTheLimitIsWrittenAndTheNextRefused) {
    uint32_t k = 1;
    while (wgsl::test::PointerTreeCopiedExpressions(k + 1) <= core::kMaxCopiedExpressions) {
        k++;
    }
    WrittenThenRefused(k, 1, k + 1, 1);
    EXPECT_TRUE(ice.Messages().empty());
}

// 127 variants, of which 63 are copies of a long f0 beyond its first.
TEST_P(HlslPointerCallTreeTest, TheCopiedBodiesCountNotTheVariants) {
    uint32_t statements = 1;
    while (wgsl::test::PointerTreeCopiedExpressions(6, statements + 1) <=
           core::kMaxCopiedExpressions) {
        statements++;
    }
    WrittenThenRefused(6, statements, 6, statements + 1);
}

TEST_P(HlslPointerCallTreeTest, GlslangTakesTheVariants) {
    std::string error;
    std::optional<Output> output = Write(wgsl::test::PointerTreeShader(GetParam().space, 8), error);
    ASSERT_TRUE(output) << error;
    EXPECT_EQ(test::CheckAllEntryPoints(*output), "");
}

INSTANTIATE_TEST_SUITE_P(Spaces,
                         HlslPointerCallTreeTest,
                         testing::Values(PointerTreeCase{"Workgroup", PointerTreeSpace::kWorkgroup},
                                         PointerTreeCase{"Storage", PointerTreeSpace::kStorage}),
                         [](const auto& info) { return std::string(info.param.name); });

/// The length of `hlsl` without its digits, which grow with the numbers of names.
size_t LengthWithoutDigits(const std::string& hlsl) {
    return static_cast<size_t>(
        std::count_if(hlsl.begin(), hlsl.end(), [](char c) { return c < '0' || c > '9'; }));
}

// Pointers into function and private memory are passed as they are, with the extension or
// without it: one more level of the tree adds one structure and one function, the same text at
// every K (a variant for each of the tree's 2^(K+1) - 1 paths would double it). The variable of
// SK is zero-initialized, a value of 2^(K+2) - 1 elements that the HLSL compilers build one by
// one: K = 13 is the last within the budget of such elements, and K = 22 is refused.
TEST(HlslPointerParametersTest, FunctionAndPrivatePointersStayParameters) {
    for (const PointerTreeSpace space : {PointerTreeSpace::kFunction, PointerTreeSpace::kPrivate}) {
        SCOPED_TRACE(static_cast<int>(space));
        std::string error;
        std::optional<Output> small = Write(wgsl::test::PointerTreeShader(space, 8), error);
        ASSERT_TRUE(small) << error;
        EXPECT_EQ(test::CheckAllEntryPoints(*small), "");
        size_t lengths[3] = {};
        for (uint32_t k = 11; k <= 13; ++k) {
            std::optional<Output> output = Write(wgsl::test::PointerTreeShader(space, k), error);
            ASSERT_TRUE(output) << error;
            lengths[k - 11] = LengthWithoutDigits(output->hlsl);
        }
        EXPECT_EQ(lengths[2] - lengths[1], lengths[1] - lengths[0]);
        EXPECT_FALSE(Write(wgsl::test::PointerTreeShader(space, 22), error));
        EXPECT_NE(error.find("error: a zero value of type 'S22' holds more than 65536 elements"),
                  std::string::npos)
            << error;
    }
}

// The shader that makes 2^14 - 1 variants on the SPIR-V writer's IR road is written whole:
// within a few times the length of its own text. Its calls double with each level all the same,
// for the HLSL compilers to inline: 24 levels are refused for that.
TEST(HlslPointerParametersTest, WholeVariablesStayParameters) {
    const std::string wgsl = wgsl::test::PointerWindowShader(13);
    std::string error;
    std::optional<Output> output = Write(wgsl, error);
    ASSERT_TRUE(output) << error;
    EXPECT_LT(output->hlsl.size(), 4 * wgsl.size());
    EXPECT_FALSE(Write(wgsl::test::PointerWindowShader(24), error));
    EXPECT_NE(error.find("error: the call of 'f24' in entry point 'main' inlines more than "
                         "1048576 expressions and statements"),
              std::string::npos)
        << error;
    std::optional<Output> small = Write(wgsl::test::PointerWindowShader(8), error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(test::CheckAllEntryPoints(*small), "");
}

}  // namespace
}  // namespace kest::hlsl::writer
