// WhileStatement: the syntax node of `while condition body`.

#ifndef SRC_KEST_LANG_WGSL_AST_WHILE_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_WHILE_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class BlockStatement;
class Expression;

/// `while condition body`.
class WhileStatement final : public Castable<WhileStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::WhileStatement);

    WhileStatement(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   const Expression* cond,
                   const BlockStatement* body,
                   VectorRef<const Attribute*> attrs);

    const WhileStatement* Clone(CloneContext& ctx) const;

    const Expression* const condition;
    const BlockStatement* const body;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = WhileStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = WhileStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_WHILE_STATEMENT_H_
