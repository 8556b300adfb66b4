// Zero values of arrays and structures on both SPIR-V roads, and the copies of other constant
// arrays and structures, counted over the whole module: a road writes each as one constant (an
// OpConstantNull, or a constant that holds one or not), which drivers build element by element
// wherever a function uses it or a variable starts with it, so each such use counts the elements
// its value holds against the module's budget of zero values, and the rest of its copy against
// the budget of constant copies. A value or a module within them is written as before; past
// either the writer refuses at once. The zero values are the HLSL writer's shapes, whose counts
// differ where the roads use a zero at different places: the syntax-tree road gives every
// function variable a zero value. Both roads copy a constant indexed at run time once for the
// uses that one variable serves.
// The arrays and structures that are not constants, stored whole, which drivers store element by
// element, count against a budget of their own. Their time is measured in
// bench/kest_spirv_writer_bench.cc, and what lavapipe makes of them in the Vulkan tests.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_refusals_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

using core::test::WithoutLimit;

/// The words of `wgsl` on the road of `use_ir`, or the writer's failure in `error`.
std::vector<uint32_t> Write(const std::string& wgsl,
                            bool use_ir,
                            std::string& error,
                            bool zero_workgroup_by_extension = false) {
    test::ParsedProgram parsed = test::Parse(wgsl);
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.use_kest_ir = use_ir;
    options.use_zero_initialize_workgroup_memory_extension = zero_workgroup_by_extension;
    Result<Output> result = Generate(parsed.program, options);
    if (result != Success) {
        error = result.Failure().reason.Str();
        return {};
    }
    return result->spirv;
}

/// The refusal of a zero value of `type` that passes the floor of 65536 by itself; `within`, of
/// the zeros that a constant of `type` holds.
std::string Alone(const std::string& type, bool within = false) {
    return within
               ? "the zeros within a constant of type '" + type + "' hold more than 65536 elements"
               : "a zero value of type '" + type + "' holds more than 65536 elements";
}

/// The refusal of a module whose budget is `limit` and whose zero values pass it together, at
/// one of `type` that holds `elements`, on the road of `use_ir`.
std::string Together(bool use_ir, uint64_t limit, const std::string& type, uint64_t elements) {
    return "the module's zero values hold more than " + std::to_string(limit) +
           " elements, counted over the whole module, whose budget is " +
           (use_ir ? "64 per IR instruction or type part" : "16 per syntax-tree node") +
           " and never below 65536; it passes the budget at a zero value of type '" + type +
           "', which holds " + std::to_string(elements);
}

/// The refusal of a copy of a constant of `type` that passes the floor of 65536 by itself.
std::string CopyAlone(const std::string& type) {
    return "a copy of a constant of type '" + type + "' holds more than 65536 elements";
}

/// The refusal of a module whose budget of constant copies is `limit` and whose copies pass it
/// together, at one of `type` that holds `elements`, on the road of `use_ir`.
std::string CopiesTogether(bool use_ir,
                           uint64_t limit,
                           const std::string& type,
                           uint64_t elements) {
    return "the module's copies of constants hold more than " + std::to_string(limit) +
           " elements, counted over the whole module, whose budget is " +
           (use_ir ? "64 per IR instruction, type part or constant element"
                   : "16 per syntax-tree node") +
           " and never below 65536; it passes the budget at a copy of a constant of type '" + type +
           "', which holds " + std::to_string(elements);
}

/// The refusal of a copy of a value of `type`, stored whole, that passes the floor of 65536 by
/// itself.
std::string StoredAlone(const std::string& type) {
    return "a copy of a value of type '" + type + "' holds more than 65536 elements";
}

/// The refusal of a module whose stores of values pass the floor of 65536 together, at one of
/// `type` that holds `elements`, on the road of `use_ir`.
std::string StoredTogether(bool use_ir, const std::string& type, uint64_t elements) {
    return "the module's copies of values hold more than 65536 elements, counted over the whole "
           "module, whose budget is " +
           std::string(use_ir ? "64 per IR instruction or type part" : "16 per syntax-tree node") +
           " and never below 65536; it passes the budget at a copy of a value of type '" + type +
           "', which holds " + std::to_string(elements);
}

