// A fragment entry point above a chain of 50,000 calls, written as HLSL on the compiler's own
// stack: every pass that follows calls walks the chain without a frame per level, so each shape
// is written with a function for each level; glslang's HLSL front end takes a shorter chain of
// each shape.

#include <cstdint>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/call_chain_shapes_for_testing.h"
#include "kest/utils/memory/compiler_stack.h"

namespace kest::hlsl::writer {
namespace {

using wgsl::test::CallChainCase;

class HlslCallChainTest : public testing::TestWithParam<CallChainCase> {
  protected:
    /// The output of the chain of `levels`, written on the compiler's stack; none, with a
    /// failure, when it is refused.
    std::optional<Output> Write(uint32_t levels) {
        const std::string wgsl = wgsl::test::CallChainShader(GetParam().bottom, levels);
        std::optional<Output> output;
        EXPECT_TRUE(RunOnCompilerStack([&] {
            test::ParsedProgram parsed = test::Parse(wgsl);
            ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
            Result<Output> result = Generate(parsed.program, Options{});
            ASSERT_EQ(result, Success) << result.Failure().reason.Str();
            output = result.Get();
        }));
        return output;
    }
};

TEST_P(HlslCallChainTest, WrittenOnTheCompilersStack) {
    const std::optional<Output> output = Write(wgsl::test::kCallChainLevels);
    ASSERT_TRUE(output.has_value());
    const std::string last = "level" + std::to_string(wgsl::test::kCallChainLevels - 1) + "(";
    EXPECT_NE(output->hlsl.find(last), std::string::npos);
}

TEST_P(HlslCallChainTest, TakenByGlslang) {
    const std::optional<Output> output = Write(wgsl::test::kCheckedCallChainLevels);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(test::CheckAllEntryPoints(*output), "");
}

INSTANTIATE_TEST_SUITE_P(,
                         HlslCallChainTest,
                         testing::ValuesIn(wgsl::test::kCallChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::hlsl::writer
