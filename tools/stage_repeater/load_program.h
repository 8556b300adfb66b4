// Loading a shader file into a program by its extension, with every diagnostic printed, and
// printing programs and failures back as text.
#ifndef TOOLS_STAGE_REPEATER_LOAD_PROGRAM_H_
#define TOOLS_STAGE_REPEATER_LOAD_PROGRAM_H_

#include <memory>
#include <ostream>
#include <string>

#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/result/result.h"

namespace kest::cmd {

enum class InputFormat {
    unknown = 0,
    wgsl = 1,
    spirv = 2,
    spirv_assembly = 3,
};

// "wgsl", "spirv", "spirv asm", or "unknown".
std::ostream& operator<<(std::ostream& out, InputFormat format);

// The format a path's extension names: ".wgsl", ".spv" or ".spvasm", compared case-sensitively.
InputFormat InputFormatOfPath(const std::string& path);

struct LoadProgramOptions {
    // The shader file.
    std::string path;
    // Handed unchanged to the SPIR-V reader.
    spirv::reader::Options reader_options;
};

// A loaded program and the source file it was read from (none for a SPIR-V binary). The program
// goes last, after its source.
struct ProgramInfo {
    Program program;
    std::unique_ptr<Source::File> source;
};

// Loads the shader at `options.path`. Diagnostics go to the standard error, coloured on a
// terminal; a program of another language that is invalid is first printed as WGSL on the
// standard output. Returns only with a valid program: every failure ends the process with
// status 1.
ProgramInfo LoadProgramInfo(const LoadProgramOptions& options);

// A line break, the program as WGSL and a line break; or the failure to print it and a line
// break.
void PrintProgramWgsl(std::ostream& out, const Program& program);

}  // namespace kest::cmd

namespace kest {

// The text of the failure's diagnostics and nothing more.
std::ostream& operator<<(std::ostream& out, const Failure& failure);

}  // namespace kest

#endif  // TOOLS_STAGE_REPEATER_LOAD_PROGRAM_H_
