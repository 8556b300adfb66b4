// PipelineStage: the stage of an entry point, and its text.

#ifndef SRC_KEST_LANG_WGSL_AST_PIPELINE_STAGE_H_
#define SRC_KEST_LANG_WGSL_AST_PIPELINE_STAGE_H_

#include <cstdint>
#include <string_view>

namespace kest::ast {

/// The stage of an entry point; kNone for a function that is not one.
enum class PipelineStage : uint8_t {
    kVertex,
    kFragment,
    kCompute,
    kNone,
};

/// "vertex", "fragment", "compute" or "none"; "<unknown>" for any other value.
std::string_view ToString(PipelineStage stage);

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_PIPELINE_STAGE_H_
