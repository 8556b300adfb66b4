// Two budgets that the HLSL writer counts on the program it is given, with the SPIR-V writer's
// counts, before it does any work, and refuses past with one error (core/inlined_size.h,
// core/unfolding_limits.h):
// - entry points with every call inlined: FXC and DXC build each entry point with its callees
//   copied in at every call. What the Direct3D backends make of them is in their tests.
// - the inputs and outputs of the entry points, which each get structures of their own, where
//   they may share one structure of the source.
// Within a budget the text is printed.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/entry_point_interface_shapes_for_testing.h"
#include "kest/lang/wgsl/inlined_size_shapes_for_testing.h"

namespace kest::hlsl::writer {
namespace {

TEST(CallAndInterfaceBudgetsTest, PrintedWithinTheBudgetAndRefusedPastIt) {
    std::vector<wgsl::test::WriterBudgetCase> cases = wgsl::test::InlinedSizeCases();
    for (wgsl::test::WriterBudgetCase& test : wgsl::test::EntryPointInterfaceCases()) {
        cases.push_back(std::move(test));
    }
    for (const wgsl::test::WriterBudgetCase& test : cases) {
        SCOPED_TRACE(test.name);
        test::ParsedProgram parsed = test::Parse(test.wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, {});
        if (test.error.empty()) {
            ASSERT_EQ(result, Success) << result.Failure().reason.Str();
            ASSERT_FALSE(result->entry_points.empty());
            for (const auto& [name, stage] : result->entry_points) {
                EXPECT_NE(result->hlsl.find(" " + name + "("), std::string::npos) << name;
            }
            continue;
        }
        ASSERT_NE(result, Success);
        EXPECT_EQ(wgsl::test::OneMessage(result.Failure().reason), test.error);
    }
}

}  // namespace
}  // namespace kest::hlsl::writer
