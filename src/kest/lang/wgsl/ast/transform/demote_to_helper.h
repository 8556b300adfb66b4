// DemoteToHelper: a discarding fragment invocation keeps running as a helper invocation whose
// writes have no effect.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_DEMOTE_TO_HELPER_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_DEMOTE_TO_HELPER_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Every `discard` only sets a module-scope flag, "kest_discarded". In the functions of every
/// entry point that can discard, the writes that others can see (assignments to storage memory,
/// `textureStore` and the atomic builtins other than `atomicLoad`) happen only while the flag is
/// clear, and the entry point issues the real `discard` before each of its returns and at the
/// end of its body when the flag is set.
class DemoteToHelper final : public Castable<DemoteToHelper, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::DemoteToHelper);

    DemoteToHelper();
    ~DemoteToHelper() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether Apply would change `program`: whether some entry point can discard.
    static bool Changes(const Program& program);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_DEMOTE_TO_HELPER_H_
