// SubstituteOverride: turns every override declaration into a constant of the pipeline's value.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_SUBSTITUTE_OVERRIDE_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_SUBSTITUTE_OVERRIDE_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::ast::transform {

/// Replaces each module-scope `override` by a `const` of the value the pipeline gives for its id,
/// or of its own initializer when the pipeline gives none, so that everything that depended on
/// overrides (array counts, workgroup sizes, initializers) becomes a constant expression.
///
/// A value comes from the application as a double: one that is not finite, or that lies outside
/// the range of the override's type once truncated (integers) or rounded (floats), is an error
/// of the result, as is an override that gets no value at all.
class SubstituteOverride final : public Castable<SubstituteOverride, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::SubstituteOverride);

    /// The input record: the pipeline's values, by override id.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::SubstituteOverride::Config);

        Config();
        Config(const Config&);
        ~Config() override;
        Config& operator=(const Config&);

        /// The value of each override that the pipeline sets. Ids that no override has are
        /// ignored.
        Hashmap<uint16_t, double, 8> override_values;
    };

    SubstituteOverride();
    ~SubstituteOverride() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_SUBSTITUTE_OVERRIDE_H_
