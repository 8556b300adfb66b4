// LoopStatement: the syntax node of `loop { body continuing { ... } }`.

#ifndef SRC_KEST_LANG_WGSL_AST_LOOP_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_LOOP_STATEMENT_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class BlockStatement;

/// `loop { body continuing { ... } }`.
class LoopStatement final : public Castable<LoopStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::LoopStatement);

    LoopStatement(NodeArena& arena,
                  NodeGeneration pid,
                  NodeID nid,
                  PackedRange range,
                  const BlockStatement* body,
                  const BlockStatement* continuing,
                  VectorRef<const Attribute*> attrs);

    const LoopStatement* Clone(CloneContext& ctx) const;

    const BlockStatement* const body;
    /// Null when the loop has no continuing block.
    const BlockStatement* const continuing;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = LoopStatement;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = LoopStatement;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_LOOP_STATEMENT_H_
