// UnaryOpExpression: the syntax node of `op expr`.

#ifndef SRC_KEST_LANG_WGSL_AST_UNARY_OP_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_UNARY_OP_EXPRESSION_H_

#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

/// `op expr`, the operator written before its operand.
class UnaryOpExpression final : public Castable<UnaryOpExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::UnaryOpExpression);

    UnaryOpExpression(NodeGeneration pid,
                      NodeID nid,
                      PackedRange range,
                      core::UnaryOp op,
                      const Expression* expr);

    const UnaryOpExpression* Clone(CloneContext& ctx) const;

    /// The rest of Clone once `expr_copy` is made; the clone context calls it when it copies a
    /// chain of operators and accessors without recursion.
    const UnaryOpExpression* CloneWithFirstChild(CloneContext& ctx,
                                                 const Expression* expr_copy) const;

    const core::UnaryOp op;
    /// The operand.
    const Expression* const expr;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = UnaryOpExpression;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_UNARY_OP_EXPRESSION_H_
