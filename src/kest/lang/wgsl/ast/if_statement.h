// IfStatement: the syntax node of `if condition body else ...`.

#ifndef SRC_KEST_LANG_WGSL_AST_IF_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_IF_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class BlockStatement;
class Expression;

/// `if condition body else ...`; an `else if` is an IfStatement as the else branch.
class IfStatement final : public Castable<IfStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::IfStatement);

    IfStatement(NodeArena& arena,
                NodeGeneration pid,
                NodeID nid,
                PackedRange range,
                const Expression* condition,
                const BlockStatement* body,
                const Statement* else_statement,
                VectorRef<const Attribute*> attrs);

    /// Copies a whole `else if` chain in a loop: chains are as long as the source makes them.
    const IfStatement* Clone(CloneContext& ctx) const;

    /// In the 4 bytes after the header.
    const NodeChild<Expression> condition;
    const BlockStatement* const body;
    /// Null, an IfStatement or a BlockStatement.
    const Statement* const else_statement;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = IfStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = IfStatement;
};

static_assert(sizeof(IfStatement) == sizeof(Node) + 24,
              "the condition takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IF_STATEMENT_H_
