// Every WGSL text of the project's tests, samples, fuzz seeds, benchmark shaders and the runtime's
// own shaders that resolves and has an entry point, written as SPIR-V and checked by SPIRV-Tools,
// and written by the writer's planned chain as the whole chain writes it.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"
#include "kest/lang/spirv/writer/option_sets_for_testing.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

namespace fs = std::filesystem;

using test::ProjectShaders;
using test::Shader;
using test::SourceRoot;

/// The shaders the writer refuses by design: the extension and why SPIR-V has no form for it.
struct Refusal {
    const char* message;
    const char* reason;
};
const Refusal kRefused[] = {
    {"SPIR-V backend does not support extension 'brisalin_experimental_pixel_local'",
     "pixel-local storage has no Vulkan form the writer targets"},
    {"ClampFragDepth doesn't know how to handle module that already use push constants",
     "frag-depth clamping takes the push constants, which the shader uses itself"},
};

/// The first of `refusals` whose message `reason` holds; null when none.
template <size_t N>
const Refusal* FindRefusal(const Refusal (&refusals)[N], const std::string& reason) {
    for (const Refusal& refusal : refusals) {
        if (reason.find(refusal.message) != std::string::npos) {
            return &refusal;
        }
    }
    return nullptr;
}

/// The option sets the shaders are written with: the defaults, then every flag that takes a
/// step out of the chain or changes what a step does.
struct OptionSet {
    const char* name;
    void (*configure)(Options&);
};
const OptionSet kOptionSets[] = {
    {"Defaults", &test::KeepTheDefaults},
    {"NoRobustnessNoWorkgroupInit", &test::DropRobustnessAndWorkgroupInit},
    {"NarrowerRobustnessAndTheZeroInitialisationExtension",
     &test::NarrowRobustnessAndUseTheZeroInitExtension},
    {"ClampedFragDepth", [](Options& options) { options.clamp_frag_depth = true; }},
};

/// `options` with the resources of `program` bound as test::BindResources binds them.
Options BindResources(const Program& program, Options options, bool remap = false) {
    test::BindResources(program, options, remap);
    return options;
}

Options OptionsFor(const Program& program, const OptionSet& set) {
    Options options;
    set.configure(options);
    return BindResources(program, options);
}

using test::PipelineProgram;

class TestShadersTest : public testing::TestWithParam<OptionSet> {};

TEST_P(TestShadersTest, EveryShaderWithAnEntryPointIsWrittenAsValidSpirv) {
    const std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    ASSERT_GT(shaders.size(), 100u);

    size_t written = 0;
    std::map<std::string, size_t> refused;
    for (const Shader& shader : shaders) {
        ICECaptureForTesting ice;
        test::ParsedProgram parsed = test::Parse(shader.text, shader.where);
        if (!parsed.program.IsValid() || parsed.program.AST() == nullptr) {
            continue;
        }
        bool has_entry_point = false;
        for (const ast::Function* function : parsed.program.AST()->functions) {
            has_entry_point = has_entry_point || function->IsEntryPoint();
        }
        if (!has_entry_point) {
            continue;
        }
        // Overrides take their defaults, as a pipeline that sets none would give them; a shader
        // with an override that has none cannot be written without pipeline constants.
        ast::transform::DataMap inputs;
        inputs.Add<ast::transform::SubstituteOverride::Config>();
        ast::transform::Transform::Output substituted =
            ast::transform::SubstituteOverride().Run(parsed.program, inputs);
        if (!substituted.program.IsValid()) {
            continue;
        }

        Result<Output> result =
            Generate(substituted.program, OptionsFor(substituted.program, GetParam()));
        if (result == Success) {
            const std::string errors = test::Validate(result->spirv);
            EXPECT_EQ(errors, "") << shader.where << "\n"
                                  << shader.text << "\n"
                                  << test::Disassemble(result->spirv);
            written++;
            continue;
        }
        const std::string reason = result.Failure().reason.Str();
        if (const Refusal* known = FindRefusal(kRefused, reason)) {
            refused[known->reason]++;
        } else {
            ADD_FAILURE() << shader.where << ": " << reason << "\n" << shader.text;
        }
    }
    std::cout << "shaders written and valid: " << written << "\n";
    for (const auto& [reason, count] : refused) {
        std::cout << "refused (" << reason << "): " << count << "\n";
    }
    EXPECT_GT(written, 300u);
}

INSTANTIATE_TEST_SUITE_P(OptionSets,
                         TestShadersTest,
                         testing::ValuesIn(kOptionSets),
                         [](const testing::TestParamInfo<OptionSet>& info) {
                             return std::string(info.param.name);
                         });

