// ast::Expression: the base of every expression node.

#ifndef SRC_KEST_LANG_WGSL_AST_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_EXPRESSION_H_

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

/// The base of every expression.
class Expression : public Castable<Expression, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Expression);

    /// Clones through the node's class operations (see Node::Clone).
    const Expression* Clone(CloneContext& ctx) const {
        return static_cast<const Expression*>(Node::Clone(ctx));
    }

  protected:
    Expression(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}
    /// For classes whose constructors take the generation itself (see Node).
    Expression(GenerationID pid, NodeID nid, const Source& src);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_EXPRESSION_H_
