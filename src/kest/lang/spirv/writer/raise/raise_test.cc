// Tests of raise::Raise: which passes the options switch, and the whole chain over every shader
// of the project.

#include "kest/lang/spirv/writer/raise/raise.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/raise/raise_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"

namespace kest::spirv::writer::raise {
namespace {

class RaisePipelineTest : public RaiseTest {
  protected:
    /// The module's text after reading `wgsl` and raising it under `options`.
    std::string Raised(const char* wgsl, const Options& options) {
        Read(wgsl);
        Run([&](core::ir::Module& m) { return Raise(m, options); });
        return Str();
    }
};

constexpr const char* kWorkgroupShader = R"(
var<workgroup> tile : array<u32, 4>;
@group(0) @binding(0) var<storage, read_write> out : array<u32>;
@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) li : u32) {
  tile[li] = li;
  workgroupBarrier();
  out[li] = tile[3u - li];
}
)";

TEST_F(RaisePipelineTest, WorkgroupZeroingFollowsTheOptions) {
    // Zeroing by code stores 0 to each element and waits for the whole workgroup: a barrier
    // more than the shader's own.
    auto barriers = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("workgroupBarrier"); at != std::string::npos;
             at = text.find("workgroupBarrier", at + 1)) {
            count++;
        }
        return count;
    };
    EXPECT_EQ(barriers(Raised(kWorkgroupShader, Options{})), 2u);

    Options extension;
    extension.use_zero_initialize_workgroup_memory_extension = true;
    EXPECT_EQ(barriers(Raised(kWorkgroupShader, extension)), 1u);

    Options disabled;
    disabled.disable_workgroup_init = true;
    EXPECT_EQ(barriers(Raised(kWorkgroupShader, disabled)), 1u);
}

TEST_F(RaisePipelineTest, RobustnessFollowsTheOptions) {
    // The runtime-sized array's index is clamped to its length, read with spirv.array_length.
    const std::string robust = Raised(kWorkgroupShader, Options{});
    EXPECT_NE(robust.find("spirv.array_length"), std::string::npos) << robust;

    Options unchecked;
    unchecked.disable_robustness = true;
    const std::string plain = Raised(kWorkgroupShader, unchecked);
    EXPECT_EQ(plain.find("spirv.array_length"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("min"), std::string::npos) << plain;
}

// Helper invocations are demoted before the atomics and texture stores become SPIR-V calls, so
// the calls they become are still skipped by a fragment that was discarded.
TEST_F(RaisePipelineTest, DiscardedFragmentsStoreNothing) {
    const std::string raised = Raised(R"(
@group(0) @binding(0) var<storage, read_write> counter : atomic<u32>;
@group(0) @binding(1) var img : texture_storage_2d<rgba8unorm, write>;
@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  if (pos.x < 1.0) {
    discard;
  }
  atomicAdd(&counter, 1u);
  textureStore(img, vec2<i32>(pos.xy), vec4<f32>(1.0));
}
)",
                                      Options{});
    for (const char* call : {"spirv.atomic_iadd", "spirv.image_write"}) {
        const size_t at = raised.find(call);
        ASSERT_NE(at, std::string::npos) << raised;
        // Each call sits in the true block of an if on the demotion flag.
        const std::string before = raised.substr(0, at);
        const size_t guard = before.rfind("if ");
        ASSERT_NE(guard, std::string::npos) << raised;
        EXPECT_NE(before.substr(guard).find("# true"), std::string::npos) << call << "\n" << raised;
    }
}

TEST_F(RaisePipelineTest, MatricesGoByPointerOnlyWhenAsked) {
    constexpr const char* kShader = R"(
@group(0) @binding(0) var<storage, read_write> out : f32;
fn trace(m : mat2x2<f32>) -> f32 {
  return m[0][0] + m[1][1];
}
@compute @workgroup_size(1)
fn main() {
  out = trace(mat2x2<f32>(1.0, 2.0, 3.0, 4.0));
}
)";
    const std::string by_value = Raised(kShader, Options{});
    EXPECT_NE(by_value.find("%trace = func(%m:mat2x2<f32>)"), std::string::npos) << by_value;

    Options options;
    options.pass_matrix_by_pointer = true;
    const std::string by_pointer = Raised(kShader, options);
    EXPECT_NE(by_pointer.find("ptr<function, mat2x2<f32>, read_write>):f32"), std::string::npos)
        << by_pointer;
}

// The benchmark's dense module, at a tenth of its size, raised, printed and checked.
TEST(RaiseDenseModuleTest, RaisesAndPrintsAsValidSpirv) {
    std::unique_ptr<Source::File> file;
    std::optional<Program> program = test::PipelineProgram(
        test::Shader{"dense.wgsl", kest::bench::GenerateDenseModule(4500)}, file);
    ASSERT_TRUE(program.has_value());
    ICECaptureForTesting ice;
    auto ir = wgsl::reader::ProgramToIR(*program);
    ASSERT_EQ(ir, Success);
    ASSERT_EQ(wgsl::reader::Lower(*ir), Success);
    ASSERT_EQ(Raise(*ir, Options{}, AnalysisCheck::kAfterEveryStep), Success);
    auto valid = core::ir::Validate(*ir);
    ASSERT_EQ(valid, Success) << valid.Failure().reason.Str();
    Printer printer(*ir, false);
    auto words = printer.Generate();
    ASSERT_EQ(words, Success) << words.Failure().reason.Str();
    EXPECT_EQ(test::Validate(*words), "");
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
}

