// ExpandCompoundAssignment: turns compound assignments, increments and decrements into plain
// assignments.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Rewrites `a op= b` as `a = a op b`, and `a++` and `a--` as `a = a + 1` and `a = a - 1`. The
/// target is then written twice; where evaluating it twice could repeat side effects or give
/// another place, a pointer to it (and, for a dynamically indexed vector component, the index)
/// is first saved in `let`s just before the statement, and both copies are made from those.
class ExpandCompoundAssignment final : public Castable<ExpandCompoundAssignment, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::ExpandCompoundAssignment);

    ExpandCompoundAssignment();
    ~ExpandCompoundAssignment() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_EXPAND_COMPOUND_ASSIGNMENT_H_