/// A storage buffer of type `type`, loaded whole into `let x` and stored back `stores` times;
/// with `variable`, loaded into `var m` instead, which starts with it, and read at one element.
std::string StoredShader(const std::string& type, uint32_t stores, bool variable = false) {
    std::string text = "@group(0) @binding(0) var<storage, read_write> b : " + type +
                       ";\n"
                       "@compute @workgroup_size(1)\n"
                       "fn main() {\n";
    if (variable) {
        return text + "  var m = b;\n  b[0] = m[1];\n}\n";
    }
    text += "  let x = b;\n";
    for (uint32_t i = 0; i < stores; ++i) {
        text += "  b = x;\n";
    }
    return text + "}\n";
}

/// A shader and each road's verdict: empty when written, else the refusal after "error: ".
struct ZeroValueCase {
    const char* name;
    std::string wgsl;
    std::string ast_refusal;
    std::string ir_refusal;
    /// Whether the driver zeroes workgroup memory (an OpConstantNull as the initializer).
    bool zero_workgroup_by_extension = false;
    /// Whether the budget that refuses the shader is the module's, past the floor, so that its
    /// limit in the refusal is only checked to be a multiple of the road's factor.
    bool module_limit = false;
};

std::vector<ZeroValueCase> Cases() {
    using namespace wgsl::test;  // NOLINT(build/namespaces)
    const std::string cube256 = Alone("array<array<array<f32, 256>, 256>, 256>");
    const std::string passed_ast = Together(false, 65536, "array<f32, 1023>", 1024);
    const std::string passed_ir = Together(true, 65536, "array<f32, 1023>", 1024);
    return {
        // 16,843,009 elements in 196 bytes, and 10^9 more.
        {"Cube256", ZeroCubeShader(256), cube256, cube256},
        {"Cube1000", ZeroCubeShader(1000), Alone("array<array<array<f32, 1000>, 1000>, 1000>"),
         Alone("array<array<array<f32, 1000>, 1000>, 1000>")},
        // A variable's zero value: an array counts one element besides what it holds, and so does
        // a structure: 65,536 elements at the floor, and one more past it.
        {"PrivateAtTheFloor", ZeroVariableShader("private", "array<f32, 65535>"), "", ""},
        {"PrivatePastTheFloor", ZeroVariableShader("private", "array<vec2f, 32768>"),
         Alone("array<vec2<f32>, 32768>"), Alone("array<vec2<f32>, 32768>")},
        {"FunctionAtTheFloor", ZeroVariableShader("function", "array<array<vec4f, 64>, 255>"), "",
         ""},
        {"FunctionPastTheFloor", ZeroVariableShader("function", "array<array<vec4f, 64>, 256>"),
         Alone("array<array<vec4<f32>, 64>, 256>"), Alone("array<array<vec4<f32>, 64>, 256>")},
        {"StructureAtTheFloor",
         ZeroVariableShader("function", "S", "struct S { a : array<f32, 65534> }\n"), "", ""},
        {"StructurePastTheFloor",
         ZeroVariableShader("function", "S", "struct S { a : array<f32, 65535> }\n"), Alone("S"),
         Alone("S")},
        // A zero constant of 1,024 elements indexed at run time: both roads store it into one
        // variable that its uses share, two zeros in all, however many uses (33 were past the
        // floor with a copy at each).
        {"ConstantAt32Uses", ZeroConstantUsesShader(1023, 32), "", ""},
        {"ConstantAt33Uses", ZeroConstantUsesShader(1023, 33), "", ""},
        // The 2,048 uses of a zero array of 8,192 floats: 57 KB of source, which were 33.5
        // million elements with a copy at each use.
        {"ConstantAt2048Uses", ZeroConstantUsesShader(8191, 2048), "", ""},
        // The constant passed to a function at each use, which both roads copy into a variable
        // of its own, started with a zero on the syntax-tree road: one more zero there.
        {"ArgumentAt63Places", ZeroConstantArgumentsShader(1023, 63), "", ""},
        {"ArgumentAt64Places", ZeroConstantArgumentsShader(1023, 64), passed_ast, ""},
        {"ArgumentAt65Places", ZeroConstantArgumentsShader(1023, 65), passed_ast, passed_ir},
        // Through a `let` that names the constant, each use of the `let` is one of the constant,
        // and the `let` one more on the syntax-tree road.
        {"ArgumentThroughALetAt62Places", ZeroConstantArgumentsShader(1023, 62, true), "", ""},
        {"ArgumentThroughALetAt65Places", ZeroConstantArgumentsShader(1023, 65, true), passed_ast,
         passed_ir},
        // A constant that is not all zero counts the zeros it holds.
        {"ZerosWithinAConstantAtTheFloor", ZeroWithinConstantShader("array<f32, 65535>"), "", ""},
        {"ZerosWithinAConstantPastTheFloor", ZeroWithinConstantShader("array<vec2f, 32768>"),
         Alone("S", /* within */ true), Alone("S", /* within */ true)},
        // Structures nested 200 deep hold 202 elements at each of their zero values.
        {"DeepStructureAtFewPlaces", DeepZeroUsesShader(200, 100), "", ""},
        // The driver zeroes workgroup memory itself, in a loop: nothing is counted.
        {"WorkgroupZeroedByTheDriver",
         ZeroValuesPrelude() +
             "var<workgroup> w : array<array<f32, 1024>, 1024>;\n"
             "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) "
             "i : u32) {\n  o[i] = w[i][i];\n}\n",
         "", "", /* zero_workgroup_by_extension */ true},
    };
}

