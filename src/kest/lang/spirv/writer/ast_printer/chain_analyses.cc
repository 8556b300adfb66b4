// Analysis: the names of the SPIR-V writer's planned chain's analyses.

#include "kest/lang/spirv/writer/ast_printer/chain_analyses.h"

#include <array>
#include <cstddef>

namespace kest::spirv::writer {

namespace {

// Gives each analysis its text for messages, using the enum value as the index, so entries must
// stand in the order of Analysis. A surplus entry fails to compile, but a forgotten one leaves a
// null pointer at the end.
constexpr std::array<const char*, static_cast<size_t>(Analysis::kCount)> kAnalysisNames = {
    "the compound assignments the builder writes out",
    "the polyfilled compound assignments the builder writes out",
    "the entry points the builder writes",
    "the idle steps after the block layout",
    "the indices the builder evaluates first",
    "the absence of external textures",
    "the padding that waits for the shared copy",
};

}  // namespace

const char* AnalysisName(Analysis analysis) {
    return kAnalysisNames[static_cast<size_t>(analysis)];
}

}  // namespace kest::spirv::writer
