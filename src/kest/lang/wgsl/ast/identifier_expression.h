// IdentifierExpression: an expression that refers to a name.

#ifndef SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Identifier;

/// An expression that refers to a name: a variable, a function, a type or an enumerant.
class IdentifierExpression final : public Castable<IdentifierExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::IdentifierExpression);

    IdentifierExpression(NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         const Identifier* identifier);

    const IdentifierExpression* Clone(CloneContext& ctx) const;

    /// A plain or templated identifier, in the 4 bytes after the header: a small shader's syntax
    /// tree is a quarter identifier expressions.
    const NodeChild<Identifier> identifier;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = IdentifierExpression;
};

static_assert(sizeof(IdentifierExpression) == sizeof(Node),
              "the identifier takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
