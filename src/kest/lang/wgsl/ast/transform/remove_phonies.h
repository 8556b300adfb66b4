// RemovePhonies: rewrites phony assignments into code without them, keeping their side effects.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_PHONIES_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_PHONIES_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Rewrites every `_ = value;`: only the calls with side effects in `value` are kept, left to
/// right. Without any the statement goes; with one it becomes that call (or a `let` of it when
/// its result must be used); with several, a call of a generated "phony_sink" that takes them
/// as arguments and does nothing. Call statements whose value was computed when the shader was
/// created, and that have no side effects, go too.
class RemovePhonies final : public Castable<RemovePhonies, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::RemovePhonies);

    RemovePhonies();
    ~RemovePhonies() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_REMOVE_PHONIES_H_
