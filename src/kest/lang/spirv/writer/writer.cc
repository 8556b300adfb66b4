// Generate: validity and binding checks, then the IR road or the syntax-tree road; on either,
// internal errors fail it.

#include "kest/lang/spirv/writer/writer.h"

#include <utility>

#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/raise/raise.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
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

/// The IR road: conversion to IR, lowering, the raise passes and the printer. A failing step's
/// failure comes back unchanged.
Result<Output> GenerateFromIR(const Program& program,
                              const Options& options,
                              bool zero_initialize_workgroup_memory) {
    // Conversion and lowering in one walk: the WGSL calls that map one to one onto core calls
    // are made as core calls directly.
    auto converted = wgsl::reader::ProgramToCoreIR(program);
    if (converted != Success) {
        return converted.Failure();
    }
    core::ir::Module module = std::move(*converted);
    if (auto raised = raise::Raise(module, options); raised != Success) {
        return raised.Failure();
    }
    Printer printer(module, zero_initialize_workgroup_memory);
    auto words = printer.Generate();
    if (words != Success) {
        return words.Failure();
    }
    return Output{std::move(*words)};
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

    // One rule on both roads: words made by a step that raised an internal compiler error are
    // not handed out, whether or not the step itself failed.
    ICEWatch watch;
    if (options.use_kest_ir) {
        auto generated = GenerateFromIR(program, options, zero_initialize_workgroup_memory);
        if (watch.Count() > 0) {
            return InternalFailure(generated == Success ? diag::List{} : generated.Failure().reason,
                                   watch);
        }
        return generated;
    }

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
