// Generate: validity and binding checks, then the syntax-tree road; internal errors fail it.

#include "kest/lang/spirv/writer/writer.h"

#include <utility>

#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice_watch.h"

namespace kest::spirv::writer {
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
    const bool zero_initialize_workgroup_memory =
        !options.disable_workgroup_init && options.use_zero_initialize_workgroup_memory_extension;

    diag::List binding_diagnostics;
    if (!ValidateBindingOptions(options, binding_diagnostics)) {
        return Failure(std::move(binding_diagnostics));
    }

    if (options.use_kest_ir) {
        return Failure(
            "the SPIR-V writer's IR path (use_kest_ir) is not available: the compiler has no IR "
            "yet");
    }

    ICEWatch watch;
    const SanitizedProgram sanitized_program = SanitizeForBuilder(program, options);
    const Program& sanitized = sanitized_program.program;
    if (!sanitized.IsValid()) {
        if (watch.Count() > 0) {
            return InternalFailure(sanitized.Diagnostics(), watch);
        }
        return Failure(sanitized.Diagnostics());
    }
    ASTPrinter printer(sanitized, zero_initialize_workgroup_memory,
                       options.experimental_require_subgroup_uniform_control_flow,
                       sanitized_program.steps);
    const bool built = printer.Generate();
    if (watch.Count() > 0) {
        return InternalFailure(printer.Diagnostics(), watch);
    }
    if (!built) {
        diag::List diagnostics = printer.Diagnostics();
        if (!diagnostics.ContainsErrors()) {
            diagnostics.AddError(diag::System::Writer, "the SPIR-V builder failed");
        }
        return Failure(std::move(diagnostics));
    }
    return Output{std::move(printer.Result())};
}

}  // namespace kest::spirv::writer
