// StageAttribute: the syntax node of `@vertex`, `@fragment` and `@compute`.

#ifndef SRC_KEST_LANG_WGSL_AST_STAGE_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_STAGE_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"

namespace kest::ast {

/// `@vertex`, `@fragment` or `@compute`: the attribute that makes a function an entry point.
class StageAttribute final : public Castable<StageAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::StageAttribute);

    StageAttribute(NodeGeneration pid, NodeID nid, PackedRange range, PipelineStage stage);

    const StageAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    const PipelineStage stage;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STAGE_ATTRIBUTE_H_
