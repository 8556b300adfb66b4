// Every WGSL text of the project's tests, benchmark shaders and the runtime's own shaders that
// resolves and has an entry point, written as SPIR-V and checked by SPIRV-Tools.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

using kest::test::ProjectShaders;
using kest::test::Shader;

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

/// The option sets the shaders are written with: the defaults, then every flag that takes a
/// step out of the chain or changes what a step does.
struct OptionSet {
    const char* name;
    void (*configure)(Options&);
};
const OptionSet kOptionSets[] = {
    {"Defaults", [](Options&) {}},
    {"NoRobustnessNoWorkgroupInit",
     [](Options& options) {
         options.disable_robustness = true;
         options.disable_workgroup_init = true;
         options.emit_vertex_point_size = false;
     }},
    {"NarrowerRobustnessAndTheZeroInitialisationExtension",
     [](Options& options) {
         options.disable_image_robustness = true;
         options.disable_runtime_sized_array_index_clamping = true;
         options.use_zero_initialize_workgroup_memory_extension = true;
         options.experimental_require_subgroup_uniform_control_flow = true;
     }},
    {"ClampedFragDepth", [](Options& options) { options.clamp_frag_depth = true; }},
};

/// `set`'s options, binding the two extra resources of every external texture of `program`
/// next to it, as the Vulkan backend does from the pipeline layout; the rest of the bindings
/// stay.
Options OptionsFor(const Program& program, const OptionSet& set) {
    Options options;
    set.configure(options);
    for (const ast::Variable* variable : program.AST()->global_variables) {
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global == nullptr || !global->Type()->UnwrapRef()->Is<core::type::ExternalTexture>() ||
            !global->BindingPoint().has_value()) {
            continue;
        }
        const BindingPoint point = *global->BindingPoint();
        options.bindings.external_texture[point] = ExternalTextureBinding{
            /* params */ {point.group, 1000 + 2 * point.binding},
            /* plane0 */ point,
            /* plane1 */ {point.group, 1001 + 2 * point.binding},
        };
    }
    return options;
}

class TestShadersTest : public testing::TestWithParam<OptionSet> {};

TEST_P(TestShadersTest, EveryShaderWithAnEntryPointIsWrittenAsValidSpirv) {
    const char* root = std::getenv("VORN_SOURCE_DIR");
    if (root == nullptr) {
        GTEST_SKIP() << "VORN_SOURCE_DIR is not set; run through CTest";
    }
    const std::vector<Shader> shaders = ProjectShaders(root);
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
        const Refusal* known = nullptr;
        for (const Refusal& refusal : kRefused) {
            if (known == nullptr && reason.find(refusal.message) != std::string::npos) {
                known = &refusal;
            }
        }
        if (known != nullptr) {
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

}  // namespace
}  // namespace kest::spirv::writer
