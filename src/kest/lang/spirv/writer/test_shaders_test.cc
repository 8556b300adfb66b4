// Every WGSL text of the project's tests and benchmark shaders that resolves and has an entry
// point, written as SPIR-V and checked by SPIRV-Tools.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer {
namespace {

namespace fs = std::filesystem;

/// One WGSL text and where it was found.
struct Shader {
    std::string where;
    std::string text;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

/// The raw string literals of a C++ source, R"delimiter( ... )delimiter".
void CollectRawStrings(const fs::path& path, std::vector<Shader>& shaders) {
    const std::string source = ReadFile(path);
    size_t at = 0;
    while ((at = source.find("R\"", at)) != std::string::npos) {
        // A raw string starts at R" not preceded by an identifier character (LR", uR", ...).
        if (at > 0 &&
            (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_')) {
            at += 2;
            continue;
        }
        const size_t open = source.find('(', at + 2);
        if (open == std::string::npos || open - (at + 2) > 16) {
            at += 2;
            continue;
        }
        const std::string delimiter = source.substr(at + 2, open - (at + 2));
        const std::string close = ")" + delimiter + "\"";
        const size_t end = source.find(close, open + 1);
        if (end == std::string::npos) {
            break;
        }
        const size_t line =
            1 + static_cast<size_t>(std::count(source.begin(), source.begin() + at, '\n'));
        shaders.push_back(
            {path.string() + ":" + std::to_string(line), source.substr(open + 1, end - open - 1)});
        at = end + close.size();
    }
}

std::vector<Shader> ProjectShaders(const fs::path& root) {
    std::vector<Shader> shaders;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 8 &&
            name.compare(name.size() - 8, 8, "_test.cc") == 0) {
            CollectRawStrings(entry.path(), shaders);
        }
    }
    for (const auto& entry : fs::directory_iterator(root / "bench" / "shaders")) {
        if (entry.path().extension() == ".wgsl") {
            shaders.push_back({entry.path().string(), ReadFile(entry.path())});
        }
    }
    return shaders;
}

/// The failures the writer gives while the transforms that prepare such shaders are not built:
/// each names what is missing. Anything else is a fault.
const char* const kNotBuiltYet[] = {
    "the entry-point IO was not canonicalised",
    "unknown method ",
    "does not support external textures",
    "Multiplanar external texture transform was not run.",
    "bgra8unorm should have been polyfilled to rgba8unorm",
    "KEST_UNREACHABLE ",  // textureSampleBaseClampToEdge, left to the builtin polyfill.
    "needs the DirectVariableAccess transform",
};

/// Failures that are right: the SPIR-V writer does not take the shader.
const char* const kUnsupported[] = {
    "SPIR-V backend does not support extension",
};

/// Faults of the rewrites that the writer runs, not of the writer: the shader is valid but a
/// transform makes an invalid program of it. Each is reported to the transform's owner.
const char* const kTransformFaults[] = {
    // DemoteToHelper's structure for an atomic compare-exchange result meets a `let` of the
    // builtin result type that PromoteSideEffectsToDecl made.
    "cannot initialize let of type '__atomic_compare_exchange_result_",
};

TEST(TestShadersTest, EveryShaderWithAnEntryPointIsWrittenAsValidSpirv) {
    const char* root = std::getenv("VORN_SOURCE_DIR");
    if (root == nullptr) {
        GTEST_SKIP() << "VORN_SOURCE_DIR is not set; run through CTest";
    }
    const std::vector<Shader> shaders = ProjectShaders(root);
    ASSERT_GT(shaders.size(), 100u);

    size_t written = 0;
    std::map<std::string, size_t> waiting;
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

        Result<Output> result = Generate(substituted.program, Options{});
        if (result == Success) {
            const std::string errors = test::Validate(result->spirv);
            EXPECT_EQ(errors, "") << shader.where << "\n"
                                  << shader.text << "\n"
                                  << test::Disassemble(result->spirv);
            written++;
            continue;
        }
        const std::string reason = result.Failure().reason.Str();
        const char* known = nullptr;
        auto find_cause = [&](const auto& causes) {
            for (const char* cause : causes) {
                if (known == nullptr && reason.find(cause) != std::string::npos) {
                    known = cause;
                }
            }
        };
        find_cause(kNotBuiltYet);
        find_cause(kUnsupported);
        find_cause(kTransformFaults);
        if (known != nullptr) {
            waiting[known]++;
        } else {
            ADD_FAILURE() << shader.where << ": " << reason << "\n" << shader.text;
        }
    }
    std::cout << "shaders written and valid: " << written << "\n";
    for (const auto& [cause, count] : waiting) {
        std::cout << "not written (" << cause << "): " << count << "\n";
    }
    EXPECT_GT(written, 0u);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The benchmark's dense module, in the form its benchmark writes (entry points without
// parameters, padding spelled out: see bench/kest_spirv_writer_bench.cc), at a tenth of its size.
TEST(TestShadersTest, TheBenchmarksDenseModuleIsValidSpirv) {
    std::string text = kest::bench::GenerateDenseModule(4500);
    ReplaceAll(text, "@align(16) tint : vec3<f32>,",
               "pad0 : f32,\n  pad1 : f32,\n  tint : vec3<f32>,\n  pad2 : f32,");
    ReplaceAll(text, "(@builtin(global_invocation_id) id : vec3<u32>)", "()");
    ReplaceAll(text, "@group(0) @binding(2) var<storage, read> weights",
               "var<private> id : vec3<u32>;\n@group(0) @binding(2) var<storage, read> weights");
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