// Every shader of the project that has an entry point becomes IR that the chain raises into
// valid IR, under the option sets that switch passes on and off, with no internal error, and
// every pass keeps the analyses it declares it keeps.
TEST(RaiseProjectShadersTest, EveryShaderRaisesIntoValidIR) {
    const std::vector<test::Shader> shaders = test::ProjectShaders(test::SourceRoot());
    ASSERT_GT(shaders.size(), 100u);

    std::vector<Options> option_sets(5);
    option_sets[1].disable_robustness = true;
    option_sets[1].disable_workgroup_init = true;
    option_sets[1].emit_vertex_point_size = false;
    option_sets[2].disable_image_robustness = true;
    option_sets[2].disable_runtime_sized_array_index_clamping = true;
    option_sets[2].use_zero_initialize_workgroup_memory_extension = true;
    option_sets[3].pass_matrix_by_pointer = true;
    option_sets[4].clamp_frag_depth = true;

    size_t raised = 0;
    size_t not_converted = 0;
    size_t internal_errors = 0;
    size_t with_image_calls = 0;
    size_t valid_spirv = 0;
    size_t unreached_discards = 0;
    size_t push_constant_conflicts = 0;
    for (const test::Shader& shader : shaders) {
        std::unique_ptr<Source::File> file;
        std::optional<Program> program = test::SpirvPipelineProgram(shader, file);
        if (!program.has_value()) {
            continue;
        }
        for (Options options : option_sets) {
            test::BindResources(*program, options);
            ICECaptureForTesting ice;
            auto ir = wgsl::reader::ProgramToIR(*program);
            if (ir != Success || wgsl::reader::Lower(*ir) != Success) {
                not_converted++;
                break;
            }
            ASSERT_EQ(core::ir::Validate(*ir), Success) << shader.where;
            // Each pass is checked to keep the analyses it declares it keeps: one that does not
            // is an internal error.
            auto result = Raise(*ir, options, AnalysisCheck::kAfterEveryStep);
            ASSERT_EQ(result, Success) << shader.where;
            // The depth range takes the push constants, which a shader may use itself: both roads
            // refuse that, here as an internal error.
            if (ice.Messages() == std::vector<std::string>{"cannot clamp frag_depth with "
                                                           "pre-existing push constants"}) {
                push_constant_conflicts++;
                continue;
            }
            auto valid = core::ir::Validate(*ir);
            EXPECT_EQ(valid, Success)
                << shader.where << "\n"
                << (valid == Success ? "" : valid.Failure().reason.Str()) << "\n"
                << shader.text;
            if (core::ir::Disassemble(*ir).find("spirv.image_") != std::string::npos) {
                with_image_calls++;
            }
            // A discard that helper demotion leaves is in a function that no fragment entry point
            // calls; the printer has no form of it yet.
            bool kept_discard = false;
            for (core::ir::Instruction* inst : ir->instruction_arena.Objects()) {
                kept_discard = kept_discard || (inst->Alive() && inst->Is<core::ir::Discard>());
            }
            if (kept_discard) {
                internal_errors += ice.Messages().size();
                EXPECT_EQ(ice.Messages(), std::vector<std::string>{}) << shader.where;
                unreached_discards++;
                raised++;
                continue;
            }
            // The raised module is what the printer takes: printed, it must pass spirv-val.
            const bool zero_init_by_printer =
                !options.disable_workgroup_init &&
                options.use_zero_initialize_workgroup_memory_extension;
            Printer printer(*ir, zero_init_by_printer);
            auto words = printer.Generate();
            if (words == Success) {
                const std::string errors = test::Validate(*words);
                EXPECT_EQ(errors, "") << shader.where << "\n"
                                      << shader.text << "\n"
                                      << test::Disassemble(*words);
                valid_spirv += errors.empty() ? 1 : 0;
            } else {
                ADD_FAILURE() << shader.where << ": " << words.Failure().reason.Str();
            }
            internal_errors += ice.Messages().size();
            EXPECT_EQ(ice.Messages(), std::vector<std::string>{}) << shader.where;
            raised++;
        }
    }
    std::cout << "shader and option pairs raised into valid IR: " << raised
              << "; shaders not converted to IR: " << not_converted
              << "; internal errors: " << internal_errors
              << "; raised modules with SPIR-V image calls: " << with_image_calls
              << "; printed modules that pass spirv-val: " << valid_spirv
              << "; not printed, for a discard no fragment reaches: " << unreached_discards
              << "; depth clamps refused beside push constants: " << push_constant_conflicts
              << "\n";
    EXPECT_GT(raised, 1000u);
}

}  // namespace
}  // namespace kest::spirv::writer::raise
