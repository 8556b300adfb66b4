// For tests: every WGSL text of the project (the raw strings of its C++ sources, the samples,
// the fuzz seeds and the benchmark shaders), with where each was found.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PROJECT_SHADERS_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PROJECT_SHADERS_FOR_TESTING_H_

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/sem/global_variable.h"

namespace kest::spirv::writer::test {

namespace fs = std::filesystem;

/// One WGSL text and where it was found.
struct Shader {
    std::string where;
    std::string text;
};

/// The raw string literals of a C++ source, R"delimiter( ... )delimiter".
inline void CollectRawStrings(const fs::path& path, std::vector<Shader>& shaders) {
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

inline std::vector<Shader> ProjectShaders(const fs::path& root) {
    std::vector<Shader> shaders;
    for (const char* folder : {"src", "samples", "bench", "fuzz"}) {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            // Tests and samples hold shaders in raw strings, and so does the runtime for its
            // internal pipelines; the fuzz seeds, benchmark shaders and golden inputs are files.
            if (path.extension() == ".cc" || path.extension() == ".h") {
                CollectRawStrings(path, shaders);
            } else if (path.extension() == ".wgsl") {
                shaders.push_back({path.string(), ReadFile(path)});
            }
        }
    }
    return shaders;
}

/// The program of `shader` as a pipeline gives it to the writer, its overrides at their
/// defaults; none when it does not resolve or an override has no default. `file` keeps the text
/// that the program points into.
inline std::optional<Program> PipelineProgram(const Shader& shader,
                                              std::unique_ptr<Source::File>& file) {
    file = std::make_unique<Source::File>(shader.where, shader.text);
    Program program = wgsl::reader::Parse(file.get());
    if (!program.IsValid() || program.AST() == nullptr) {
        return std::nullopt;
    }
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SubstituteOverride::Config>();
    ast::transform::Transform::Output substituted =
        ast::transform::SubstituteOverride().Run(program, inputs);
    if (!substituted.program.IsValid()) {
        return std::nullopt;
    }
    return std::move(substituted.program);
}

/// Whether `program` declares an entry point.
inline bool HasEntryPoint(const Program& program) {
    for (const ast::Function* function : program.AST()->functions) {
        if (function->IsEntryPoint()) {
            return true;
        }
    }
    return false;
}

/// PipelineProgram of a shader that declares an entry point and that the SPIR-V writer takes:
/// none for one of pixel-local storage, which SPIR-V has no form of here, on either road.
inline std::optional<Program> SpirvPipelineProgram(const Shader& shader,
                                                   std::unique_ptr<Source::File>& file) {
    if (shader.text.find("brisalin_experimental_pixel_local") != std::string::npos) {
        return std::nullopt;
    }
    std::optional<Program> program = PipelineProgram(shader, file);
    if (!program.has_value() || !HasEntryPoint(*program)) {
        return std::nullopt;
    }
    return program;
}

/// Binds the two extra resources of every external texture of `program` next to it, as the
/// Vulkan backend does from the pipeline layout. With `remap`, every other resource moves to
/// another group.
inline void BindResources(const Program& program, Options& options, bool remap = false) {
    for (const ast::Variable* variable : program.AST()->global_variables) {
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global == nullptr || !global->BindingPoint().has_value()) {
            continue;
        }
        const BindingPoint point = *global->BindingPoint();
        if (!global->Type()->UnwrapRef()->Is<core::type::ExternalTexture>()) {
            if (remap) {
                options.bindings.storage[point] = {point.group + 16, point.binding};
            }
            continue;
        }
        options.bindings.external_texture[point] = ExternalTextureBinding{
            /* params */ {point.group, 1000 + 2 * point.binding},
            /* plane0 */ point,
            /* plane1 */ {point.group, 1001 + 2 * point.binding},
        };
    }
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PROJECT_SHADERS_FOR_TESTING_H_
