// Sanitize: the chain of transforms that puts a program into the shape the HLSL printer takes.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_SANITIZE_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_SANITIZE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kest/lang/hlsl/writer/ast_printer/chain_analyses.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::hlsl::writer {

struct Options;
struct PrintedMemoryAccess;

/// What Sanitize gives.
struct SanitizedResult {
    /// The transformed program; invalid when a transform failed.
    Program program;
    /// The size indices that the array-length transform reported as read.
    std::unordered_set<uint32_t> used_array_length_indices;
    /// Where the chain left the buffer accesses and array lengths to the printer, what the
    /// printer needs to write them (see ASTPrinter).
    std::shared_ptr<const PrintedMemoryAccess> printed_memory_access;
};

/// Runs the HLSL writer's transforms over `program`, configured from `options`, in their fixed
/// order. It reports nothing itself: a transform that fails leaves an invalid program whose
/// diagnostics say why.
SanitizedResult Sanitize(const Program& program, const Options& options);

/// Sanitize's result, made with less copying: steps that can share one copy of the program do
/// so where `options` let them, a plan decided once at the start. The printer's text for it is
/// that for Sanitize's. The plan leaves out steps, or leaves work to the printer, by what it
/// learns of the program and hands from step to step (see Analysis); where `check` asks for it,
/// each step is followed by a check that what it declares it keeps still holds, and one that
/// does not is an internal error naming the step.
SanitizedResult SanitizeWithPlan(const Program& program,
                                 const Options& options,
                                 AnalysisCheck check = AnalysisCheck::kInDebugBuilds);

/// The class names of the top-level steps that Sanitize (or, with `planned`, SanitizeWithPlan)
/// would run over `program` with `options`, in order, without running them: what the chain is
/// made of, for its tests.
std::vector<std::string> SanitizeSteps(const Program& program,
                                       const Options& options,
                                       bool planned);

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_SANITIZE_H_
