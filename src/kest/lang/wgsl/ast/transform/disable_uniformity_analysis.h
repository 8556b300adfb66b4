// DisableUniformityAnalysis: opts the program out of the uniformity analysis.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Enables "brisalin_disable_uniformity_analysis" at the front of the module, so that resolving
/// this program, and every program made from it, skips the uniformity analysis.
class DisableUniformityAnalysis final : public Castable<DisableUniformityAnalysis, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::DisableUniformityAnalysis);

    DisableUniformityAnalysis();
    ~DisableUniformityAnalysis() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// The extension, unless `program` already enables it.
    std::optional<wgsl::Extension> LeadingEnable(const Program& program,
                                                 const DataMap& inputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_
