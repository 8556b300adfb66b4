// BlockStatement: the syntax node of `{ statements }` with its attributes.

#ifndef SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_

#include "kest/lang/wgsl/ast/statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;

/// `{ statements }`.
class BlockStatement final : public Castable<BlockStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::BlockStatement);

    BlockStatement(GenerationID pid,
                   NodeID nid,
                   const Source& src,
                   VectorRef<const Statement*> stmts,
                   VectorRef<const Attribute*> attrs);
    ~BlockStatement() override;

    const BlockStatement* Clone(CloneContext& ctx) const override;

    const Vector<const Statement*, 1> statements;
    const Vector<const Attribute*, 0> attributes;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BLOCK_STATEMENT_H_
