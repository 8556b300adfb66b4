// Workgroup zeroing in HLSL, counted over the whole module: a variable whose stores grow with the
// source is zeroed whatever its size, and modules that zero what they declare many times over
// are refused with the count of the module's budget. Their time and memory are measured in
// bench/kest_wgsl_bench.cc.

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/test/occurrences.h"

namespace kest::hlsl::writer {
namespace {

using wgsl::test::WorkgroupAtomics;

class HlslZeroingBudgetTest : public testing::TestWithParam<wgsl::test::ZeroingBudgetCase> {
  protected:
    ICECaptureForTesting ice;
};

TEST_P(HlslZeroingBudgetTest, WrittenOrRefusedWithTheModulesCount) {
    const wgsl::test::ZeroingBudgetCase& test = GetParam();
    test::ParsedProgram parsed = test::Parse(wgsl::test::WorkgroupAtomicsShader(test.shape));
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    if (!test.refused) {
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        // One exchange zeroes each atomic; the entry point's own atomicAdd is an InterlockedAdd.
        const size_t stores = kest::test::Occurrences(result->hlsl, "InterlockedExchange(");
        EXPECT_EQ(stores, test.shape.Stores());
        // glslang takes seconds over tens of thousands of exchanges.
        if (test.shape.Stores() <= 8192) {
            EXPECT_EQ(test::CheckAllEntryPoints(*result), "");
        }
        return;
    }
    ASSERT_NE(result, Success);
    // The module's budget is its floor or a multiple of the factor past it, and the refusal that
    // of the variable named alone, or the module's at the one whose stores, after those of the
    // pairs of an entry point and a variable before it, pass it.
    const std::string error = result.Failure().reason.Str();
    const uint64_t limit = wgsl::test::RefusalCount(error);
    EXPECT_GE(limit, 32768u);
    EXPECT_TRUE(limit == 32768 || limit % 4 == 0) << limit;
    EXPECT_NE(error.find("error: " +
                         wgsl::test::ZeroingRefusal(test.shape, limit, 4, "syntax-tree node")),
              std::string::npos)
        << error;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslZeroingBudgetTest,
                         testing::ValuesIn(wgsl::test::ZeroingBudgetCases()),
                         [](const auto& info) { return std::string(info.param.shape.name); });

}  // namespace
}  // namespace kest::hlsl::writer
