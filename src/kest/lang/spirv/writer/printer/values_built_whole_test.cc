// The values built whole, noted as the printer prints each instruction, against the same count
// taken in the module's order: the same verdict on every shader the project has and on the
// budgets' shapes, and a refusal that names the value at which the module's order passes the
// budget, where the printer's order would name another.

#include "kest/lang/spirv/writer/printer/values_built_whole.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/raise/raise.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/resolver/zero_values_for_testing.h"
#include "kest/lang/wgsl/writer/repeated_constants_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

/// The refusal of the values that `module` builds whole, counted in the module's order.
std::optional<std::string> InModuleOrder(const core::ir::Module& module) {
    ValuesBuiltWhole values(module, InstructionKinds::Get());
    values.NoteBlocks(module.root_block);
    for (core::ir::Function* function : module.functions) {
        values.NoteBlocks(function->Block());
    }
    return values.Refusal();
}

// A variable in an `if` that the printer prints before the one that follows the `if`, which
// the module's order takes first: the count passes the budget at the variable in the `if`.
TEST(ValuesBuiltWholeTest, TheRefusalNamesTheValueAtWhichTheModulesOrderPasses) {
    const std::string wgsl = wgsl::test::ZeroValuesPrelude() + R"(
@compute @workgroup_size(1)
fn main() {
  if (o[0] > 0.0) {
    var a : array<f32, 40000>;
    o[1] = a[u32(o[2])];
  }
  var b : array<vec2f, 20000>;
  o[3] = b[u32(o[4])].x;
}
)";
    test::ParsedProgram parsed = test::Parse(wgsl);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Options options;
    options.use_kest_ir = true;
    Result<Output> result = Generate(parsed.program, options);
    ASSERT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Str(),
              "error: the module's zero values hold more than 65536 elements, counted over the "
              "whole module, whose budget is 64 per IR instruction or type part and never below "
              "65536; it passes the budget at a zero value of type 'array<f32, 40000>', which "
              "holds 40001");
}

// Every shader of the project with an entry point, the dense module at a tenth of its size and
// the budgets' shapes, within them and past them: the printer writes the words where the count
// in the module's order is within every budget, and refuses with its text where it is not.
TEST(ValuesBuiltWholeTest, ThePrintersVerdictIsTheModuleOrdersOnEveryShader) {
    std::vector<test::Shader> shaders = test::ProjectShaders(test::SourceRoot());
    ASSERT_GT(shaders.size(), 100u);
    shaders.push_back({"dense", kest::bench::GenerateDenseModule(4500)});
    shaders.push_back({"cube", wgsl::test::ZeroCubeShader(256)});
    shaders.push_back({"arguments", wgsl::test::ZeroConstantArgumentsShader(1023, 65)});
    shaders.push_back({"arguments within", wgsl::test::ZeroConstantArgumentsShader(1023, 63)});
    shaders.push_back({"copies", wgsl::test::NestedConstantUsesShader(9, 33, true)});
    shaders.push_back({"copies within", wgsl::test::NestedConstantUsesShader(9, 32, true)});
    shaders.push_back({"one copy", wgsl::test::NestedConstantUsesShader(15, 1)});
    shaders.push_back({"table", wgsl::test::LookupTableShader(4096, 25)});

    size_t printed = 0;
    size_t refused = 0;
    for (const test::Shader& shader : shaders) {
        std::unique_ptr<Source::File> file;
        std::optional<Program> program = test::SpirvPipelineProgram(shader, file);
        if (!program.has_value()) {
            continue;
        }
        ICECaptureForTesting ice;
        auto ir = wgsl::reader::ProgramToIR(*program);
        if (ir != Success || wgsl::reader::Lower(*ir) != Success) {
            continue;
        }
        Options options;
        test::BindResources(*program, options);
        if (raise::Raise(*ir, options) != Success || !ice.Messages().empty()) {
            continue;
        }
        const std::optional<std::string> expected = InModuleOrder(*ir);
        Printer printer(*ir, false);
        auto words = printer.Generate();
        if (!ice.Messages().empty()) {
            // A discard that no fragment entry point reaches, which the printer has no form of.
            continue;
        }
        if (expected.has_value()) {
            ASSERT_NE(words, Success) << shader.where;
            EXPECT_EQ(words.Failure().reason.Str(), "error: " + *expected) << shader.where;
            refused++;
        } else {
            EXPECT_EQ(words, Success) << shader.where << ": " << words.Failure().reason.Str();
            printed++;
        }
    }
    // The four shapes above that pass a budget on the IR road, at least.
    EXPECT_GT(printed, 300u);
    EXPECT_GE(refused, 4u);
}

}  // namespace
}  // namespace kest::spirv::writer