// The benchmark's dense module, at a tenth of its size.
TEST(TestShadersDenseTest, TheBenchmarksDenseModuleIsValidSpirv) {
    const std::string text = kest::bench::GenerateDenseModule(4500);
    test::ParsedProgram parsed = test::Parse(text);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SubstituteOverride::Config>();
    ast::transform::Transform::Output substituted =
        ast::transform::SubstituteOverride().Run(parsed.program, inputs);
    ASSERT_TRUE(substituted.program.IsValid());
    Result<Output> result = Generate(substituted.program, Options{});
    ASSERT_EQ(result, Success) << result.Failure().reason.Str();
    EXPECT_EQ(test::Validate(result->spirv), "");
}

/// An option set the planned chain is compared under, and whether every binding also moves.
struct ChainOptions {
    std::string name;
    Options options;
    bool remap = false;
};

/// Every choice the chain reads: the robustness and workgroup-initialisation options in all
/// their combinations (they decide what the planned chain shares a copy for or leaves to the
/// builder), then each other option alone, moved bindings with and without robustness, and
/// everything at once.
std::vector<ChainOptions> AllChainOptions() {
    std::vector<ChainOptions> sets;
    const char* robustness[] = {"Robust", "Unchecked", "NoImages", "NoRuntimeArrays", "Neither"};
    const char* workgroup[] = {"Zeroed", "Extension", "Uninitialised", "UninitialisedExtension"};
    for (int r = 0; r < 5; r++) {
        for (int w = 0; w < 4; w++) {
            ChainOptions set;
            set.name = std::string(robustness[r]) + workgroup[w];
            set.options.disable_robustness = r == 1;
            set.options.disable_image_robustness = r == 2 || r == 4;
            set.options.disable_runtime_sized_array_index_clamping = r == 3 || r == 4;
            set.options.use_zero_initialize_workgroup_memory_extension = w == 1 || w == 3;
            set.options.disable_workgroup_init = w >= 2;
            sets.push_back(set);
        }
    }
    auto add = [&](const char* name, bool remap, void (*configure)(Options&)) {
        ChainOptions set{name, Options{}, remap};
        configure(set.options);
        sets.push_back(set);
    };
    add("NoPointSize", false, [](Options& o) { o.emit_vertex_point_size = false; });
    add("ClampedFragDepth", false, [](Options& o) { o.clamp_frag_depth = true; });
    add("SubgroupUniformControlFlow", false,
        [](Options& o) { o.experimental_require_subgroup_uniform_control_flow = true; });
    add("Remapped", true, [](Options&) {});
    add("UncheckedRemapped", true, [](Options& o) { o.disable_robustness = true; });
    add("Everything", true, [](Options& o) {
        o.disable_image_robustness = true;
        o.disable_runtime_sized_array_index_clamping = true;
        o.use_zero_initialize_workgroup_memory_extension = true;
        o.emit_vertex_point_size = false;
        o.clamp_frag_depth = true;
        o.experimental_require_subgroup_uniform_control_flow = true;
    });
    return sets;
}

void PrintTo(const ChainOptions& set, std::ostream* out) {
    *out << set.name;
}

/// Hands every project shader and the benchmarks' dense module that make a pipeline's program
/// to `visit`, with the shader, its program and the capture of its internal compiler errors.
template <typename VISIT>
void ForEachPipelineProgram(VISIT&& visit) {
    std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    ASSERT_GT(shaders.size(), 100u);
    shaders.push_back({"the benchmarks' dense module", kest::bench::GenerateDenseModule(4500)});
    for (const Shader& shader : shaders) {
        ICECaptureForTesting ice;
        std::unique_ptr<Source::File> file;
        std::optional<Program> program = PipelineProgram(shader, file);
        if (program) {
            visit(shader, *program, ice);
        }
    }
}

class PlannedChainTest : public testing::TestWithParam<ChainOptions> {};

