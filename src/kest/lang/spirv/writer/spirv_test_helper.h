// For tests: SPIR-V validation and disassembly through SPIRV-Tools, and programs read from WGSL.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_SPIRV_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_SPIRV_TEST_HELPER_H_

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/binary_writer.h"
#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/test/source_tree.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::writer::test {

/// The messages of SPIRV-Tools' validator for `words` as a Vulkan 1.1 module; empty when the
/// module is valid.
inline std::string Validate(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer([&messages](spv_message_level_t, const char*,
                                         const spv_position_t& position, const char* message) {
        messages += "word " + std::to_string(position.index) + ": " + message + "\n";
    });
    if (!tools.Validate(words) && messages.empty()) {
        messages = "invalid SPIR-V\n";
    }
    return messages;
}

/// The instructions of `opcode` in the module `words`, found by their lengths from the end of
/// the header on.
inline size_t InstructionCount(const std::vector<uint32_t>& words, uint32_t opcode) {
    size_t count = 0;
    for (size_t at = 5; at < words.size();) {
        const uint32_t length = words[at] >> 16;
        count += (words[at] & 0xffff) == opcode ? 1 : 0;
        at += length != 0 ? length : words.size();
    }
    return count;
}

/// The functions of the module `words`: its OpFunction instructions.
inline size_t FunctionCount(const std::vector<uint32_t>& words) {
    constexpr uint32_t kOpFunction = 54;
    return InstructionCount(words, kOpFunction);
}

/// SPIRV-Tools' disassembly of `words`, without the header comment and with raw ids, one
/// instruction a line. A module that does not disassemble gives the tool's message.
inline std::string Disassemble(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    tools.SetMessageConsumer(
        [&messages](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
            messages += std::string(message) + "\n";
        });
    std::string text;
    if (!tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER)) {
        return "<disassembly failed>\n" + messages;
    }
    return text;
}

/// The words of `module` after a header with its bound and `writer_version`.
inline std::vector<uint32_t> Words(const Module& module,
                                   uint32_t writer_version = kAstWriterVersion) {
    BinaryWriter writer;
    writer.WriteHeader(module.IdBound(), writer_version);
    writer.WriteModule(module);
    return writer.Result();
}

/// A program read and resolved from WGSL text, with the file its nodes point into.
struct ParsedProgram {
    std::unique_ptr<Source::File> file;
    Program program;
};

inline ParsedProgram Parse(std::string_view wgsl, std::string_view path = "test.wgsl") {
    ParsedProgram parsed;
    parsed.file = std::make_unique<Source::File>(path, wgsl);
    parsed.program = wgsl::reader::Parse(parsed.file.get());
    return parsed;
}

/// The source tree that the tests read the project's shaders from.
inline std::filesystem::path SourceRoot() {
    return std::filesystem::path(kest::test::SourceTree());
}

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

/// `text` with the leading spaces of every line removed, so that raw strings can be indented
/// with the test, and without the line break that follows the opening of a raw string.
inline std::string Dedent(std::string_view text) {
    std::string out;
    size_t start = 0;
    if (!text.empty() && text[0] == '\n') {
        start = 1;
    }
    bool at_line_start = true;
    for (size_t i = start; i < text.size(); i++) {
        const char c = text[i];
        if (at_line_start && c == ' ') {
            continue;
        }
        at_line_start = c == '\n';
        out += c;
    }
    return out;
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_SPIRV_TEST_HELPER_H_
