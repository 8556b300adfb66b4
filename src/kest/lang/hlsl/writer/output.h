// Output: what the HLSL writer gives for a module.

#ifndef SRC_KEST_LANG_HLSL_WRITER_OUTPUT_H_
#define SRC_KEST_LANG_HLSL_WRITER_OUTPUT_H_

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/pipeline_stage.h"

namespace kest::hlsl::writer {

/// The HLSL text of a module and what its caller must know about it.
struct Output {
    /// The whole module.
    std::string hlsl;
    /// Every entry point of the written module, in module order, with its stage.
    std::vector<std::pair<std::string, ast::PipelineStage>> entry_points;
    /// The size indices of `ArrayLengthFromUniformOptions::bindpoint_to_size_index` that the
    /// shader reads.
    std::unordered_set<uint32_t> used_array_length_indices;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_OUTPUT_H_