// Whatever the writer leaves to the builder or shares a copy for, it writes the words that the
// printer writes for the whole chain's program, and fails where that fails.
TEST_P(PlannedChainTest, EveryShaderGivesTheWordsOfTheWholeChain) {
    size_t compared = 0;
    ForEachPipelineProgram([&](const Shader& shader, const Program& program,
                               ICECaptureForTesting&) {
        const Options options = BindResources(program, GetParam().options, GetParam().remap);
        Result<Output> planned = Generate(program, options);

        const Program sanitized = Sanitize(program, options);
        if (!sanitized.IsValid()) {
            EXPECT_FALSE(planned == Success) << shader.where << "\n" << shader.text;
            return;
        }
        ASTPrinter printer(sanitized,
                           options.use_zero_initialize_workgroup_memory_extension &&
                               !options.disable_workgroup_init,
                           options.experimental_require_subgroup_uniform_control_flow);
        const bool built = printer.Generate();
        if (!(planned == Success)) {
            EXPECT_FALSE(built) << shader.where << ": " << planned.Failure().reason.Str() << "\n"
                                << shader.text;
            return;
        }
        ASSERT_TRUE(built) << shader.where << "\n" << shader.text;
        if (planned->spirv != printer.Result()) {
            ADD_FAILURE() << shader.where << "\n"
                          << shader.text << "\nplanned:\n"
                          << test::Disassemble(planned->spirv) << "\nwhole chain:\n"
                          << test::Disassemble(printer.Result());
        }
        compared++;
    });
    EXPECT_GT(compared, 400u);
}

/// The words the builder writes for `sanitized` under `options`; empty for an invalid program or
/// a failed build.
std::vector<uint32_t> BuiltWords(const SanitizedProgram& sanitized, const Options& options) {
    if (!sanitized.program.IsValid()) {
        return {};
    }
    ASTPrinter printer(
        sanitized.program,
        options.use_zero_initialize_workgroup_memory_extension && !options.disable_workgroup_init,
        options.experimental_require_subgroup_uniform_control_flow, sanitized.steps);
    return printer.Generate() ? printer.Result() : std::vector<uint32_t>{};
}

// Every step of the planned chain keeps the analyses it declares it keeps, checked after each
// step over every shader under every option set; and the check changes neither what the chain
// leaves to the builder nor the words.
TEST_P(PlannedChainTest, EveryStepKeepsTheAnalysesItDeclares) {
    size_t checked = 0;
    ForEachPipelineProgram([&](const Shader& shader, const Program& program,
                               ICECaptureForTesting& ice) {
        const Options options = BindResources(program, GetParam().options, GetParam().remap);
        ice.Reset();
        const SanitizedProgram with_check =
            SanitizeForBuilder(program, options, AnalysisCheck::kAfterEveryStep);
        for (const std::string& message : ice.Messages()) {
            EXPECT_EQ(message.find(" does not keep "), std::string::npos)
                << shader.where << ": " << message << "\n"
                << shader.text;
        }
        const SanitizedProgram without = SanitizeForBuilder(program, options, AnalysisCheck::kOff);
        EXPECT_EQ(with_check.steps.compound_assignments, without.steps.compound_assignments);
        EXPECT_EQ(with_check.steps.entry_point_io, without.steps.entry_point_io);
        EXPECT_EQ(with_check.steps.buffer_blocks, without.steps.buffer_blocks);
        EXPECT_EQ(with_check.steps.hoisted_indices, without.steps.hoisted_indices);
        EXPECT_EQ(BuiltWords(with_check, options), BuiltWords(without, options)) << shader.where;
        checked++;
    });
    EXPECT_GT(checked, 400u);
}

INSTANTIATE_TEST_SUITE_P(OptionSets,
                         PlannedChainTest,
                         testing::ValuesIn(AllChainOptions()),
                         [](const testing::TestParamInfo<ChainOptions>& info) {
                             return info.param.name;
                         });

// The IR road against the syntax-tree road: every shader that the one writes, the other writes
// too, as a valid module.
TEST(TestShadersIrRoadTest, EveryShaderTheSyntaxTreeRoadWritesTheIrRoadWritesToo) {
    size_t written = 0;
    ForEachPipelineProgram(
        [&](const Shader& shader, const Program& program, ICECaptureForTesting&) {
            Options options = BindResources(program, Options{});
            if (!(Generate(program, options) == Success)) {
                return;
            }
            options.use_kest_ir = true;
            Result<Output> result = Generate(program, options);
            std::string problem;
            if (!(result == Success)) {
                problem = result.Failure().reason.Str();
            } else {
                problem = test::Validate(result->spirv);
            }
            if (problem.empty()) {
                written++;
            } else {
                ADD_FAILURE() << shader.where << ": " << problem << "\n" << shader.text;
            }
        });
    std::cout << "written and valid on the IR road: " << written << "\n";
    EXPECT_GT(written, 800u);
}

