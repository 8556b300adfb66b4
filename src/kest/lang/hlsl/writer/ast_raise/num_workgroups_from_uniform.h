// NumWorkgroupsFromUniform: the num_workgroups builtin read from a uniform buffer.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_NUM_WORKGROUPS_FROM_UNIFORM_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_NUM_WORKGROUPS_FROM_UNIFORM_H_

#include <optional>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::hlsl::writer {

/// Removes the num_workgroups builtin from the input structures of compute entry points and
/// reads the counts from a uniform buffer of one vec3<u32> member, "num_workgroups", which the
/// caller fills. Runs after CanonicalizeEntryPointIO.
class NumWorkgroupsFromUniform final
    : public Castable<NumWorkgroupsFromUniform, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::NumWorkgroupsFromUniform);

    /// The input record; the transform needs one.
    class Config final : public Castable<Config, ast::transform::Data> {
      public:
        KEST_CLASS_RECORD(kest::hlsl::writer::NumWorkgroupsFromUniform::Config);

        explicit Config(std::optional<BindingPoint> binding_point);
        Config(const Config&);
        ~Config() override;

        /// Where the uniform buffer is bound; without one, at binding 0 of the group after the
        /// largest group the program uses.
        std::optional<BindingPoint> binding_point;
    };

    NumWorkgroupsFromUniform();
    ~NumWorkgroupsFromUniform() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_NUM_WORKGROUPS_FROM_UNIFORM_H_
