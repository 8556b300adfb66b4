// Feeds arbitrary bytes to the WGSL reader, which parses and resolves them. No input may crash
// it, overflow its stack, leak, or raise an internal compiler error; the diagnostics are formatted
// too, since their sources point anywhere into the text. A program that resolves also takes the
// IR road: it is lowered to IR, which must be valid, its WGSL calls are rewritten into core ones,
// and the module is raised and printed back as WGSL. A program with overrides takes it twice: as
// it is, which the lowering refuses with an error and no internal one, and with its overrides
// substituted by their defaults, as a pipeline without constants has it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kest/lang/core/ir/validator.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"

namespace {

/// An internal compiler error is a defect of the compiler: stop, so that libFuzzer keeps the
/// input.
void AbortOnInternalCompilerError(const kest::InternalCompilerError& error) {
    std::fprintf(stderr, "%s\n", error.Error().c_str());
    std::abort();
}

/// Takes the valid `program`, which holds no override, down the IR road.
void LowerRaiseAndPrint(const kest::Program& program) {
    // Any failure is reported with a diagnostic (an unsupported builtin, say).
    auto ir = kest::wgsl::reader::ProgramToIR(program);
    if (!(ir == kest::Success)) {
        return;
    }
    if (auto valid = kest::core::ir::Validate(*ir); !(valid == kest::Success)) {
        std::fprintf(stderr, "the IR of a valid program is not valid:\n%s\n",
                     valid.Failure().reason.Str().c_str());
        std::abort();
    }
    if (auto lowered = kest::wgsl::reader::Lower(*ir); !(lowered == kest::Success)) {
        std::fprintf(stderr, "lowering the WGSL calls failed:\n%s\n",
                     lowered.Failure().reason.Str().c_str());
        std::abort();
    }
    // The raised text may fail to resolve (a layout rule that the IR does not keep): its
    // diagnostics are a result, not a defect.
    (void)kest::wgsl::writer::GenerateFromIR(*ir);
}

bool HasOverrides(const kest::Program& program) {
    for (const kest::ast::Variable* variable : program.AST()->global_variables) {
        if (variable->Is<kest::ast::Override>()) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kest::InternalCompilerError::SetReporter(&AbortOnInternalCompilerError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kest::Source::File file("fuzz.wgsl",
                                  std::string_view(reinterpret_cast<const char*>(data), size));
    kest::Program program = kest::wgsl::reader::Parse(&file);
    const std::string text = kest::diag::Formatter().Format(program.Diagnostics());
    // A program is valid exactly when no error was reported.
    if (program.IsValid() == program.Diagnostics().ContainsErrors()) {
        std::fprintf(stderr, "validity does not match the diagnostics:\n%s\n", text.c_str());
        std::abort();
    }
    if (!program.IsValid()) {
        return 0;
    }
    if (!HasOverrides(program)) {
        LowerRaiseAndPrint(program);
        return 0;
    }
    // The lowering stops at the first declaration that fails, at the latest the first
    // override, before anything that uses one.
    if (kest::wgsl::reader::ProgramToIR(program) == kest::Success) {
        std::fprintf(stderr, "a program with overrides was lowered\n");
        std::abort();
    }
    kest::ast::transform::DataMap inputs;
    inputs.Add<kest::ast::transform::SubstituteOverride::Config>();
    kest::ast::transform::DataMap outputs;
    // An override without a default has no value to take: the substitution then fails.
    auto substituted = kest::ast::transform::SubstituteOverride().Apply(program, inputs, outputs);
    if (substituted && substituted->IsValid() && !HasOverrides(*substituted)) {
        LowerRaiseAndPrint(*substituted);
    }
    return 0;
}
