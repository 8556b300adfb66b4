// DirectVariableAccess: replaces pointer parameters by direct accesses to the variables the
// callers point at.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Rewrites user functions with pointer parameters so that pointers into the storage, uniform and
/// workgroup address spaces (and, when configured, into the private and function address spaces)
/// no longer cross function boundaries. Every such function is emitted once per distinct shape of
/// the accesses its callers pass, a variant named after those shapes: inside it, accesses through
/// a replaced parameter name the module-scope variable directly, or go through a pointer to the
/// whole private or function variable, and the run-time indices of the callers' accesses arrive
/// as one array<u32, N> parameter. Runs only on modules that enable
/// "brisalin_experimental_full_ptr_parameters"; skips the others.
class DirectVariableAccess final : public Castable<DirectVariableAccess, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::DirectVariableAccess);

    /// Which pointer arguments beyond storage, uniform and workgroup ones are transformed.
    struct PointerOptions {
        /// Pointer arguments rooted in the private address space.
        bool private_pointer_parameters = false;
        /// Pointer arguments rooted in the function address space.
        bool function_pointer_parameters = false;
    };

    /// The optional input record; without one, both options are off.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::DirectVariableAccess::Config);

        explicit Config(const PointerOptions& pointer_options);
        ~Config() override;

        PointerOptions options;
    };

    DirectVariableAccess();
    ~DirectVariableAccess() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_
