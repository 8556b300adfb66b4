// A fragment entry point above a chain of 50,000 calls, written by both roads on the compiler's
// own stack: every pass that follows calls walks the chain without a frame per level, so each
// shape is written with a function for each level; a shorter chain of each shape is valid.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/call_chain_shapes_for_testing.h"
#include "kest/utils/memory/compiler_stack.h"

namespace kest::spirv::writer {
namespace {

using wgsl::test::CallChainCase;

class SpirvCallChainTest : public testing::TestWithParam<std::tuple<CallChainCase, bool>> {
  protected:
    /// The words of the chain of `levels`, written on the compiler's stack on the road of the
    /// test; empty, with a failure, when it is refused.
    std::vector<uint32_t> Write(uint32_t levels) {
        const auto& [chain, use_ir] = GetParam();
        const std::string wgsl = wgsl::test::CallChainShader(chain.bottom, levels);
        std::vector<uint32_t> words;
        EXPECT_TRUE(RunOnCompilerStack([&, use_ir = use_ir] {
            test::ParsedProgram parsed = test::Parse(wgsl);
            ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
            Options options;
            options.use_kest_ir = use_ir;
            Result<Output> result = Generate(parsed.program, options);
            ASSERT_EQ(result, Success) << result.Failure().reason.Str();
            words = std::move(result->spirv);
        }));
        return words;
    }
};

TEST_P(SpirvCallChainTest, WrittenOnTheCompilersStack) {
    const std::vector<uint32_t> words = Write(wgsl::test::kCallChainLevels);
    // The entry point, and a function for every level.
    EXPECT_GE(test::FunctionCount(words), wgsl::test::kCallChainLevels + 1);
}

TEST_P(SpirvCallChainTest, Valid) {
    const std::vector<uint32_t> words = Write(wgsl::test::kCheckedCallChainLevels);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(test::Validate(words), "");
}

INSTANTIATE_TEST_SUITE_P(,
                         SpirvCallChainTest,
                         testing::Combine(testing::ValuesIn(wgsl::test::kCallChainCases),
                                          testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_IR" : "_Tree");
                         });

}  // namespace
}  // namespace kest::spirv::writer
