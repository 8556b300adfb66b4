// AccessorExpression: the base of index and member accessors of an object.

#ifndef SRC_KEST_LANG_WGSL_AST_ACCESSOR_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_ACCESSOR_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

/// The base of index and member accessors: both access a part of `object`.
class AccessorExpression : public Castable<AccessorExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::AccessorExpression);

    /// Clones through the node's class operations (see Node::Clone).
    const AccessorExpression* Clone(CloneContext& ctx) const {
        return static_cast<const AccessorExpression*>(Node::Clone(ctx));
    }

    /// The value accessed, in the 4 bytes after the header.
    const NodeChild<Expression> object;

  protected:
    AccessorExpression(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* object);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ACCESSOR_EXPRESSION_H_
