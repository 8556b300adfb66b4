// The entries of the WGSL writer: a program or an IR module in, its WGSL text out.
#include "kest/lang/wgsl/writer/writer.h"

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/wgsl/writer/ir_to_program/ir_to_program.h"
#include "kest/lang/wgsl/writer/raise/raise.h"

namespace kest::wgsl::writer {

Result<Output> Generate(const Program& program) {
    ASTPrinter printer(program);
    if (!printer.Generate()) {
        return Failure(printer.Diagnostics());
    }
    return Output{printer.Result()};
}

Result<Output> GenerateFromIR(core::ir::Module& mod) {
    if (auto raised = raise::Raise(mod); raised != Success) {
        return raised.Failure();
    }
    const Program program = ConvertIrToProgram(mod);
    if (!program.IsValid()) {
        return Failure{program.Diagnostics()};
    }
    return Generate(program);
}

}  // namespace kest::wgsl::writer
