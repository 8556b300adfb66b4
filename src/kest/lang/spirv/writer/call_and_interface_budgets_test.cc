// Two budgets that both SPIR-V roads count on the program they are given, before either does any
// work, and refuse past with one error (core/inlined_size.h, core/unfolding_limits.h):
// - entry points with every call inlined: lavapipe builds each entry point with its callees
//   copied in at every call. A helper called as often as the floor holds and one call more, and
//   functions that each call the one below them twice. What lavapipe makes of them is in the
//   Vulkan tests.
// - the inputs and outputs of the entry points, which each get variables of their own, where
//   they may share one structure of the source: at the floor and one input more.
// Within a budget the words are valid SPIR-V.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/entry_point_interface_shapes_for_testing.h"
#include "kest/lang/wgsl/inlined_size_shapes_for_testing.h"

namespace kest::spirv::writer {
namespace {

TEST(CallAndInterfaceBudgetsTest, WrittenWithinTheBudgetAndRefusedPastIt) {
    std::vector<wgsl::test::WriterBudgetCase> cases = wgsl::test::InlinedSizeCases();
    for (wgsl::test::WriterBudgetCase& test : wgsl::test::EntryPointInterfaceCases()) {
        cases.push_back(std::move(test));
    }
    for (const bool use_ir : {false, true}) {
        for (const wgsl::test::WriterBudgetCase& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (use_ir ? " on the IR road" : ""));
            test::ParsedProgram parsed = test::Parse(test.wgsl);
            ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
            Options options;
            options.use_kest_ir = use_ir;
            Result<Output> result = Generate(parsed.program, options);
            if (test.error.empty()) {
                ASSERT_EQ(result, Success) << result.Failure().reason.Str();
                EXPECT_EQ(test::Validate(result->spirv), "");
                continue;
            }
            ASSERT_NE(result, Success);
            EXPECT_EQ(wgsl::test::OneMessage(result.Failure().reason), test.error);
        }
    }
}

}  // namespace
}  // namespace kest::spirv::writer
