// The SPIR-V reader's entry: parse, apply the options, resolve, and lower.

#include "kest/lang/spirv/reader/reader.h"

#include <memory>
#include <string>

#include "kest/lang/spirv/reader/ast_lower/atomics.h"
#include "kest/lang/spirv/reader/ast_lower/decompose_strided_array.h"
#include "kest/lang/spirv/reader/ast_lower/decompose_strided_matrix.h"
#include "kest/lang/spirv/reader/ast_lower/fold_trivial_lets.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/name_bytes.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"
#include "kest/lang/wgsl/ast/transform/unshadow.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::spirv::reader {

Program Read(const std::vector<uint32_t>& words, const Options& options) {
    return ast_parser::Parse(words, options);
}

namespace ast_parser {

Program Parse(const std::vector<uint32_t>& words, const Options& options) {
    // The parser, the builders and the clone context take tens of KiB; they live on the heap, so
    // that the walks below them (the resolver's recursion over nested types above all) start
    // near the top of a small stack.
    auto parser = std::make_unique<ASTParser>(words);
    if (!parser->Parse()) {
        ProgramBuilder& b = parser->builder();
        std::string error = parser->error();
        if (error.empty()) {
            error = "invalid SPIR-V";
        }
        b.Diagnostics().AddError(diag::System::Reader, error);
        return Program(std::move(b));
    }
    ProgramBuilder& b = parser->builder();
    if (options.allow_non_uniform_derivatives) {
        ast::DiagnosticControl control(
            wgsl::DiagnosticSeverity::kOff,
            b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity));
        b.AST()->AddDiagnosticDirective(b.DiagnosticDirective(Source{}, control));
    }
    if (!options.allow_brisalin_extensions) {
        for (const ast::Enable* enable : b.AST()->enables) {
            for (const ast::Extension* extension : enable->extensions) {
                if (extension->name != wgsl::Extension::kF16) {
                    b.Diagnostics().AddError(
                        diag::System::Reader,
                        std::string("module requires ") +
                            std::string(wgsl::ToString(extension->name)) +
                            ", but 'allow-brisalin-extensions' was not passed");
                    return Program(std::move(b));
                }
            }
        }
    }
    auto parsed = std::make_unique<Program>(std::move(b));
    // Only what the module reaches is copied: nodes the parser made and left behind go.
    auto clone = std::make_unique<ProgramBuilder>();
    std::make_unique<program::CloneContext>(clone.get(), parsed.get(), false)->Clone();
    auto resolved = std::make_unique<Program>(wgsl::resolver::Resolve(*clone));
    if (!resolved->IsValid()) {
        return std::move(*resolved);
    }
    ast::transform::Manager manager;
    manager.Add<ast::transform::Unshadow>();
    manager.Add<ast::transform::SimplifyPointers>();
    manager.Add<FoldTrivialLets>();
    manager.Add<DecomposeStridedMatrix>();
    manager.Add<DecomposeStridedArray>();
    manager.Add<ast::transform::RemoveUnreachableStatements>();
    manager.Add<Atomics>();
    ast::transform::DataMap inputs;
    ast::transform::DataMap outputs;
    Program program = manager.Run(*resolved, inputs, outputs);
    if (!program.IsValid()) {
        return program;
    }
    // What the writers print of the names, counted before any writer runs.
    if (std::string refusal = NameBytesRefusal(program, words.size()); !refusal.empty()) {
        ProgramBuilder refused;
        refused.Diagnostics().AddError(diag::System::Reader, std::move(refusal));
        return Program(std::move(refused));
    }
    return program;
}

}  // namespace ast_parser

}  // namespace kest::spirv::reader
