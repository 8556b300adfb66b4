// The process-wide program printer that shows programs in diagnostics as WGSL text.
#include "kest/lang/wgsl/writer/program_printer.h"

#include <string>

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/writer/writer.h"

namespace kest {
namespace {

std::string PrintProgramAsWgsl(const Program& program) {
    Result<wgsl::writer::Output> result = wgsl::writer::Generate(program);
    if (result != Success) {
        return result.Failure().reason.Str();
    }
    return result->wgsl;
}

}  // namespace

void InstallProgramPrinter() {
    Program::printer = &PrintProgramAsWgsl;
}

}  // namespace kest
