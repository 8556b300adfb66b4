// sem::LoopStatement and LoopContinuingBlockStatement: a `loop` and its continuing block.

#ifndef SRC_KEST_LANG_WGSL_SEM_LOOP_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_LOOP_STATEMENT_H_

#include "kest/lang/wgsl/sem/block_statement.h"

namespace kest::ast {
class LoopStatement;
}  // namespace kest::ast

namespace kest::sem {

/// A `loop` statement.
class LoopStatement final : public Castable<LoopStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::LoopStatement);

    LoopStatement(const ast::LoopStatement* declaration,
                  const CompoundStatement* parent,
                  const sem::Function* function);
};

/// The `continuing` block of a `loop`.
class LoopContinuingBlockStatement final
    : public Castable<LoopContinuingBlockStatement, BlockStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::LoopContinuingBlockStatement);

    LoopContinuingBlockStatement(const ast::BlockStatement* declaration,
                                 const CompoundStatement* parent,
                                 const sem::Function* function);
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_LOOP_STATEMENT_H_
