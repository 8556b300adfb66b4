// SingleEntryPoint: reduces a program to one entry point and what it uses.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_SINGLE_ENTRY_POINT_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_SINGLE_ENTRY_POINT_H_

#include <string>

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Keeps the named entry point, the functions it calls, the module-scope variables and overrides
/// it uses, and what is kept regardless of use: constants, directives, constant assertions and
/// type declarations (except those of override-sized arrays that use an override the entry point
/// does not). The overrides that stay keep the ids they had. The entry point comes last. The
/// transform always produces a program.
class SingleEntryPoint final : public Castable<SingleEntryPoint, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::SingleEntryPoint);

    /// The input record: which entry point to keep.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::SingleEntryPoint::Config);

        explicit Config(std::string entry_point_name = "");
        Config(const Config&);
        ~Config() override;
        Config& operator=(const Config&);

        /// The name of the entry point to keep, compared byte for byte.
        std::string entry_point;
    };

    SingleEntryPoint();
    ~SingleEntryPoint() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_SINGLE_ENTRY_POINT_H_
