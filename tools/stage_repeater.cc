// The compile-stage repeater: loads one shader file and runs one compile stage (loading, IR
// generation or a writer) many times in a row, for an outside profiler to watch. Results are
// thrown away; only failures are printed.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "kest/lang/core/ir/module.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/program_printer.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/compiler_stack.h"
#include "tools/stage_repeater/file_reader.h"
#include "tools/stage_repeater/generate_bindings.h"
#include "tools/stage_repeater/internal_compiler_error_reporter.h"
#include "tools/stage_repeater/load_program.h"
#include "tools/stage_repeater/repeater_options.h"

namespace {

using kest::cmd::OutputFormat;
using kest::cmd::RepeatedStage;
using kest::cmd::RepeaterOptions;

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The holders of what the load loop made: the last repetition's program stays alive, with the
// source file it points into.
struct LoadedByLoop {
    std::unique_ptr<kest::Source::File> source;
    std::unique_ptr<kest::Program> program;
};

// Reads the file `count` times over, as WGSL for a ".wgsl" name longer than the extension and as
// SPIR-V words for anything else. A file that cannot be read ends the process.
void RepeatLoading(const RepeaterOptions& options, LoadedByLoop& loaded) {
    if (options.input_path.size() > 5 && EndsWith(options.input_path, ".wgsl")) {
        std::vector<uint8_t> bytes;
        if (!kest::cmd::ReadWholeFile(options.input_path, &bytes)) {
            std::exit(1);
        }
        loaded.source = std::make_unique<kest::Source::File>(
            options.input_path,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (uint32_t i = 0; i < options.repeat_count; ++i) {
            loaded.program =
                std::make_unique<kest::Program>(kest::wgsl::reader::Parse(loaded.source.get()));
        }
        return;
    }
    std::vector<uint32_t> words;
    if (!kest::cmd::ReadWholeFile(options.input_path, &words)) {
        std::exit(1);
    }
    for (uint32_t i = 0; i < options.repeat_count; ++i) {
        loaded.program = std::make_unique<kest::Program>(kest::spirv::reader::Read(words, {}));
    }
}

void BuildIR(const kest::Program& program) {
    kest::Result<kest::core::ir::Module> result = kest::wgsl::reader::ProgramToIR(program);
    if (result != kest::Success) {
        std::cerr << "Failed to build IR from program: " << result.Failure() << std::endl;
    }
}

// One writer run; true when it succeeded.
bool Write(const kest::Program& program, OutputFormat format) {
    switch (format) {
        case OutputFormat::spirv: {
            kest::spirv::writer::Options options;
            options.bindings = kest::cmd::MakeSpirvBindings(program);
            auto result = kest::spirv::writer::Generate(program, options);
            if (result != kest::Success) {
                kest::cmd::PrintProgramWgsl(std::cerr, program);
                std::cerr << "Failed to generate: " << result.Failure() << std::endl;
                return false;
            }
            return true;
        }
        case OutputFormat::wgsl: {
            auto result = kest::wgsl::writer::Generate(program);
            if (result != kest::Success) {
                std::cerr << "Failed to generate: " << result.Failure() << std::endl;
                return false;
            }
            return true;
        }
        case OutputFormat::hlsl: {
            kest::hlsl::writer::Options options;
            options.external_texture_options.bindings_map =
                kest::cmd::MakeExternalTextureBindings(program);
            auto result = kest::hlsl::writer::Generate(program, options);
            if (result != kest::Success) {
                kest::cmd::PrintProgramWgsl(std::cerr, program);
                std::cerr << "Failed to generate: " << result.Failure() << std::endl;
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// What the program does, on the compiler's stack.
int Repeat(int argc, char* argv[]) {
    RepeaterOptions options;
    std::string error;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!kest::cmd::ParseRepeaterOptions(arguments, &options, &error)) {
        std::cerr << error << std::endl;
        std::cerr << "Failed to parse arguments." << std::endl;
        return 1;
    }
    if (options.help_requested) {
        std::cout << kest::cmd::kRepeaterUsage << std::endl;
        return 0;
    }
    if (options.format == OutputFormat::unset) {
        options.format = OutputFormat::spirv;
    }

    LoadedByLoop loaded;
    if (options.repeated_stage == RepeatedStage::load) {
        RepeatLoading(options, loaded);
    }

    kest::cmd::LoadProgramOptions load_options;
    load_options.path = options.input_path;
    kest::cmd::ProgramInfo info = kest::cmd::LoadProgramInfo(load_options);

    const uint32_t ir_count =
        options.repeated_stage == RepeatedStage::ir_gen ? options.repeat_count : 1;
    for (uint32_t i = 0; i < ir_count; ++i) {
        BuildIR(info.program);
    }

    if (options.format == OutputFormat::none) {
        return 1;
    }
    const uint32_t writer_count =
        options.repeated_stage == RepeatedStage::writer ? options.repeat_count : 1;
    bool succeeded = false;
    for (uint32_t i = 0; i < writer_count; ++i) {
        succeeded = Write(info.program, options.format);
    }
    return succeeded ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    kest::InstallProgramPrinter();
    kest::InternalCompilerError::SetReporter(&kest::cmd::OnInternalCompilerError);
    // The compiler's walks go as deep as the shader nests, whatever stack the shell gave `main`.
    int status = 1;
    if (!kest::RunOnCompilerStack([&] { status = Repeat(argc, argv); })) {
        std::cerr << "Failed to start a thread with a stack of " << (kest::kCompilerStackSize >> 10)
                  << " KiB for the compiler." << std::endl;
        return 1;
    }
    return status;
}
