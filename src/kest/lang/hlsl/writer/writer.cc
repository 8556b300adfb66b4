// Generate: validity, the sanitising chain, then the printer; internal errors fail it.

#include "kest/lang/hlsl/writer/writer.h"

#include <memory>
#include <string>
#include <utility>

#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_printer/sanitize.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/helpers/entry_point_interface.h"
#include "kest/lang/wgsl/helpers/inlined_size.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice_watch.h"

namespace kest::hlsl::writer {
namespace {

/// `diagnostics` with an error for the internal compiler error that `watch` saw first, so that
/// the failure explains itself even when the step that broke added nothing.
Failure InternalFailure(diag::List diagnostics, const ICEWatch& watch) {
    diag::Diagnostic diagnostic;
    diagnostic.severity = diag::Severity::InternalCompilerError;
    diagnostic.system = diag::System::Writer;
    diagnostic.message = watch.FirstMessage() + " (raised at " + watch.FirstLocation() + ")";
    diagnostics.Add(std::move(diagnostic));
    return Failure(std::move(diagnostics));
}

}  // namespace

Result<Output> Generate(const Program& program, const Options& options) {
    if (!program.IsValid()) {
        return Failure(program.Diagnostics());
    }
    // Every entry point gets variables of its own for each of its inputs and outputs, which
    // entry points may share in one structure of the source: counted before any work.
    if (diag::List interfaces; !wgsl::CheckEntryPointInterfaces(program, interfaces)) {
        return Failure(std::move(interfaces));
    }
    // What the source's calls make once inlined, counted before any work (the helpers that the
    // sanitizer adds have budgets of their own). Its refusal takes the place of the text only, so
    // that a module that the sanitizer or the printer refuses is refused as it was before.
    diag::List inlined;
    const bool inlined_fits = wgsl::CheckInlinedSize(program, inlined);
    ICEWatch watch;
    SanitizedResult sanitized = SanitizeWithPlan(program, options);
    if (!sanitized.program.IsValid()) {
        if (watch.Count() > 0) {
            return InternalFailure(sanitized.program.Diagnostics(), watch);
        }
        return Failure(sanitized.program.Diagnostics());
    }
    auto printer =
        std::make_unique<ASTPrinter>(sanitized.program, std::move(sanitized.printed_memory_access));
    const bool printed = printer->Generate();
    if (watch.Count() > 0) {
        return InternalFailure(printer->Diagnostics(), watch);
    }
    if (!printed) {
        diag::List diagnostics = printer->Diagnostics();
        if (!diagnostics.ContainsErrors()) {
            diagnostics.AddError(diag::System::Writer, "the HLSL printer failed");
        }
        return Failure(std::move(diagnostics));
    }
    if (!inlined_fits) {
        return Failure(std::move(inlined));
    }
    Output output;
    output.hlsl = printer->Result();
    for (const ast::Function* func : sanitized.program.AST()->functions) {
        if (func->PipelineStage() != ast::PipelineStage::kNone) {
            output.entry_points.emplace_back(std::string(func->name->symbol.NameView()),
                                             func->PipelineStage());
        }
    }
    output.used_array_length_indices = std::move(sanitized.used_array_length_indices);
    return output;
}

}  // namespace kest::hlsl::writer
