// For tests: SPIR-V assembly through SPIRV-Tools, read, and printed as WGSL or written again as
// SPIR-V.

#ifndef SRC_KEST_LANG_SPIRV_READER_READER_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_READER_READER_TEST_HELPER_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>
#include <cstring>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/formatter.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader::test {

/// The words of `assembly`, or empty when it does not assemble (the message goes to `error`).
inline std::vector<uint32_t> Assemble(std::string_view assembly, std::string* error = nullptr) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&messages](spv_message_level_t, const char*,
                                         const spv_position_t& position, const char* message) {
        messages += std::to_string(position.line) + ": " + message + "\n";
    });
    std::vector<uint32_t> words;
    if (!tools.Assemble(assembly.data(), assembly.size(), &words,
                        SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) {
        words.clear();
    }
    if (error != nullptr) {
        *error = messages;
    }
    return words;
}

/// True when spirv-val accepts `words` for Vulkan 1.1; its messages are dropped.
inline bool IsValid(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(
        [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    return !words.empty() && tools.Validate(words);
}

/// SPIRV-Tools' errors on `words`, which it must refuse for Vulkan 1.1, as the reader reports
/// them: with friendly names off, each message after "line:" and its instruction's index.
inline std::string ValidatorErrors(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string text;
    tools.SetMessageConsumer([&text](spv_message_level_t level, const char*,
                                     const spv_position_t& position, const char* message) {
        if (level != SPV_MSG_WARNING && level != SPV_MSG_INFO) {
            text += "line:" + std::to_string(position.index) + ": " + message;
        }
    });
    spvtools::ValidatorOptions options;
    options.SetFriendlyNames(false);
    EXPECT_FALSE(tools.Validate(words.data(), words.size(), options));
    return text;
}

/// True when glslangValidator is there to compile GLSL with.
inline bool HaveGlslang() {
#ifdef VORN_GLSLANG_VALIDATOR
    return true;
#else
    return false;
#endif
}

/// Skips the test it stands in when glslangValidator is not there: a test of GLSL or HLSL has
/// nothing to read without it.
#define SKIP_WITHOUT_GLSLANG()                               \
    if (!::kest::spirv::reader::test::HaveGlslang()) {       \
        GTEST_SKIP() << "glslangValidator is not installed"; \
    }

/// `source` compiled by glslangValidator for Vulkan 1.1 from a file with the extension `stage`,
/// with `options` before the file's name; empty on failure, with the compiler's output in
/// `error`.
inline std::vector<uint32_t> RunGlslang(const std::string& stage,
                                        const std::string& options,
                                        const std::string& source,
                                        std::string* error) {
#ifdef VORN_GLSLANG_VALIDATOR
    char dir_template[] = "/tmp/kest_glslang_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) {
        return {};
    }
    const std::string in = std::string(dir) + "/shader." + stage;
    const std::string out = std::string(dir) + "/shader.spv";
    const std::string log = std::string(dir) + "/log.txt";
    {
        std::ofstream file(in);
        file << source;
    }
    const std::string command = std::string(VORN_GLSLANG_VALIDATOR) +
                                " -V --target-env vulkan1.1 " + options + " -o " + out + " " + in +
                                " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::vector<uint32_t> words;
    if (status == 0) {
        std::ifstream file(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        words.resize(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    } else if (error != nullptr) {
        std::ifstream file(log);
        error->assign((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    rmdir(dir);
    return words;
#else
    (void)stage;
    (void)options;
    (void)source;
    (void)error;
    return {};
#endif
}

/// `glsl` compiled by glslangValidator for Vulkan 1.1, as a shader of `stage` ("comp", "vert"
/// or "frag"); empty on failure, with the compiler's output in `error`.
inline std::vector<uint32_t> CompileGlsl(const std::string& stage,
                                         const std::string& glsl,
                                         std::string* error = nullptr) {
    return RunGlslang(stage, "", glsl, error);
}

/// `hlsl` compiled by glslangValidator for Vulkan 1.1 as a shader of `stage` ("comp", "vert" or
/// "frag") whose entry point is "main"; empty on failure, with the compiler's output in `error`.
inline std::vector<uint32_t> CompileHlsl(const std::string& stage,
                                         const std::string& hlsl,
                                         std::string* error = nullptr) {
    return RunGlslang("hlsl", "-D -e main -S " + stage, hlsl, error);
}

/// Writes `words` as `name`.spv into the folder named by the environment variable
/// KEST_SPIRV_SEED_DIR, when it is set: the fuzzer's seeds are made this way.
inline void SaveSeed(const std::string& name, const std::vector<uint32_t>& words) {
    const char* dir = std::getenv("KEST_SPIRV_SEED_DIR");
    if (dir == nullptr || words.empty()) {
        return;
    }
    std::ofstream file(std::string(dir) + "/" + name + ".spv", std::ios::binary);
    file.write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * sizeof(uint32_t)));
}

/// The WGSL of a valid program, or the diagnostics of an invalid one.
inline std::string ToWgsl(const Program& program) {
    if (!program.IsValid()) {
        return program.Diagnostics().Str();
    }
    auto result = wgsl::writer::Generate(program);
    if (result != Success) {
        return "error: the printer failed: " + result.Failure().reason.Str();
    }
    return result->wgsl;
}

/// `assembly` read and printed as WGSL.
inline std::string ReadAsm(std::string_view assembly, const Options& options = {}) {
    std::string error;
    std::vector<uint32_t> words = Assemble(assembly, &error);
    if (words.empty()) {
        return "assembly failed: " + error;
    }
    return ToWgsl(Read(words, options));
}

/// `glsl` compiled by glslangValidator as a shader of `stage`, read and printed as WGSL.
inline std::string ReadGlsl(const std::string& stage, const std::string& glsl) {
    std::string error;
    const std::vector<uint32_t> words = CompileGlsl(stage, glsl, &error);
    if (words.empty()) {
        return "glslang failed: " + error;
    }
    return ToWgsl(Read(words));
}

/// `program` written again by the SPIR-V writer, along the syntax tree or the IR; empty, with
/// the writer's failure added to the test, when it fails.
inline std::vector<uint32_t> WriteSpirv(const Program& program, bool use_kest_ir) {
    spirv::writer::Options options;
    options.use_kest_ir = use_kest_ir;
    auto written = spirv::writer::Generate(program, options);
    if (written != Success) {
        ADD_FAILURE() << written.Failure().reason.Str();
        return {};
    }
    return written->spirv;
}

/// The statements of main_1 in `wgsl` before its closing return, or nothing when it has none
/// (an error, say).
inline std::optional<std::string> MainStatements(const std::string& wgsl) {
    const std::string open = "fn main_1() {\n";
    const size_t start = wgsl.find(open);
    const size_t end = wgsl.find("  return;\n}", start);
    if (start == std::string::npos || end == std::string::npos) {
        return std::nullopt;
    }
    return wgsl.substr(start + open.size(), end - start - open.size());
}

/// `text` holds `part`.
inline ::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no \"" << part << "\" in:\n" << text;
}

/// `text` without the indentation of the raw string it is written in: the leading spaces common
/// to its lines and the first line break go.
inline std::string Dedent(std::string_view text) {
    if (!text.empty() && text[0] == '\n') {
        text.remove_prefix(1);
    }
    size_t common = std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        const size_t indent = line.find_first_not_of(' ');
        if (indent != std::string::npos) {
            common = std::min(common, indent);
        }
        start = end + 1;
    }
    if (common == std::string::npos) {
        common = 0;
    }
    std::string out;
    start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        out += line.size() >= common ? line.substr(common) : std::string_view();
        if (!last) {
            out += '\n';
        }
        start = end + 1;
    }
    // A trailing line of spaces only (the closing of the raw string) is dropped.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

}  // namespace kest::spirv::reader::test

#endif  // SRC_KEST_LANG_SPIRV_READER_READER_TEST_HELPER_H_
