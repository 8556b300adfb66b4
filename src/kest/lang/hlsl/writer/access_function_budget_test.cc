// The access functions of buffers, counted against the module's budget before any is made: each
// buffer has its own, as large as the type it loads, so buffers of one type declared once are
// written up to the budget and refused past it, with the same text whether the printer or the
// transform writes the accesses.

#include <cstdint>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/ast_printer/sanitize.h"
#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/type_spelling_shapes_for_testing.h"
#include "kest/lang/hlsl/writer/writer.h"

namespace kest::hlsl::writer {
namespace {

using ::testing::HasSubstr;

/// A structure of 1,015 f32 members, which the printer writes the loads of: a function of one part
/// for each member and kPartsPerAccessFunction, and f32's of one: 1,024 parts.
std::string Structures(uint32_t buffers) {
    return test::StructureBuffers(buffers, 1015);
}

/// 63 nested arrays of one f32, which the transform writes the loads of: at each level a function
/// of its loop and kPartsPerAccessFunction, and f32's of one: 568 parts.
std::string Arrays(uint32_t buffers) {
    return test::ArrayBuffers(buffers, 63);
}

struct BudgetCase {
    const char* name;
    std::string (*wgsl)(uint32_t buffers);
    /// The parts of each buffer's functions.
    uint64_t parts;
    /// Whether the printer writes the accesses.
    bool printed;
};

class HlslAccessFunctionBudgetTest : public testing::TestWithParam<BudgetCase> {};

// The most buffers whose functions fit the budget are sanitised; one more is refused, naming it, on
// both chains and through Generate.
TEST_P(HlslAccessFunctionBudgetTest, WrittenUpToTheBudgetAndRefusedPastIt) {
    const BudgetCase& c = GetParam();
    const uint32_t fit = static_cast<uint32_t>(kMaxAccessFunctionParts / c.parts);
    for (const uint32_t buffers : {fit, fit + 1}) {
        SCOPED_TRACE(buffers);
        test::ParsedProgram parsed = test::Parse(c.wgsl(buffers));
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        // Small enough for the budget to be its floor.
        ASSERT_LT(parsed.program.ASTNodes().Count(), kMaxAccessFunctionParts);
        const Options options;
        SanitizedResult plain = Sanitize(parsed.program, options);
        SanitizedResult planned = SanitizeWithPlan(parsed.program, options);
        if (buffers == fit) {
            EXPECT_TRUE(plain.program.IsValid()) << plain.program.Diagnostics().Str();
            EXPECT_TRUE(planned.program.IsValid()) << planned.program.Diagnostics().Str();
            EXPECT_EQ(planned.printed_memory_access != nullptr, c.printed);
            continue;
        }
        const std::string refusal =
            "error: the access functions of buffer 'b" + std::to_string(fit) + "' for type '";
        const std::string limit = "' take more than " + std::to_string(kMaxAccessFunctionParts) +
                                  " parts, counted over the whole module, whose budget is " +
                                  std::to_string(kAccessFunctionPartsPerNode) +
                                  " per syntax-tree node and never below " +
                                  std::to_string(kMaxAccessFunctionParts);
        for (const Program* program : {&plain.program, &planned.program}) {
            EXPECT_FALSE(program->IsValid());
            EXPECT_THAT(program->Diagnostics().Str(), HasSubstr(refusal));
            EXPECT_THAT(program->Diagnostics().Str(), HasSubstr(limit));
        }
        Result<Output> written = Generate(parsed.program, options);
        ASSERT_FALSE(written == Success);
        EXPECT_EQ(written.Failure().reason.Str(), planned.program.Diagnostics().Str());
    }
}

const BudgetCase kBudgetCases[] = {
    {"StructuresThatThePrinterWrites", &Structures, 1015 + kPartsPerAccessFunction + 1, true},
    {"ArraysThatTheTransformWrites", &Arrays, 63 * (1 + kPartsPerAccessFunction) + 1, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslAccessFunctionBudgetTest,
                         testing::ValuesIn(kBudgetCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::hlsl::writer
