// The text of each pipeline stage.

#include "kest/lang/wgsl/ast/pipeline_stage.h"

namespace kest::ast {

// Maps a stage to its fixed text; the literals have static storage, so the returned view stays
// valid.
std::string_view ToString(PipelineStage stage) {
    switch (stage) {
        case PipelineStage::kVertex:
            return "vertex";
        case PipelineStage::kFragment:
            return "fragment";
        case PipelineStage::kCompute:
            return "compute";
        case PipelineStage::kNone:
            return "none";
    }
    // Reached just for a value cast from outside the enumerators.
    return "<unknown>";
}

}  // namespace kest::ast
