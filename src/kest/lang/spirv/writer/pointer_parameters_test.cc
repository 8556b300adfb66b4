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
    /// functions that take pointers, so those are checked at 64, and half a second over each
    /// helper called for many pairs of arrays.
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

/// The refusal of a module whose copies pass the floor of the budget of every copy, on the road
/// of `use_ir`, at a call of `callee`.
std::string FloorRefusal(bool use_ir, const std::string& callee) {
    return "error: direct variable access of '" + callee +
           wgsl::test::PastTheFloorOfEveryCopy(use_ir);
}

/// "test.wgsl:L:3 ", where L is the line of the last call of `wgsl`'s helper, at whose paths the
/// syntax-tree roads refuse the module.
std::string AtTheLastCall(const std::string& wgsl) {
    const size_t at = wgsl.rfind("  helper(");
    return "test.wgsl:" + std::to_string(std::count(wgsl.begin(), wgsl.begin() + at, '\n') + 1) +
           ":3 ";
}

std::vector<PointerParametersCase> Cases() {
    using wgsl::test::ArrayPairsHelperExpressions;
    using wgsl::test::ArrayPairsHelperInstructionsAndOperands;
    using wgsl::test::ArrayPairsHelperShader;
    using wgsl::test::EveryCopyParts;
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
    // For 17 and 18 arrays, 16 and 17 copies: the calls ask for each of them, so they count
    // against the budget of every copy alone, whose floor is far above them. 16 times the
    // module, which the copies of copies may make, refused 18 arrays when every copy counted
    // against it.
    static_assert(EveryCopyParts(17, PrivateArrayHelperInstructionsAndOperands(1000)) <=
                  core::kMaxCopiedParts / 2);
    cases.push_back({"Helper17", PrivateArrayHelperShader(1000, 17), true, 18, ""});
    cases.push_back({"Helper18", PrivateArrayHelperShader(1000, 18), true, 19, "", false});
    // A short helper called for many arrays copies past the floor in a module too small for
    // more: each call copies too little to pass the floor alone, so the text says the count is
    // the module's. 3,449 copies of 272 instructions and operands and 32 for the function are
    // within it, 3,450 are not.
    static_assert(EveryCopyParts(3449, PrivateArrayHelperInstructionsAndOperands(10)) <=
                  core::kMaxCopiedParts);
    static_assert(EveryCopyParts(3450, PrivateArrayHelperInstructionsAndOperands(10)) >
                  core::kMaxCopiedParts);
    static_assert(core::kCopiedPartsPerModulePart *
                      (PrivateArrayHelperModuleInstructionsAndOperands(10, 3451) +
                       2 * core::kPartsPerCopiedFunction) <
                  core::kMaxCopiedParts);
    cases.push_back(
        {"ShortHelper", PrivateArrayHelperShader(10, 3451), true, 0, FloorRefusal(true, "helper")});
    // A helper over two pointers called for distinct pairs of arrays: each pair is a variant
    // on the IR road, and for storage arrays on the syntax-tree road too, which passes pointers
    // into private memory to one variant. 64 pairs of 250 statements and 17 pairs of 1,000 copy
    // at most half of the floor of every copy on either road.
    static_assert(EveryCopyParts(63, ArrayPairsHelperInstructionsAndOperands(250)) <=
                  core::kMaxCopiedParts / 2);
    static_assert(EveryCopyParts(16, ArrayPairsHelperInstructionsAndOperands(1000)) <=
                  core::kMaxCopiedParts / 2);
    // SPIRV-Tools' validator takes half a second over each of these modules: it checks the
    // first. Over storage the syntax-tree road copies the helper too; the HLSL writer's tests
    // take the same transform through both sizes.
    for (const auto& [statements, pairs] : {std::pair{250u, 64u}, std::pair{1000u, 17u}}) {
        const std::string name =
            "Pairs" + std::to_string(pairs) + "Of" + std::to_string(statements);
        const bool validate = pairs == 64;
        for (const bool use_ir : {true, false}) {
            cases.push_back({name, ArrayPairsHelperShader("private", statements, pairs), use_ir,
                             use_ir ? pairs + 1 : 2, "", validate && use_ir});
        }
    }
    cases.push_back(
        {"StoragePairs64Of250", ArrayPairsHelperShader("storage", 250, 64), false, 65, "", false});
    // The most pairs of 250 statements within the floor, and one more: 130 copies of 8,002
    // instructions and operands and 32 for the function on the IR road, 181 of 5,750
    // expressions and 32 on the syntax-tree road, in modules too small for more.
    static_assert(EveryCopyParts(130, ArrayPairsHelperInstructionsAndOperands(250)) <=
                  core::kMaxCopiedParts);
    static_assert(EveryCopyParts(131, ArrayPairsHelperInstructionsAndOperands(250)) >
                  core::kMaxCopiedParts);
    static_assert(EveryCopyParts(181, ArrayPairsHelperExpressions(250)) <= core::kMaxCopiedParts);
    static_assert(EveryCopyParts(182, ArrayPairsHelperExpressions(250)) > core::kMaxCopiedParts);
    cases.push_back(
        {"Pairs131Of250", ArrayPairsHelperShader("private", 250, 131), true, 132, "", false});
    cases.push_back({"Pairs132Of250", ArrayPairsHelperShader("private", 250, 132), true, 0,
                     FloorRefusal(true, "helper")});
    const std::string past = ArrayPairsHelperShader("storage", 250, 183);
    cases.push_back({"StoragePairs183Of250", past, false, 0,
                     AtTheLastCall(past) + FloorRefusal(false, "helper")});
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