/// The buffers a compute shader's entry point "main" is run with on lavapipe: every resource
/// of `program`, when all of them are storage or uniform buffers of group 0 and one of them is
/// writable, each filled with small numbers; none otherwise. A runtime-sized array gets 256
/// elements.
std::optional<std::vector<test::BoundBuffer>> BuffersOf(const Program& program) {
    bool has_main = false;
    for (const ast::Function* function : program.AST()->functions) {
        has_main = has_main || (function->PipelineStage() == ast::PipelineStage::kCompute &&
                                function->name->symbol.NameView() == "main");
    }
    if (!has_main) {
        return std::nullopt;
    }
    std::vector<test::BoundBuffer> buffers;
    bool writable = false;
    for (const ast::Variable* variable : program.AST()->global_variables) {
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global == nullptr || !global->BindingPoint().has_value()) {
            continue;
        }
        const core::AddressSpace space = global->AddressSpace();
        if (global->BindingPoint()->group != 0 ||
            (space != core::AddressSpace::kStorage && space != core::AddressSpace::kUniform)) {
            return std::nullopt;
        }
        const core::type::Type* type = global->Type()->UnwrapRef();
        uint32_t size = type->Size();
        const core::type::Type* last = type;
        if (auto* str = type->As<core::type::Struct>(); str && !str->Members().IsEmpty()) {
            last = str->Members().Back()->Type();
        }
        if (auto* array = last->As<core::type::Array>();
            array != nullptr && array->Count()->Is<core::type::RuntimeArrayCount>()) {
            size += 256 * array->Stride();
        }
        test::BoundBuffer buffer;
        buffer.binding = global->BindingPoint()->binding;
        buffer.uniform = space == core::AddressSpace::kUniform;
        buffer.words.resize((std::max(size, 16u) + 15) / 16 * 4);
        for (size_t i = 0; i < buffer.words.size(); i++) {
            buffer.words[i] = static_cast<uint32_t>(i % 5);
        }
        writable = writable || global->Access() == core::Access::kReadWrite;
        buffers.push_back(std::move(buffer));
    }
    if (!writable) {
        return std::nullopt;
    }
    return buffers;
}

// Both roads compute the same bytes: every compute shader of the project that the lavapipe
// harness can bind runs once per road in one workgroup, on equal buffers.
TEST(TestShadersIrRoadTest, ComputeShadersGiveTheSameBytesOnBothRoads) {
    test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    const std::vector<Shader> shaders = ProjectShaders(SourceRoot());
    size_t compared = 0;
    for (const Shader& shader : shaders) {
        ICECaptureForTesting ice;
        std::unique_ptr<Source::File> file;
        std::optional<Program> program = PipelineProgram(shader, file);
        if (!program) {
            continue;
        }
        std::optional<std::vector<test::BoundBuffer>> buffers = BuffersOf(*program);
        if (!buffers || (!lavapipe.HasFloat16() && shader.text.find("f16") != std::string::npos)) {
            continue;
        }
        Options options = BindResources(*program, Options{});
        Result<Output> ast_road = Generate(*program, options);
        if (!(ast_road == Success)) {
            continue;
        }
        options.use_kest_ir = true;
        Result<Output> ir_road = Generate(*program, options);
        if (!(ir_road == Success)) {
            ADD_FAILURE() << shader.where << ": " << ir_road.Failure().reason.Str();
            continue;
        }
        // A driver is no validator: only valid modules are run.
        if (!test::Validate(ast_road->spirv).empty()) {
            continue;
        }
        const std::string errors = test::Validate(ir_road->spirv);
        if (!errors.empty()) {
            ADD_FAILURE() << shader.where << ": " << errors;
            continue;
        }
        std::vector<test::BoundBuffer> ast_buffers = *buffers;
        std::vector<test::BoundBuffer> ir_buffers = *buffers;
        const bool ast_ran = lavapipe.Run(ast_road->spirv, ast_buffers, 1);
        const bool ir_ran = lavapipe.Run(ir_road->spirv, ir_buffers, 1);
        EXPECT_EQ(ast_ran, ir_ran) << shader.where;
        if (!ast_ran || !ir_ran) {
            continue;
        }
        for (size_t i = 0; i < ast_buffers.size(); i++) {
            EXPECT_EQ(ast_buffers[i].words, ir_buffers[i].words)
                << shader.where << ", binding " << ast_buffers[i].binding << "\n"
                << shader.text;
        }
        compared++;
    }
    std::cout << "compute shaders run on both roads with equal results: " << compared << "\n";
    EXPECT_EQ(lavapipe.Messages(), "");
    EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace kest::spirv::writer
