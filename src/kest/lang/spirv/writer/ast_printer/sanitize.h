// Sanitize: the chain of transforms that puts a program into the shape the SPIR-V builder takes.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_

#include "kest/lang/spirv/writer/ast_printer/builder.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::spirv::writer {

struct Options;

/// Runs the syntax-tree road's transforms over `program`, chosen by `options`, in their fixed
/// order, and returns the result. It reports nothing itself: a transform that fails leaves an
/// invalid program whose diagnostics say why.
Program Sanitize(const Program& program, const Options& options);

/// What SanitizeForBuilder gives: the program, and the last steps of the chain that the
/// builder does itself.
struct SanitizedProgram {
    Program program;
    BuilderSteps steps;
};

/// Sanitize without its last step, the lowering of `for` loops to `loop`s: the builder emits a
/// `for` loop exactly as it emits the lowered form, and this saves the chain a copy and a
/// resolve of the whole program. When the steps after AddBlockAttribute have nothing to do, the
/// chain stops before it too and leaves the block form of the buffers to the builder, for the
/// same reason, and before CanonicalizeEntryPointIO as well when the builder can do that step
/// for the program. What the writer runs before the builder.
SanitizedProgram SanitizeForBuilder(const Program& program, const Options& options);

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_SANITIZE_H_
