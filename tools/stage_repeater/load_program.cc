// Shader files into programs: WGSL through the WGSL reader; SPIR-V binaries and assembly
// (assembled first) through the SPIR-V reader.
#include "tools/stage_repeater/load_program.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/formatter.h"
#include "spirv-tools/libspirv.hpp"
#include "tools/stage_repeater/console_printer.h"
#include "tools/stage_repeater/file_reader.h"

namespace kest::cmd {
namespace {

// Picks a reader by the end of the path, reads the file whole and turns it into a program;
// assembly text is first assembled and then goes the way of a binary. The three routes meet after
// the switch in LoadProgramInfo, where diagnostics are printed and an invalid program ends the
// process. A file that cannot be read, assembled or recognised ends it earlier, through Stop.
bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first: for a shorter text the subtraction would wrap around and
    // compare would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

[[noreturn]] void Stop() {
    std::exit(1);
}

// The assembled words of SPIR-V assembly text, with every assembler message on the standard
// error; ends the process when the text does not assemble.
std::vector<uint32_t> Assemble(const std::string& text) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(
        [](spv_message_level_t, const char*, const spv_position_t& position, const char* message) {
            std::cerr << (position.line + 1) << ":" << (position.column + 1) << ": " << message
                      << std::endl;
        });
    std::vector<uint32_t> words;
    // The option keeps ids that the text writes as numbers: %7 stays id 7 in the words.
    if (!tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) {
        Stop();
    }
    return words;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, InputFormat format) {
    switch (format) {
        case InputFormat::wgsl:
            return out << "wgsl";
        case InputFormat::spirv:
            return out << "spirv";
        case InputFormat::spirv_assembly:
            return out << "spirv asm";
        // Also reached by a number that has no enumerator, such as a cast 7.
        default:
            return out << "unknown";
    }
}

InputFormat InputFormatOfPath(const std::string& path) {
    if (EndsWith(path, ".wgsl")) {
        return InputFormat::wgsl;
    }
    // A path ending in ".spvasm" does not end in ".spv", so the order of these tests does not
    // matter.
    if (EndsWith(path, ".spv")) {
        return InputFormat::spirv;
    }
    if (EndsWith(path, ".spvasm")) {
        return InputFormat::spirv_assembly;
    }
    return InputFormat::unknown;
}

ProgramInfo LoadProgramInfo(const LoadProgramOptions& options) {
    const InputFormat format = InputFormatOfPath(options.path);
    ProgramInfo info;
    switch (format) {
        case InputFormat::wgsl: {
            std::vector<uint8_t> bytes;
            if (!ReadWholeFile(options.path, &bytes)) {
                Stop();
            }
            // On the heap the file keeps its address when `info` is handed to the caller, so the
            // pointer given to the reader stays valid.
            info.source = std::make_unique<Source::File>(
                options.path,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            info.program = wgsl::reader::Parse(info.source.get());
            break;
        }
        case InputFormat::spirv: {
            std::vector<uint32_t> words;
            // Reading into 4-byte words fails for a file of, say, 6 bytes.
            if (!ReadWholeFile(options.path, &words)) {
                Stop();
            }
            info.program = spirv::reader::Read(words, options.reader_options);
            break;
        }
        case InputFormat::spirv_assembly: {
            std::vector<uint8_t> bytes;
            if (!ReadWholeFile(options.path, &bytes)) {
                Stop();
            }
            info.source = std::make_unique<Source::File>(
                options.path,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            // The reader gets only the words; the text stays in `info.source` for the caller.
            std::vector<uint32_t> words = Assemble(std::string(info.source->content.data));
            info.program = spirv::reader::Read(words, options.reader_options);
            break;
        }
        default:
            std::cerr << "Unknown input format: " << format << std::endl;
            Stop();
    }

    // The count includes warnings, so a valid program may be reported here and still be returned.
    if (info.program.Diagnostics().Count() > 0) {
        if (format != InputFormat::wgsl && !info.program.IsValid()) {
            PrintProgramWgsl(std::cout, info.program);
        }
        std::unique_ptr<diag::Printer> printer = diag::CreateConsolePrinter(stderr, true);
        diag::Formatter().Format(info.program.Diagnostics(), *printer);
        std::fflush(stderr);
    }
    // Tested apart from the diagnostics, so an invalid program that has none cannot slip through
    // to the caller.
    if (!info.program.IsValid()) {
        Stop();
    }
    return info;
}

void PrintProgramWgsl(std::ostream& out, const Program& program) {
    Result<wgsl::writer::Output> result = wgsl::writer::Generate(program);
    // Generating may fail, for one when LoadProgramInfo passes an invalid program; the failure's
    // text then takes the place of the WGSL.
    if (result == Success) {
        out << "\n" << result->wgsl << "\n";
    } else {
        out << result.Failure() << "\n";
    }
}

}  // namespace kest::cmd

namespace kest {

// Defined in the namespace of Failure so that argument-dependent lookup finds it. Ordinary lookup
// from kest::cmd would stop at the operator for InputFormat there.
std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.reason.Str();
}

}  // namespace kest
