// Analysis: what the planned HLSL chain hands between steps, their declarations, and the check.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_

#include <cstdint>
#include <string>

#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/chain/declared_chain.h"
#include "kest/utils/containers/enum_set.h"

namespace kest::ast::transform {
class DataMap;
}  // namespace kest::ast::transform

namespace kest::hlsl::writer {

struct PrintedMemoryAccess;

// --- Analyses ------------------------------------------------------------------------------------

/// A fact of the program that the planned chain learns once and that a later step, or the
/// printer, relies on: the plan leaves out a step that would find nothing to do, or a step leaves
/// its work to the printer.
///
/// When adding one: give it an entry here and in kAnalysisNames (chain_analyses.cc), its
/// recomputation in HoldingAnalyses, and declare it in what every step of BuildChain (sanitize.cc)
/// keeps or makes.
enum class Analysis : uint8_t {
    /// The printer writes out every compound assignment, increment and decrement of the program:
    /// found by the census, or made so by ExpandCompoundAssignment, which the plan leaves out
    /// where the census finds it. Read by the printer.
    kCompoundAssignmentsPrinted,
    /// No continue statement has a switch as its nearest enclosing switch-or-loop: found by the
    /// census, or made so by RemoveContinueInSwitch. Read where the plan leaves that step out, and
    /// by the memory access step, which leaves the buffer accesses to the printer only then.
    kNoContinueInSwitch,
    /// No num_workgroups builtin: found by the census. Read where the plan leaves out
    /// NumWorkgroupsFromUniform.
    kNoNumWorkgroups,
    /// No assignment that LocalizeStructArrayAssignment rewrites: found by the census. The steps
    /// before it may make one: ExpandCompoundAssignment writes a compound assignment out into
    /// one, and SimplifyPointers, where it has work, folds a pointer `let` into one. Read where
    /// LocalizeStructArrayAssignment is declared to keep the simplified pointers.
    kNoStructArrayAssignment,
    /// No pointer expression that SimplifyPointers would simplify: found by the census, or made
    /// by SimplifyPointers. Read where the plan leaves out its second run, and where the first
    /// is declared: with nothing to simplify, it makes no assignment to localize either.
    kPointersSimplified,
    /// The buffer accesses and array lengths that the memory access step found in the program and
    /// left to the printer (PrintedMemoryAccess), where it left them. Read by the printer.
    kPrintedMemoryAccess,
    kCount,
};

/// The name of `analysis`, for messages.
const char* AnalysisName(Analysis analysis);

using AnalysisSet = EnumSet<Analysis>;

/// Every analysis.
inline constexpr AnalysisSet kAllAnalyses = kEveryAnalysis<Analysis>;

/// What one step declares of the analyses (see DeclaredChain).
using StepAnalyses = kest::StepAnalyses<Analysis>;

// --- Census --------------------------------------------------------------------------------------

/// What the plan needs to know of the program, found in one walk over its nodes.
struct Census {
    /// The printer writes out every compound assignment, increment and decrement of the program
    /// itself, so that ExpandCompoundAssignment has nothing to do that the printer leaves. With
    /// the polyfill's inputs, none has a value in which BuiltinPolyfill may rewrite a call or an
    /// operator into a call of its helper, which the printer does not expand the assignment with.
    bool printer_expands_compound_assignments = true;
    /// The program has a continue statement whose nearest enclosing switch-or-loop is a switch.
    /// No step of the chain makes a continue or a switch, or moves one into or out of another,
    /// so without one RemoveContinueInSwitch finds nothing to rewrite.
    bool continue_in_switch = false;
    /// The program has a num_workgroups builtin. No step of the chain makes one, so without it
    /// NumWorkgroupsFromUniform finds nothing to rewrite.
    bool num_workgroups = false;
    /// The program has an assignment that LocalizeStructArrayAssignment rewrites. The steps
    /// before it may make one, so this answers for the transform only when it is given the
    /// program the census was taken of (see LocalizeStep).
    bool struct_array_assignment = false;
    /// The program has a pointer `let`, or an `&` or `*` applied straight to another: what
    /// SimplifyPointers simplifies.
    bool pointers_to_simplify = false;
    /// The program has a parameter of pointer type, a workgroup variable, an external texture or
    /// pointer parameters enabled. Without them, the steps between the two runs of
    /// SimplifyPointers make no pointer expression that the second would simplify: the first
    /// leaves no pointer `let` and no `&` and `*` applied straight to each other, the hoisting
    /// never hoists an address, Robustness takes the address of a reference only through a
    /// pointer that names one, and the polyfills pass pointers only to workgroup memory.
    bool pointers_after_simplify = false;
};

/// The census of `program`; with `polyfill`, the inputs that configure BuiltinPolyfill for the
/// chain. Of an invalid program, it finds everything that keeps a step.
Census TakeCensus(const Program& program, const ast::transform::DataMap* polyfill = nullptr);

/// The analyses that `census` finds true of the program before the chain's first step.
AnalysisSet AnalysesOf(const Census& census);

// --- Check ---------------------------------------------------------------------------------------

/// Those of the analyses `valid` that a recomputation over `program`, a valid program after a
/// step, finds true; `printed`, where the memory access step left the buffer accesses to the
/// printer, is what it found.
AnalysisSet HoldingAnalyses(AnalysisSet valid,
                            const Program& program,
                            const PrintedMemoryAccess* printed);

/// Compares each analysis of `valid` with HoldingAnalyses. Returns an empty text when they agree,
/// or else the names of those that no longer hold.
std::string CheckAnalyses(AnalysisSet valid,
                          const Program& program,
                          const PrintedMemoryAccess* printed);

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_
