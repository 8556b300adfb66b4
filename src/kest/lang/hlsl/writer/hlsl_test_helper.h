// Test support: WGSL parsing, HLSL generation and the outside check of the HLSL text by
// glslang's HLSL front end and spirv-val.

#ifndef SRC_KEST_LANG_HLSL_WRITER_HLSL_TEST_HELPER_H_
#define SRC_KEST_LANG_HLSL_WRITER_HLSL_TEST_HELPER_H_

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::hlsl::writer::test {

/// A parsed program and the source file it points into.
struct ParsedProgram {
    std::unique_ptr<Source::File> file;
    Program program;
};

inline ParsedProgram Parse(std::string_view wgsl) {
    ParsedProgram parsed;
    parsed.file = std::make_unique<Source::File>("test.wgsl", wgsl);
    parsed.program = wgsl::reader::Parse(parsed.file.get());
    return parsed;
}

/// `text` without the line break after the opening of a raw string and with the indentation of
/// its first line removed from every line.
inline std::string Dedent(std::string_view text) {
    if (!text.empty() && text[0] == '\n') {
        text.remove_prefix(1);
    }
    size_t indent = 0;
    while (indent < text.size() && text[indent] == ' ') {
        indent++;
    }
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        size_t skip = 0;
        while (skip < indent && skip < line.size() && line[skip] == ' ') {
            skip++;
        }
        line.remove_prefix(skip);
        out += line;
        if (end < text.size()) {
            out += '\n';
        }
        start = end + 1;
    }
    // A closing line of only spaces leaves no trailing blanks.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

/// glslang's process-wide state, set up once for the test binary.
inline void InitGlslang() {
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
}

/// What glslang made of an HLSL text.
struct GlslangResult {
    bool ok = false;
    /// glslang's or spirv-val's messages when not ok.
    std::string log;
    std::vector<uint32_t> spirv;
};

/// Compiles the entry point `entry` of stage `stage` of `hlsl` with glslang's HLSL front end
/// (with 16-bit types, as DXC's -enable-16bit-types) and validates the SPIR-V it gives with
/// spirv-val.
inline GlslangResult CompileWithGlslang(const std::string& hlsl,
                                        ast::PipelineStage stage,
                                        const std::string& entry) {
    InitGlslang();
    GlslangResult result;
    EShLanguage language = EShLangCompute;
    if (stage == ast::PipelineStage::kVertex) {
        language = EShLangVertex;
    } else if (stage == ast::PipelineStage::kFragment) {
        language = EShLangFragment;
    }
    glslang::TShader shader(language);
    const char* text = hlsl.c_str();
    shader.setStrings(&text, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules |
                                                   EShMsgReadHlsl | EShMsgHlslEnable16BitTypes);
    if (!shader.parse(GetDefaultResources(), 110, false, messages)) {
        result.log = std::string(shader.getInfoLog()) + shader.getInfoDebugLog();
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        result.log = std::string(program.getInfoLog()) + program.getInfoDebugLog();
        return result;
    }
    glslang::GlslangToSpv(*program.getIntermediate(language), result.spirv);
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages_text;
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t& position, const char* message) {
            messages_text += std::to_string(position.index) + ": " + message + "\n";
        });
    if (!tools.Validate(result.spirv)) {
        result.log = "spirv-val: " + messages_text;
        return result;
    }
    result.ok = true;
    return result;
}

/// Checks every entry point of `output` with CompileWithGlslang; the empty text when all pass,
/// else the first entry point's failure with the HLSL text.
inline std::string CheckAllEntryPoints(const Output& output) {
    for (const auto& [name, stage] : output.entry_points) {
        GlslangResult result = CompileWithGlslang(output.hlsl, stage, name);
        if (!result.ok) {
            return "entry point " + name + ": " + result.log + "\n" + output.hlsl;
        }
    }
    return "";
}

/// The HLSL text of `wgsl` with the writer's default options; empty, with a failure, when it is
/// refused.
inline std::string WriteWithDefaultOptions(const std::string& wgsl) {
    ParsedProgram parsed = Parse(wgsl);
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    Result<Output> result = Generate(parsed.program, Options{});
    if (!(result == Success)) {
        ADD_FAILURE() << result.Failure().reason.Str();
        return "";
    }
    return result->hlsl;
}

/// Whether the generated text should also go through glslang.
enum class Glslang {
    /// Every entry point must compile and validate.
    kCheck,
    /// The text uses what glslang's HLSL front end does not take (16-bit floats, the zero value
    /// of an array, the shader model 6 intrinsics): golden text only.
    kSkip,
};

/// Golden printer tests: WGSL in (which must be valid), HLSL text out.
class GoldenTest : public testing::Test {
  protected:
    /// The HLSL text of `wgsl` with `options`, checked by glslang unless told otherwise; on a
    /// failure of the writer, "<failure>" and the diagnostics.
    std::string Write(std::string_view wgsl,
                      const Options& options = NoRobustness(),
                      Glslang glslang = Glslang::kCheck) {
        parsed_ = Parse(wgsl);
        EXPECT_TRUE(parsed_.program.IsValid()) << parsed_.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed_.program, options);
        if (!(result == Success)) {
            return "<failure>\n" + result.Failure().reason.Str();
        }
        if (glslang == Glslang::kCheck) {
            EXPECT_EQ(CheckAllEntryPoints(*result), "");
        }
        return result->hlsl;
    }

    /// The options most tests use, which keep the texts short.
    static Options NoRobustness() {
        Options options;
        options.disable_robustness = true;
        options.disable_workgroup_init = true;
        return options;
    }

  private:
    ParsedProgram parsed_;
};

}  // namespace kest::hlsl::writer::test

#endif  // SRC_KEST_LANG_HLSL_WRITER_HLSL_TEST_HELPER_H_
