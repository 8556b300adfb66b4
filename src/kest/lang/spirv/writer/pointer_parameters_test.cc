// Pointer parameters that direct variable access rewrites, on both roads: a module is refused
// only when its variants beyond the first of each function copy more than its budget, which
// grows with the module, so large modules whose output grows with their source are written, and
// copies that pass the budget are refused whatever the module's size.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/pointer_call_tree_for_testing.h"
#include "kest/lang/wgsl/ast/transform/pointer_parameters_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

/// One shader on one road: written with `functions` functions, or refused with `error`.
struct PointerParametersCase {
    std::string name;
    std::string wgsl;
    bool use_ir;
    /// The functions of the module written, entry points included; 0 when refused.
    uint32_t functions;
    /// The whole text of the refusal; empty when written.
    std::string error;
    /// Whether SPIRV-Tools' validator checks the module written: it takes 4 s over 4,000
    /// functions that take pointers, so those are checked at 64.
    bool validate = true;
};

void PrintTo(const PointerParametersCase& test, std::ostream* out) {
    *out << test.name << (test.use_ir ? " on the IR road" : " on the syntax-tree road");
}

/// The refusal of a module that passes its budget at a call of `callee`, on the IR road for
/// `module_parts` instructions and operands, or on the syntax-tree road for as many expressions.
std::string Refusal(bool use_ir, const std::string& callee, uint64_t module_parts) {
    const uint64_t floor =
        use_ir ? core::kMaxCopiedInstructionsAndOperands : core::kMaxCopiedExpressions;
    const std::string copies = use_ir ? " instructions and operands" : " expressions";
    const std::string unit = use_ir ? "instruction or operand" : "expression";
    return "error: direct variable access of '" + callee + "' copies more than " +
           std::to_string(std::max(floor, core::kCopiesPerModulePart * module_parts)) + copies +
           " into function variants, counted over the whole module, whose budget is 16 per " +
           unit + " and never below " + std::to_string(floor);
}

std::vector<PointerParametersCase> Cases() {
    using wgsl::test::PointerParameterFunctionsShader;
    using wgsl::test::PointerTreeSpace;
    using wgsl::test::PrivateArrayHelperInstructionsAndOperands;
    using wgsl::test::PrivateArrayHelperModuleInstructionsAndOperands;
    using wgsl::test::PrivateArrayHelperShader;
    std::vector<PointerParametersCase> cases;
    // 4,000 functions that each take a pointer and are called once: last turn's limit counted
    // the first variant of each, 39 instructions and operands, and refused the IR road past
    // 3,360 of them; with the extension, 29 expressions, and the syntax-tree road past 2,259.
    // Pointers into storage need the extension, and make one variant of each function on both
    // roads.
    for (const char* space : {"function", "private", "storage"}) {
        for (const uint32_t count : {64u, 4000u}) {
            const bool validate = count == 64;
            const std::string name = std::string(space) + std::to_string(count);
            const bool storage = std::string(space) == "storage";
            for (const bool use_ir : {true, false}) {
                if (!storage) {
                    cases.push_back({name, PointerParameterFunctionsShader(space, count), use_ir,
                                     count + 1, "", validate});
                }
                if (storage || !use_ir) {
                    cases.push_back({name, PointerParameterFunctionsShader(space, count, true),
                                     use_ir, count + 1, "", validate});
                }
            }
        }
    }
    // A helper of 1,000 statements called for 8 arrays: 7 copies of 27,002 instructions and
    // operands beyond the first variant, more than the floor and within 16 times the module.
    static_assert(7 * PrivateArrayHelperInstructionsAndOperands(1000) >
                  core::kMaxCopiedInstructionsAndOperands);
    cases.push_back({"Helper8", PrivateArrayHelperShader(1000, 8), true, 9, ""});
    cases.push_back({"Helper8", PrivateArrayHelperShader(1000, 8), false, 2, ""});
    // The most arrays that the budget lets through, and one more.
    cases.push_back({"Helper17", PrivateArrayHelperShader(1000, 17), true, 18, ""});
    cases.push_back(
        {"Helper18", PrivateArrayHelperShader(1000, 18), true, 0,
         Refusal(true, "helper", PrivateArrayHelperModuleInstructionsAndOperands(1000, 18))});
    // A short helper called for many arrays copies past the floor in a module too small for
    // more: each call copies too little to pass the floor alone, so the text says the count is
    // the module's.
    cases.push_back(
        {"ShortHelper", PrivateArrayHelperShader(10, 600), true, 0,
         Refusal(true, "helper", PrivateArrayHelperModuleInstructionsAndOperands(10, 600))});
    // A tree of calls above a long function: its copies double with each level, in a module
    // whose budget is 16 times its size, past the floor.
    const std::string tree = wgsl::test::PointerTreeShader(PointerTreeSpace::kStorage, 6, 2000);
    cases.push_back(
        {"Tree", tree, true, 0,
         Refusal(true, "f6", wgsl::test::PointerTreeModuleInstructionsAndOperands(6, 2000))});
    cases.push_back({"Tree", tree, false, 0,
                     "test.wgsl:17:41 " +
                         Refusal(false, "f6", wgsl::test::PointerTreeModuleExpressions(6, 2000))});
    return cases;
}

class SpirvPointerParametersTest : public testing::TestWithParam<PointerParametersCase> {
  protected:
    ICECaptureForTesting ice;
};

TEST_P(SpirvPointerParametersTest, WrittenOrRefusedForTheModulesBudget) {
    const PointerParametersCase& test = GetParam();
    test::ParsedProgram parsed = test::Parse(test.wgsl);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.use_kest_ir = test.use_ir;
    Result<Output> result = Generate(parsed.program, options);
    if (!test.error.empty()) {
        ASSERT_NE(result, Success);
        const std::string error = result.Failure().reason.Str();
        EXPECT_EQ(error.substr(0, error.find('\n')), test.error);
    } else {
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        EXPECT_EQ(test::FunctionCount(result->spirv), test.functions);
        if (test.validate) {
            EXPECT_EQ(test::Validate(result->spirv), "");
        }
    }
    EXPECT_TRUE(ice.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvPointerParametersTest,
                         testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PointerParametersCase>& info) {
                             return info.param.name +
                                    (info.param.wgsl.rfind("enable", 0) == 0 ? "Extension" : "") +
                                    (info.param.use_ir ? "IR" : "AST");
                         });

}  // namespace
}  // namespace kest::spirv::writer
