// For tests and tools: one text through the analysis and through the oracle graph, compared.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_DIFFERENTIAL_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_DIFFERENTIAL_FOR_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/resolver/uniformity_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_shrinker_for_testing.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {

/// One analysis of a text, with the internal compiler errors it raised.
struct UniformityAnalysisForTesting {
    UniformityRunForTesting run;
    size_t internal_errors = 0;
};

inline UniformityAnalysisForTesting AnalyzeWithErrorsForTesting(std::string_view wgsl,
                                                                UniformityGraphForTesting graph,
                                                                bool name_variables = true) {
    ICECaptureForTesting ice;
    UniformityAnalysisForTesting analysis;
    analysis.run = AnalyzeUniformityForTesting(wgsl, graph, name_variables);
    analysis.internal_errors = ice.Reports().size();
    return analysis;
}

/// The 64-bit FNV-1a hash of `text`: a function fixed in every build and on every platform,
/// unlike `std::hash`, for comparing texts across builds by short figures.
inline uint64_t Fnv1a64ForTesting(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

/// The verdict and the diagnostics, as one text to compare.
inline std::string UniformityOutcomeText(const UniformityAnalysisForTesting& analysis) {
    return std::string(analysis.run.valid ? "valid\n" : "invalid\n") + analysis.run.diagnostics;
}

/// The outcome and every function's tags, as one text to compare.
inline std::string UniformityOutcomeAndTagsText(const UniformityAnalysisForTesting& analysis) {
    return UniformityOutcomeText(analysis) + "--- tags\n" + analysis.run.tags;
}

/// Whether the analysis and the oracle, the graph that carries every variable, disagree about
/// `wgsl` in the verdict, in any byte of the diagnostics or in any function's tags.
inline bool AnalysisDiffersFromOracle(std::string_view wgsl) {
    return UniformityOutcomeAndTagsText(
               AnalyzeWithErrorsForTesting(wgsl, UniformityGraphForTesting::kLinear)) !=
           UniformityOutcomeAndTagsText(
               AnalyzeWithErrorsForTesting(wgsl, UniformityGraphForTesting::kCarryEverything));
}

/// `wgsl` shrunk while the analysis and the oracle disagree, with both outcomes.
inline std::string ShrunkDifference(std::string_view wgsl) {
    const std::string shrunk = ShrinkWgsl(wgsl, AnalysisDiffersFromOracle).text;
    return shrunk + "--- analysis\n" +
           UniformityOutcomeAndTagsText(
               AnalyzeWithErrorsForTesting(shrunk, UniformityGraphForTesting::kLinear)) +
           "--- oracle\n" +
           UniformityOutcomeAndTagsText(
               AnalyzeWithErrorsForTesting(shrunk, UniformityGraphForTesting::kCarryEverything));
}

/// Whether the oracle without names for the value nodes that stand for no syntax node raises an
/// internal compiler error on `wgsl`, where the oracle with them raises none.
inline bool UnnamedOracleFails(std::string_view wgsl) {
    return AnalyzeWithErrorsForTesting(wgsl, UniformityGraphForTesting::kCarryEverything, false)
                   .internal_errors > 0 &&
           AnalyzeWithErrorsForTesting(wgsl, UniformityGraphForTesting::kCarryEverything)
                   .internal_errors == 0;
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_DIFFERENTIAL_FOR_TESTING_H_
