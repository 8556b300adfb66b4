// PhonyExpression: the `_` on the left of a phony assignment.

#ifndef SRC_KEST_LANG_WGSL_AST_PHONY_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_PHONY_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

/// The `_` on the left of a phony assignment.
class PhonyExpression final : public Castable<PhonyExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::PhonyExpression);

    PhonyExpression(NodeGeneration pid, NodeID nid, PackedRange range);

    const PhonyExpression* Clone(CloneContext& ctx) const;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = PhonyExpression;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_PHONY_EXPRESSION_H_
