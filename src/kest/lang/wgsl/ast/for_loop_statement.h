// ForLoopStatement: the syntax node of `for (initializer; condition; continuing) body`.

#ifndef SRC_KEST_LANG_WGSL_AST_FOR_LOOP_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_FOR_LOOP_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class BlockStatement;
class Expression;

/// `for (initializer; condition; continuing) body`.
class ForLoopStatement final : public Castable<ForLoopStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::ForLoopStatement);

    ForLoopStatement(NodeArena& arena,
                     NodeGeneration pid,
                     NodeID nid,
                     PackedRange range,
                     const Statement* initializer,
                     const Expression* condition,
                     const Statement* continuing,
                     const BlockStatement* body,
                     VectorRef<const Attribute*> attrs);

    const ForLoopStatement* Clone(CloneContext& ctx) const;

    /// Null when not written.
    const Statement* const initializer;
    /// Null when not written.
    const Expression* const condition;
    /// The update statement; null when not written.
    const Statement* const continuing;
    const BlockStatement* const body;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = ForLoopStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = ForLoopStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_FOR_LOOP_STATEMENT_H_
