// raise::ChainAnalyses: what the raise passes learn about the module and hand on to later
// passes, each with the passes that keep it valid (DeclaredChain), and its check against a
// recomputation.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_CHAIN_ANALYSES_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_CHAIN_ANALYSES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "kest/lang/core/ir/transform/builtin_polyfill.h"
#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/spirv/writer/raise/builtin_polyfill.h"
#include "kest/utils/chain/declared_chain.h"
#include "kest/utils/containers/enum_set.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// An analysis that a pass of the chain makes and a later one reads.
///
/// When adding one: give it an entry here and in kAnalysisNames (chain_analyses.cc), a member and
/// an accessor in ChainAnalyses, its recomputation in ChainAnalyses::Holds, and declare it in
/// what every pass of Raise (raise.cc) that leaves it true keeps.
enum class Analysis : uint8_t {
    /// The calls of the builtins that the SPIR-V polyfill looks at, noted by the core polyfill:
    /// with the calls made since, every live call of those builtins.
    kNotedCalls,
    /// The accesses of values (not of pointers) left by the joining of accesses: with the ones
    /// made since, every live access of a value.
    kValueAccesses,
    /// The mix calls met by the SPIR-V polyfill: every live mix call.
    kMixCalls,
    kCount,
};

/// The name of `analysis`, for messages.
const char* AnalysisName(Analysis analysis);

using AnalysisSet = EnumSet<Analysis>;

/// Every analysis.
inline constexpr AnalysisSet kAllAnalyses = kEveryAnalysis<Analysis>;

/// The analyses of one run of the chain over one module. The census of the module's instructions
/// keeps itself current (it reads the module's notes of what was made), so every pass keeps it;
/// the others are made by one pass and stay valid only through the passes that declare they keep
/// them. An analysis that is not valid reads as null, and the pass that would have read it walks
/// the module itself instead.
class ChainAnalyses {
  public:
    /// The passes' declarations, checked after every pass as `check` asks.
    using Declared = DeclaredChain<Analysis>;

    explicit ChainAnalyses(core::ir::Module& mod, AnalysisCheck check = AnalysisCheck::kOff)
        : census_(mod), declared_("raise pass", {}, check) {}
    ChainAnalyses(const ChainAnalyses&) = delete;
    ChainAnalyses& operator=(const ChainAnalyses&) = delete;

    core::ir::transform::InstructionCensus& Census() { return census_; }

    /// The analyses to be filled by the pass about to run: valid after it.
    core::ir::transform::NotedCalls* FillNotedCalls();
    core::ir::transform::ValueAccesses* FillValueAccesses();
    MixCalls* FillMixCalls();

    /// The analyses as a pass reads them: null unless valid.
    const core::ir::transform::NotedCalls* ReadNotedCalls() const;
    const core::ir::transform::ValueAccesses* ReadValueAccesses() const;
    const MixCalls* ReadMixCalls() const;

    /// After `pass`, which keeps `keeps`: the others are no longer valid, but for the ones the
    /// pass filled. Gives the pass's declaration.
    const Declared::Step& Keep(AnalysisSet keeps, std::string_view pass = "pass");

    AnalysisSet Valid() const { return declared_.Valid(); }
    const Declared& Declarations() const { return declared_; }

    /// Whether `analysis` holds every live instruction of the module that it should, as a walk of
    /// them finds.
    bool Holds(Analysis analysis);

    /// Compares every valid analysis with Holds. Returns an empty text when they agree, or else
    /// the names of the ones that miss a live instruction they should hold.
    std::string Check();

  private:
    core::ir::transform::InstructionCensus census_;
    Declared declared_;
    AnalysisSet filling_;
    core::ir::transform::NotedCalls noted_calls_{.selected = &LookedAtBuiltins()};
    core::ir::transform::ValueAccesses value_accesses_;
    MixCalls mix_calls_;
};

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_CHAIN_ANALYSES_H_
