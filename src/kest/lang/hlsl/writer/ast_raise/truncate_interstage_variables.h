// TruncateInterstageVariables: vertex outputs cut down to what the next stage reads.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_TRUNCATE_INTERSTAGE_VARIABLES_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_TRUNCATE_INTERSTAGE_VARIABLES_H_

#include <bitset>

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::hlsl::writer {

/// Drops from the output structure of every vertex entry point the members whose location the
/// next stage does not read: the entry point returns a smaller structure, filled from its full
/// result by a generated function. Runs after CanonicalizeEntryPointIO.
class TruncateInterstageVariables final
    : public Castable<TruncateInterstageVariables, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::TruncateInterstageVariables);

    /// The input record; the transform needs one.
    class Config final : public Castable<Config, ast::transform::Data> {
      public:
        KEST_CLASS_RECORD(kest::hlsl::writer::TruncateInterstageVariables::Config);

        Config();
        Config(const Config&);
        Config& operator=(const Config&);
        ~Config() override;

        /// Bit n set: members at location n stay.
        std::bitset<16> used_interstage_locations;
    };

    TruncateInterstageVariables();
    ~TruncateInterstageVariables() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_TRUNCATE_INTERSTAGE_VARIABLES_H_