/// Constants that are not all zero, copied where they are used: the constant of 1,024 scalars in
/// 9 levels of arrays of 2 (2,047 elements a copy), at places where both roads copy it once or at
/// each place, and literal tables.
std::vector<ZeroValueCase> CopyCases() {
    using namespace wgsl::test;  // NOLINT(build/namespaces)
    const std::string nested = NestedConstantType(9);
    const std::string passed_ast = CopiesTogether(false, 65536, nested, 2047);
    const std::string passed_ir = CopiesTogether(true, 65536, nested, 2047);
    return {
        // Read at run time: both roads copy the constant once for the whole function (a copy at
        // each place was 32 copies, 65,504 elements, at the floor).
        {"NestedConstantAt32Places", NestedConstantUsesShader(9, 32), "", ""},
        {"NestedConstantAt33Places", NestedConstantUsesShader(9, 33), "", ""},
        // The 2,048 places of 114 KB that took lavapipe past its memory with a copy at each.
        {"NestedConstantAt2048Places", NestedConstantUsesShader(9, 2048), "", ""},
        // Each place in a block of its own, which one copy cannot serve on either road.
        {"NestedConstantInBlocksAt32Places", NestedConstantUsesShader(9, 32, true), "", ""},
        {"NestedConstantInBlocksAt33Places", NestedConstantUsesShader(9, 33, true), passed_ast,
         passed_ir},
        // Passed to a function, a copy at each call on both roads; through a `let`, which counts
        // once more on the syntax-tree road.
        {"ArgumentAt32Places", NestedConstantArgumentsShader(9, 32), "", ""},
        {"ArgumentAt33Places", NestedConstantArgumentsShader(9, 33), passed_ast, passed_ir},
        {"ArgumentThroughALetAt31Places", NestedConstantArgumentsShader(9, 31, true), "", ""},
        {"ArgumentThroughALetAt33Places", NestedConstantArgumentsShader(9, 33, true), passed_ast,
         passed_ir},
        // One copy of 65,535 elements (14 levels) is written, of 131,071 refused by itself.
        {"CopyAtTheFloor", NestedConstantUsesShader(14, 1), "", ""},
        {"CopyPastTheFloor", NestedConstantUsesShader(15, 1), CopyAlone(NestedConstantType(15)),
         CopyAlone(NestedConstantType(15))},
        // The literal tables, whose elements are in the source: one copy of 16,385 vec4u, 65,541
        // elements, is within the module's budget on both roads. One of 4,096 vec4u read at 24
        // or 25 places is copied once by both roads (a copy at each place was refused at 25).
        {"LiteralTable16385", LiteralTableShader(16385), "", ""},
        {"LookupTableAt24Places", LookupTableShader(4096, 24), "", ""},
        {"LookupTableAt25Places", LookupTableShader(4096, 25), "", ""},
    };
}

/// Arrays stored whole that are not constants: each store, and each variable that starts with
/// one, counts the elements of its type (an array of 65,535 f32 holds 65,536, of 32,768 vec2f
/// 65,537).
std::vector<ZeroValueCase> StoredCases() {
    const std::string floor = "array<f32, 65535>";
    const std::string past = "array<vec2f, 32768>";
    const std::string past_name = "array<vec2<f32>, 32768>";
    const std::string together_ast = StoredTogether(false, "array<f32, 1023>", 1024);
    const std::string together_ir = StoredTogether(true, "array<f32, 1023>", 1024);
    return {
        {"StoredAtTheFloor", StoredShader(floor, 1), "", ""},
        {"StoredPastTheFloor", StoredShader(past, 1), StoredAlone(past_name),
         StoredAlone(past_name)},
        // The syntax-tree road starts the variable with a zero value first, which is refused.
        {"InitializerAtTheFloor", StoredShader(floor, 1, true), "", ""},
        {"InitializerPastTheFloor", StoredShader(past, 1, true), Alone(past_name),
         StoredAlone(past_name)},
        // 64 stores of 1,024 elements reach the floor; one more passes it.
        {"StoredAt64Places", StoredShader("array<f32, 1023>", 64), "", ""},
        {"StoredAt65Places", StoredShader("array<f32, 1023>", 65), together_ast, together_ir},
    };
}

