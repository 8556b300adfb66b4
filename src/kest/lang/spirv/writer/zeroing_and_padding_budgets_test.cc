// Workgroup zeroing and padded stores on both SPIR-V roads, counted over the whole module: the
// shapes whose stores or helpers grow with the source are written, whatever their size, and
// those that multiply what they declare are refused with the count of the module's budget.
// Their time and memory are measured in bench/kest_wgsl_bench.cc.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/padded_stores_for_testing.h"
#include "kest/lang/wgsl/ast/transform/workgroup_zeroing_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

using wgsl::test::PaddedStores;
using wgsl::test::WorkgroupAtomics;

/// The words of `wgsl` on the road of `use_ir`, or the writer's failure in `error`.
std::vector<uint32_t> Write(const std::string& wgsl, bool use_ir, std::string& error) {
    test::ParsedProgram parsed = test::Parse(wgsl);
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.use_kest_ir = use_ir;
    Result<Output> result = Generate(parsed.program, options);
    if (result != Success) {
        error = result.Failure().reason.Str();
        return {};
    }
    return result->spirv;
}

/// A padded shape and whether the writers refuse it.
struct PaddingCase {
    PaddedStores shape;
    bool refused;
};

/// A case of a shape (ZeroingBudgetCase or PaddingCase) on the IR road or the syntax-tree one.
template <typename CASE>
class BudgetTest : public testing::TestWithParam<std::tuple<CASE, bool>> {
  protected:
    ICECaptureForTesting ice;
};

/// The name of a case: its shape's, then its road's.
template <typename PARAM>
std::string CaseName(const testing::TestParamInfo<PARAM>& info) {
    return std::string(std::get<0>(info.param).shape.name) +
           (std::get<1>(info.param) ? "IR" : "AST");
}

using SpirvZeroingBudgetTest = BudgetTest<wgsl::test::ZeroingBudgetCase>;

TEST_P(SpirvZeroingBudgetTest, WrittenOrRefusedWithTheModulesCount) {
    const auto& [test, use_ir] = GetParam();
    std::string error;
    const std::vector<uint32_t> words =
        Write(wgsl::test::WorkgroupAtomicsShader(test.shape), use_ir, error);
    if (!test.refused) {
        ASSERT_FALSE(words.empty()) << error;
        EXPECT_EQ(test::Validate(words), "");
        constexpr uint32_t kOpAtomicStore = 228;
        EXPECT_EQ(test::InstructionCount(words, kOpAtomicStore), test.shape.Stores());
        return;
    }
    ASSERT_TRUE(words.empty());
    // The module's budget is its floor or a multiple of the factor past it, and the refusal that
    // of the variable named alone, or the module's at the one whose stores, after those of the
    // pairs of an entry point and a variable before it, pass it.
    const uint64_t limit = wgsl::test::RefusalCount(error);
    EXPECT_GE(limit, 32768u);
    EXPECT_TRUE(limit == 32768 || limit % (use_ir ? 16 : 4) == 0) << limit;
    const std::string refusal =
        use_ir ? wgsl::test::ZeroingRefusal(test.shape, limit, 16, "IR instruction or type part")
               : wgsl::test::ZeroingRefusal(test.shape, limit, 4, "syntax-tree node");
    EXPECT_NE(error.find("error: " + refusal), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvZeroingBudgetTest,
                         testing::Combine(testing::ValuesIn(wgsl::test::ZeroingBudgetCases()),
                                          testing::Bool()),
                         CaseName<SpirvZeroingBudgetTest::ParamType>);

using SpirvPaddingBudgetTest = BudgetTest<PaddingCase>;

TEST_P(SpirvPaddingBudgetTest, WrittenOrRefusedWithTheModulesCount) {
    const auto& [test, use_ir] = GetParam();
    std::string error;
    const std::vector<uint32_t> words =
        Write(wgsl::test::PaddedStoresShader(test.shape), use_ir, error);
    if (!test.refused) {
        // SPIRV-Tools' validator takes seconds over thousands of functions; the helpers' form is
        // the transforms' tests' to check.
        ASSERT_FALSE(words.empty()) << error;
        // The entry point and one function for each helper.
        EXPECT_EQ(test::FunctionCount(words), test.shape.Helpers() + 1);
        return;
    }
    ASSERT_TRUE(words.empty());
    // The wrapper named is the first whose helpers, after those of the wrappers before it, pass
    // the module's budget.
    const uint64_t limit = wgsl::test::RefusalCount(error);
    EXPECT_GT(limit, 4096u);
    EXPECT_EQ(limit % (use_ir ? 8 : 2), 0u);
    // Each wrapper's store takes 2^levels helpers.
    const uint64_t per_wrapper = test.shape.Helpers() / test.shape.wrappers;
    const std::string refusal =
        use_ir ? wgsl::test::WrappersPaddingRefusal(limit, per_wrapper, 8,
                                                    "IR instruction or type part")
               : wgsl::test::WrappersPaddingRefusal(limit, per_wrapper, 2, "syntax-tree node");
    EXPECT_NE(error.find("error: " + refusal), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    SpirvPaddingBudgetTest,
    testing::Combine(testing::Values(PaddingCase{wgsl::test::kLargePaddedStructure, false},
                                     PaddingCase{wgsl::test::kManyPaddedWrappers, true}),
                     testing::Bool()),
    CaseName<SpirvPaddingBudgetTest::ParamType>);

}  // namespace
}  // namespace kest::spirv::writer
