// Zero values of arrays and structures in HLSL, counted over the whole module: the writer prints
// each as a cast of 0, which the HLSL compilers build element by element, so each print counts
// the elements its value holds against the module's budget. A value or a module within it is
// written as before; past it the writer refuses at once. Their time and memory are measured in
// bench/kest_wgsl_bench.cc. Arrays and structures that are not constants, assigned whole, which
// the compilers copy element by element, count against a budget of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/test/occurrences.h"

namespace kest::hlsl::writer {
namespace {

/// A shader and the writer's verdict.
struct ZeroValueCase {
    const char* name;
    std::string wgsl;
    /// The zero value printed, "(T)0", and how many times the text holds it when written.
    std::string zero;
    size_t zeros;
    /// Empty when written; else the refusal, after "error: ".
    std::string refusal;
};

/// The refusal of a zero value of `type` that passes the budget of 65536 by itself.
std::string Alone(const std::string& type) {
    return "a zero value of type '" + type + "' holds more than 65536 elements";
}

/// The refusal of a module at the floor whose zero values pass it together, at one of `type`
/// that holds `elements`.
std::string Together(const std::string& type, uint64_t elements) {
    return "the module's zero values hold more than 65536 elements, counted over the whole "
           "module, whose budget is 16 per syntax-tree node and never below 65536; it passes the "
           "budget at a zero value of type '" +
           type + "', which holds " + std::to_string(elements);
}

std::vector<ZeroValueCase> Cases() {
    return {
        // 16,843,009 elements in 196 bytes, and 10^9 more.
        {"Cube256", wgsl::test::ZeroCubeShader(256), "", 0,
         Alone("array<array<array<f32, 256>, 256>, 256>")},
        {"Cube1000", wgsl::test::ZeroCubeShader(1000), "", 0,
         Alone("array<array<array<f32, 1000>, 1000>, 1000>")},
        // An array counts one element besides what it holds, and so does a structure: 65,536
        // elements at the floor, and one more past it.
        {"PrivateAtTheFloor", wgsl::test::ZeroVariableShader("private", "array<f32, 65535>"),
         "(float[65535])0", 1, ""},
        {"PrivatePastTheFloor", wgsl::test::ZeroVariableShader("private", "array<vec2f, 32768>"),
         "", 0, Alone("array<vec2<f32>, 32768>")},
        {"FunctionAtTheFloor",
         wgsl::test::ZeroVariableShader("function", "array<array<vec4f, 64>, 255>"),
         "(float4[255][64])0", 1, ""},
        {"FunctionPastTheFloor",
         wgsl::test::ZeroVariableShader("function", "array<array<vec4f, 64>, 256>"), "", 0,
         Alone("array<array<vec4<f32>, 64>, 256>")},
        {"StructureAtTheFloor",
         wgsl::test::ZeroVariableShader("function", "S", "struct S { a : array<f32, 65534> }\n"),
         "(S)0", 1, ""},
        {"StructurePastTheFloor",
         wgsl::test::ZeroVariableShader("function", "S", "struct S { a : array<f32, 65535> }\n"),
         "", 0, Alone("S")},
        // A zero constant of 1,024 elements indexed at 64 places, and at 65 (past the floor when
        // it was printed at each): copied into one `let` that they share, printed once.
        {"ConstantAt64Uses", wgsl::test::ZeroConstantUsesShader(1023, 64), "(float[1023])0", 1, ""},
        {"ConstantAt65Uses", wgsl::test::ZeroConstantUsesShader(1023, 65), "(float[1023])0", 1, ""},
        // Structures nested 200 deep hold 202 elements at each of their zero values: a few
        // within the module's budget, and far more past it.
        {"DeepStructureAtFewPlaces", wgsl::test::DeepZeroUsesShader(200, 100), "(S200)0", 101, ""},
        // 64 variables without an initializer, each started with its own zero value: 64 of 1,024
        // elements hold the floor together, and when the last holds one more they pass it there.
        {"VariablesAtTheFloor", wgsl::test::ZeroVariablesShader(64, 1023, 1023), "(float[1023])0",
         64, ""},
        {"VariablesPastTheFloor", wgsl::test::ZeroVariablesShader(64, 1023, 1024), "", 0,
         Together("array<f32, 1024>", 1025)},
    };
}

/// The refusal of a copy of a value of `type`, assigned whole, that passes the floor of 65536 by
/// itself.
std::string StoredAlone(const std::string& type) {
    return "a copy of a value of type '" + type + "' holds more than 65536 elements";
}

/// A workgroup variable of type `type` (loaded without the zero value that a storage buffer's
/// load function starts with), loaded whole into `let x`, which starts `var m` and is assigned
/// to it `assignments` times more: each of those counts the elements of `type`.
std::string AssignedShader(const std::string& type, uint32_t assignments) {
    std::string text = "var<workgroup> b : " + type +
                       ";\n"
                       "@compute @workgroup_size(1)\n"
                       "fn main() {\n"
                       "  let x = b;\n"
                       "  var m = x;\n";
    for (uint32_t i = 0; i < assignments; ++i) {
        text += "  m = x;\n";
    }
    return text + "  b[0] = m[1];\n}\n";
}

/// A workgroup variable of type `type` loaded whole into `let x`, and a storage buffer of the
/// type into which `x` is stored `stores` times; with `atomic`, an atomic buffer beside it, whose
/// accesses the printer leaves to the transform's functions.
std::string StoredShader(const std::string& type, uint32_t stores, bool atomic = false) {
    std::string text =
        "var<workgroup> w : " + type +
        ";\n"
        "@group(0) @binding(0) var<storage, read_write> b : " +
        type + ";\n" +
        (atomic ? "@group(0) @binding(1) var<storage, read_write> a : atomic<u32>;\n" : "") +
        "@compute @workgroup_size(1)\n"
        "fn main() {\n"
        "  let x = w;\n" +
        (atomic ? "  atomicAdd(&a, 1u);\n" : "");
    for (uint32_t i = 0; i < stores; ++i) {
        text += "  b = x;\n";
    }
    return text + "}\n";
}

/// Arrays that are not constants, given to a variable or assigned to it whole: the elements of
/// each count against a budget of their own, 65,536 at the floor (an array of 65,535 f32). The
/// text " = x;" is each of them.
std::vector<ZeroValueCase> AssignedCases() {
    const std::string at =
        "the module's copies of values hold more than 65536 elements, counted "
        "over the whole module, whose budget is 16 per syntax-tree node and "
        "never below 65536; it passes the budget at a copy of a value of type "
        "'array<f32, 1023>', which holds 1024";
    return {
        {"AssignedAtTheFloor", AssignedShader("array<f32, 65535>", 0), " = x;", 1, ""},
        {"AssignedPastTheFloor", AssignedShader("array<vec2f, 32768>", 0), "", 0,
         StoredAlone("array<vec2<f32>, 32768>")},
        {"AssignedAt64Places", AssignedShader("array<f32, 1023>", 63), " = x;", 64, ""},
        {"AssignedAt65Places", AssignedShader("array<f32, 1023>", 64), "", 0, at},
        // Stored into a buffer, each is a call of the buffer's access function, which the HLSL
        // compilers inline: counted alike, and the text ", x);" is each of them.
        {"StoredInStorageAtTheFloor", StoredShader("array<f32, 65535>", 1), ", x);", 1, ""},
        {"StoredInStoragePastTheFloor", StoredShader("array<vec2f, 32768>", 1), "", 0,
         StoredAlone("array<vec2<f32>, 32768>")},
        {"StoredInStorageAt64Places", StoredShader("array<f32, 1023>", 64), ", x);", 64, ""},
        {"StoredInStorageAt65Places", StoredShader("array<f32, 1023>", 65), "", 0, at},
        {"StoredThroughTheTransformAt64Places", StoredShader("array<f32, 1023>", 64, true), ", x);",
         64, ""},
        {"StoredThroughTheTransformAt65Places", StoredShader("array<f32, 1023>", 65, true), "", 0,
         at},
    };
}

/// Constants printed by name, whose copies the HLSL compilers build element by element: each
/// declaration that starts with one, and each use of a `let` that holds one but as the object of
/// an index or a member, counts the elements of its copy, as on the syntax-tree SPIR-V road. The
/// constant of 1,024 scalars in 9 levels of arrays of 2 holds 2,047.
std::vector<ZeroValueCase> CopiedConstantCases() {
    const std::string nested = wgsl::test::NestedConstantType(9);
    const std::string past =
        "the module's copies of constants hold more than 65536 elements, counted over the whole "
        "module, whose budget is 16 per syntax-tree node and never below 65536; it passes the "
        "budget at a copy of a constant of type '" +
        nested + "', which holds 2047";
    return {
        // 255 `const`s that copy a table of 255 u32, each indexed once: 255 `let`s that name it,
        // 65,280 elements.
        {"ConstCopiesAtTheFloor", wgsl::test::ConstantCopies(255, "const"), " = kest_constant;",
         255, ""},
        {"LetCopiesAtTheFloor", wgsl::test::ConstantCopies(255, "let"), " = kest_constant;", 255,
         ""},
        // Passed through a `let` to a function at each place: the `let` and each argument, 32
        // copies at 31 places, 34 past the floor at 33.
        {"ArgumentThroughALetAt31Places", wgsl::test::NestedConstantArgumentsShader(9, 31, true),
         "f(l)", 31, ""},
        {"ArgumentThroughALetAt33Places", wgsl::test::NestedConstantArgumentsShader(9, 33, true),
         "", 0, past},
        // Read at 2,048 places of one block: one `let` that the reads share, and that alone
        // prints the constant, in full, from the constants it holds.
        {"NestedConstantAt2048Places", wgsl::test::NestedConstantUsesShader(9, 2048),
         " = {kest_constant_2, kest_constant_2};", 1, ""},
    };
}

class HlslZeroValueBudgetTest : public testing::TestWithParam<ZeroValueCase> {};

TEST_P(HlslZeroValueBudgetTest, WrittenOrRefusedWithTheModulesCount) {
    const ZeroValueCase& test = GetParam();
    test::ParsedProgram parsed = test::Parse(test.wgsl);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    if (test.refusal.empty()) {
        ASSERT_EQ(result, Success) << result.Failure().reason.Str();
        EXPECT_EQ(kest::test::Occurrences(result->hlsl, test.zero), test.zeros) << result->hlsl;
        return;
    }
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(), "error: " + test.refusal);
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         HlslZeroValueBudgetTest,
                         testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(StoredValues,
                         HlslZeroValueBudgetTest,
                         testing::ValuesIn(AssignedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(CopiedConstants,
                         HlslZeroValueBudgetTest,
                         testing::ValuesIn(CopiedConstantCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Structures nested as deep as they may be, 254 levels, in 2,000 variables declared alone: far
// more elements than their nodes allow. The count passes the budget, which grows with the
// module, at one of them.
TEST(HlslZeroValueBudgetModuleTest, DeepStructuresAtManyPlacesPassTheModulesBudget) {
    test::ParsedProgram parsed =
        test::Parse(wgsl::test::DeepZeroUsesShader(254, 2000, /* bare */ true));
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    ASSERT_NE(result, Success);
    const std::string error = result.Failure().reason.Str();
    const std::string start = "error: the module's zero values hold more than ";
    ASSERT_EQ(error.substr(0, start.size()), start) << error;
    const uint64_t limit = std::stoull(error.substr(start.size()));
    EXPECT_GT(limit, 65536u);
    EXPECT_EQ(limit % 16, 0u);
    EXPECT_EQ(error.substr(start.size() + std::to_string(limit).size()),
              " elements, counted over the whole module, whose budget is 16 per syntax-tree node "
              "and never below 65536; it passes the budget at a zero value of type 'S254', which "
              "holds 256");
}

}  // namespace
}  // namespace kest::hlsl::writer
