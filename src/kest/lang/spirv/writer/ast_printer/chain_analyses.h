// Analysis: what the SPIR-V writer's planned chain relies on between its steps.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_

#include <cstdint>

#include "kest/utils/chain/declared_chain.h"
#include "kest/utils/containers/enum_set.h"

namespace kest::spirv::writer {

/// A fact of the program that the planned chain finds of its input and that a later step, or the
/// builder, relies on: the plan leaves a step to the builder, or shares one copy between steps,
/// where it holds. SanitizeForBuilder declares of every step what it keeps and makes of them.
///
/// When adding one: give it an entry here and in kAnalysisNames (chain_analyses.cc), find it in
/// TakeCensus and recompute it in HoldingAnalyses (sanitize.cc), and declare it in what every
/// step of SanitizeForBuilder keeps or makes.
enum class Analysis : uint8_t {
    /// The builder writes out every compound assignment, increment and decrement, the steps
    /// between seeing them unexpanded (Builder::SupportsCompoundAssignments): found by the
    /// census. Read by the plan, which then leaves out ExpandCompoundAssignment. Not kept by
    /// BuiltinPolyfill, whose helpers are calls in the values.
    kCompoundAssignmentsBuilt,
    /// The same of a program after BuiltinPolyfill, whose values may call its helpers: made by
    /// BuiltinPolyfill where kCompoundAssignmentsBuilt held before it. Read by the builder.
    kPolyfilledCompoundAssignmentsBuilt,
    /// The builder writes the entry points' interface (Builder::SupportsEntryPointIO, and the
    /// program has an entry point): found by the census. Read, with kBackStepsIdle, where the
    /// plan leaves out CanonicalizeEntryPointIO and AddEmptyEntryPoint, and by the builder.
    kEntryPointIOBuilt,
    /// DemoteToHelper, Std140 and VarForDynamicIndex would leave the program as it is: found by
    /// the census of a program without external textures (whose parameters hold matrices). Not
    /// kept by PreservePadding where it has work: its helper may index a value dynamically.
    /// Read where the plan leaves AddBlockAttribute and the steps after it to the builder, and
    /// where it lets the builder hoist indices.
    kBackStepsIdle,
    /// Where the builder evaluates indices first in place of PromoteSideEffectsToDecl
    /// (BuilderSteps::hoisted_indices), that step would only hoist those indices, and the
    /// builder supports that (Builder::SupportsHoistedIndices). Made by the hoisting step, or
    /// found by the plan's look at the steps before Robustness; not kept by Robustness, after
    /// which the builder finds the indices as the first arguments of its clamps.
    kIndicesHoistedByBuilder,
    /// The program has no external texture: found by the census. Read where the plan lets
    /// Robustness and BuiltinPolyfill share one copy.
    kNoExternalTextures,
    /// PreservePadding rewrites only buffer elements, the steps from ClampFragDepth to
    /// MergeReturn leave the program as it is, and nothing would make ZeroInitWorkgroupMemory and
    /// DirectVariableAccess act: found by the plan's look. Read where the shared copy makes
    /// PreservePadding's edits too, after which it ends.
    kPaddingWaits,
    kCount,
};

/// The name of `analysis`, for messages.
const char* AnalysisName(Analysis analysis);

using AnalysisSet = EnumSet<Analysis>;

/// Every analysis.
inline constexpr AnalysisSet kAllAnalyses = kEveryAnalysis<Analysis>;

/// What one step declares of the analyses (see DeclaredChain).
using StepAnalyses = kest::StepAnalyses<Analysis>;

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_CHAIN_ANALYSES_H_
