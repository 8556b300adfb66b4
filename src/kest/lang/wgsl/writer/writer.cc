// The entry of the WGSL writer: a program in, its WGSL text out.
#include "kest/lang/wgsl/writer/writer.h"

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer.h"

namespace kest::wgsl::writer {

Result<Output> Generate(const Program& program) {
    ASTPrinter printer(program);
    if (!printer.Generate()) {
        return Failure(printer.Diagnostics());
    }
    return Output{printer.Result()};
}

}  // namespace kest::wgsl::writer
