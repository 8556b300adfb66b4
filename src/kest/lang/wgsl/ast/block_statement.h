// BlockStatement: the syntax node of `{ statements }` with its attributes.

#ifndef SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;

/// `{ statements }`.
class BlockStatement final : public Castable<BlockStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::BlockStatement);

    BlockStatement(NodeArena& arena,
                   NodeGeneration pid,
                   NodeID nid,
                   PackedRange range,
                   VectorRef<const Statement*> stmts,
                   VectorRef<const Attribute*> attrs);

    const BlockStatement* Clone(CloneContext& ctx) const;

    const NodeList<Statement> statements;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = BlockStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = BlockStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_
