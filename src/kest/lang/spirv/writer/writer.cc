// Generate: validity and binding checks, the checks of what neither road writes, then the IR
// road or the syntax-tree road; on either, internal errors fail it.

#include "kest/lang/spirv/writer/writer.h"

#include <string>
#include <utility>

#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"
#include "kest/lang/spirv/writer/ast_printer/sanitize.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/raise/raise.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/helpers/entry_point_interface.h"
#include "kest/lang/wgsl/helpers/inlined_size.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/sem/global_variable.h"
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

/// Whether `program` is one that either road can write: no override left in it, and the extra
/// bindings of every external texture given. Otherwise an error for each fault is added to
/// `diagnostics`, at the declaration. Both are the caller's to provide (the device substitutes
/// the overrides and assigns the bindings before it writes a shader), and checked here up front
/// so that a program as a user wrote it gets an error rather than an internal one from deep in
/// a road.
bool CheckWritable(const Program& program, const Options& options, diag::List& diagnostics) {
    if (program.AST() == nullptr) {
        return true;
    }
    bool writable = true;
    for (const ast::Variable* variable : program.AST()->global_variables) {
        if (variable->Is<ast::Override>()) {
            // One is enough: the rest would only say the same.
            if (writable) {
                diagnostics.AddError(diag::System::Writer,
                                     "override '" + variable->name->symbol.Name() +
                                         "' has no value: override-expressions should have been "
                                         "removed with the SubstituteOverride transform",
                                     variable->source);
                writable = false;
            }
            continue;
        }
        auto* global = program.Sem().Get<sem::GlobalVariable>(variable);
        if (global == nullptr || !global->Type()->UnwrapRef()->Is<core::type::ExternalTexture>() ||
            !global->BindingPoint().has_value()) {
            continue;
        }
        const BindingPoint point = *global->BindingPoint();
        if (options.bindings.external_texture.count(point) == 0) {
            diagnostics.AddError(diag::System::Writer,
                                 "missing new binding points for texture_external at binding {" +
                                     std::to_string(point.group) + "," +
                                     std::to_string(point.binding) + "}",
                                 variable->source);
            writable = false;
        }
    }
    return writable;
}

/// The IR road: conversion to IR, lowering, the raise passes and the printer. A failing step's
/// failure comes back unchanged; `refusal`, when there is one, in place of the words.
Result<Output> GenerateFromIR(const Program& program,
                              const Options& options,
                              bool zero_initialize_workgroup_memory,
                              diag::List* refusal) {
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
    if (refusal != nullptr) {
        return Failure(std::move(*refusal));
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
    if (diag::List diagnostics; !CheckWritable(program, options, diagnostics)) {
        return Failure(std::move(diagnostics));
    }
    // Every entry point gets variables of its own for each of its inputs and outputs, which
    // entry points may share in one structure of the source: counted before either road.
    if (diag::List interfaces; !wgsl::CheckEntryPointInterfaces(program, interfaces)) {
        return Failure(std::move(interfaces));
    }
    // What the source's calls make once inlined, counted before either road does any work (the
    // helpers that the roads add have budgets of their own). Its refusal takes the place of the
    // words only, so that a module that a road refuses is refused as it was before this budget.
    diag::List inlined;
    const bool inlined_fits = wgsl::CheckInlinedSize(program, inlined);

    // One rule on both roads: words made by a step that raised an internal compiler error are
    // not handed out, whether or not the step itself failed.
    ICEWatch watch;
    if (options.use_kest_ir) {
        auto generated = GenerateFromIR(program, options, zero_initialize_workgroup_memory,
                                        inlined_fits ? nullptr : &inlined);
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
    if (!inlined_fits) {
        return Failure(std::move(inlined));
    }
    return Output{std::move(printer.Result())};
}

}  // namespace kest::spirv::writer
