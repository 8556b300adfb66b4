// LiteralExpression: the base of the bool, integer and float literals.

#ifndef SRC_KEST_LANG_WGSL_AST_LITERAL_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_LITERAL_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"

namespace kest::ast {

/// The base of the bool, integer and float literals.
class LiteralExpression : public Castable<LiteralExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::LiteralExpression);

    /// Clones through the node's class operations (see Node::Clone).
    const LiteralExpression* Clone(CloneContext& ctx) const {
        return static_cast<const LiteralExpression*>(Node::Clone(ctx));
    }

  protected:
    LiteralExpression(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_LITERAL_EXPRESSION_H_
