// CallExpression: the syntax node of a function or builtin call or a value constructor.

#ifndef SRC_KEST_LANG_WGSL_AST_CALL_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_CALL_EXPRESSION_H_

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class IdentifierExpression;

/// A call of a function or builtin, or a value constructor of a type.
class CallExpression final : public Castable<CallExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::CallExpression);

    CallExpression(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   const IdentifierExpression* target,
                   VectorRef<const Expression*> args);

    const CallExpression* Clone(CloneContext& ctx) const;

    /// What is called; for a value constructor the type, whose identifier may carry template
    /// arguments. In the 4 bytes after the header.
    const NodeChild<IdentifierExpression> target;
    const NodeList<Expression> args;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = CallExpression;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = CallExpression;
};

static_assert(sizeof(CallExpression) == sizeof(Node) + sizeof(NodeList<Expression>),
              "the target takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CALL_EXPRESSION_H_
