// Sanitize: the chain of transforms that puts a program into the shape the SPIR-V builder takes.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_

#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/spirv/writer/ast_printer/chain_analyses.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::spirv::writer {

struct Options;

/// Runs the syntax-tree road's transforms over `program`, chosen by `options`, in their fixed
/// order, and returns the result. It reports nothing itself: a transform that fails leaves an
/// invalid program whose diagnostics say why.
Program Sanitize(const Program& program, const Options& options);

/// What SanitizeForBuilder gives: the program, and the steps of the chain that the builder
/// does itself.
struct SanitizedProgram {
    Program program;
    BuilderSteps steps;
};

/// Sanitize as the writer runs it: the same program for the builder, made with fewer copies.
/// A plan decided once, from `program` and `options` before any step runs, says which steps
/// the builder does itself (the lowering of `for` loops always, and where the program allows
/// the expansion of compound assignments, the entry-point interface, the block form of the
/// buffers with the steps after it, and PromoteSideEffectsToDecl's hoisting of indices) and
/// which transforms share one copy (Robustness with BuiltinPolyfill, and with them
/// PreservePadding when the steps between leave the program as it is). Each choice is read from
/// the analyses of the program (see Analysis) that the census finds of the input and that every
/// step declares it keeps or makes. The chain then runs the steps the plan leaves to it, in
/// order. Where `check` asks for it, each step is followed by a check that what it declares
/// still holds, and one that does not is an internal error naming the step; at the end, in
/// every build, the program is checked to leave the builder what the plan left it.
SanitizedProgram SanitizeForBuilder(const Program& program,
                                    const Options& options,
                                    AnalysisCheck check = AnalysisCheck::kInDebugBuilds);

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_