/// A case's name and its road.
std::string CaseName(const testing::TestParamInfo<std::tuple<ZeroValueCase, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "IR" : "AST");
}

class SpirvZeroValueBudgetTest : public testing::TestWithParam<std::tuple<ZeroValueCase, bool>> {
  protected:
    ICECaptureForTesting ice;
};

TEST_P(SpirvZeroValueBudgetTest, WrittenOrRefusedWithTheModulesCount) {
    const auto& [test, use_ir] = GetParam();
    std::string error;
    const std::vector<uint32_t> words =
        Write(test.wgsl, use_ir, error, test.zero_workgroup_by_extension);
    const std::string& refusal = use_ir ? test.ir_refusal : test.ast_refusal;
    if (refusal.empty()) {
        ASSERT_FALSE(words.empty()) << error;
        EXPECT_EQ(test::Validate(words), "");
        return;
    }
    ASSERT_TRUE(words.empty());
    if (test.module_limit) {
        EXPECT_EQ(WithoutLimit(error), WithoutLimit("error: " + refusal));
        const uint64_t limit = std::stoull(error.substr(error.find("more than ") + 10));
        EXPECT_GT(limit, 65536u);
        EXPECT_EQ(limit % (use_ir ? 64 : 16), 0u);
        return;
    }
    EXPECT_EQ(error, "error: " + refusal);
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SpirvZeroValueBudgetTest,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Bool()),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(ConstantCopies,
                         SpirvZeroValueBudgetTest,
                         testing::Combine(testing::ValuesIn(CopyCases()), testing::Bool()),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(StoredValues,
                         SpirvZeroValueBudgetTest,
                         testing::Combine(testing::ValuesIn(StoredCases()), testing::Bool()),
                         CaseName);

class SpirvZeroValueModuleBudgetTest : public testing::TestWithParam<bool> {
  protected:
    ICECaptureForTesting ice;
};

// 2,000 function variables of one array type but the last, of a size chosen freely, which changes
// neither the syntax tree nor the IR nor their two array types: the module's budget, past the
// floor, is its size times the factor, read from the refusal of the same module with larger
// arrays. The variables are written just within it, and refused one element past it, at the
// last one. Each variable is about 7 syntax-tree nodes and one IR instruction, so the others hold
// fewer elements on the IR road, for the last to stay within the largest array.
TEST_P(SpirvZeroValueModuleBudgetTest, JustWithinTheModulesBudgetIsWritten) {
    const bool use_ir = GetParam();
    constexpr uint32_t kCount = 2000;
    std::string error;
    ASSERT_TRUE(Write(wgsl::test::ZeroVariablesShader(kCount, 1000, 1001), use_ir, error).empty());
    const std::string start = "error: the module's zero values hold more than ";
    ASSERT_EQ(error.substr(0, start.size()), start) << error;
    const uint64_t limit = std::stoull(error.substr(start.size()));
    EXPECT_GT(limit, 65536u);
    EXPECT_EQ(limit % (use_ir ? 64 : 16), 0u);
    const uint32_t elements = use_ir ? 40 : 100;
    const uint64_t others = uint64_t{kCount - 1} * (elements + 1);
    const uint32_t last = static_cast<uint32_t>(limit - others - 1);
    const std::vector<uint32_t> words =
        Write(wgsl::test::ZeroVariablesShader(kCount, elements, last), use_ir, error);
    ASSERT_FALSE(words.empty()) << error;
    EXPECT_EQ(test::Validate(words), "");
    const std::string type = "array<f32, " + std::to_string(last + 1) + ">";
    EXPECT_TRUE(
        Write(wgsl::test::ZeroVariablesShader(kCount, elements, last + 1), use_ir, error).empty());
    EXPECT_EQ(error, "error: " + Together(use_ir, limit, type, last + 2));
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         SpirvZeroValueModuleBudgetTest,
                         testing::Bool(),
                         [](const auto& info) { return info.param ? "IR" : "AST"; });

}  // namespace
}  // namespace kest::spirv::writer
