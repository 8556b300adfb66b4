// sem::BlockStatement and its function-body and loop-body forms.

#ifndef SRC_KEST_LANG_WGSL_SEM_BLOCK_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_BLOCK_STATEMENT_H_

#include <cstddef>

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::ast {
class BlockStatement;
class ContinueStatement;
}  // namespace kest::ast

namespace kest::sem {

/// A braced list of statements.
class BlockStatement : public Castable<BlockStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::BlockStatement);

    BlockStatement(const ast::BlockStatement* declaration,
                   const CompoundStatement* parent,
                   const sem::Function* function);

    /// The block's syntax node; null when the declaration is not exactly a block statement.
    const ast::BlockStatement* Declaration() const;
};

/// The body of a function.
class FunctionBlockStatement final : public Castable<FunctionBlockStatement, BlockStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::FunctionBlockStatement);

    /// The body of `function`'s declaration, with no parent.
    explicit FunctionBlockStatement(const sem::Function* function);
};

/// The body of a `loop`, `for` or `while`.
class LoopBlockStatement final : public Castable<LoopBlockStatement, BlockStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::LoopBlockStatement);

    LoopBlockStatement(const ast::BlockStatement* declaration,
                       const CompoundStatement* parent,
                       const sem::Function* function);

    /// The first `continue` met in the body, or null.
    const ast::ContinueStatement* FirstContinue() const { return first_continue_; }

    /// The number of local declarations of the body when the first `continue` was met.
    size_t NumDeclsAtFirstContinue() const { return num_decls_at_first_continue_; }

    void SetFirstContinue(const ast::ContinueStatement* first_continue, size_t num_decls) {
        first_continue_ = first_continue;
        num_decls_at_first_continue_ = num_decls;
    }

  private:
    const ast::ContinueStatement* first_continue_ = nullptr;
    size_t num_decls_at_first_continue_ = 0;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BLOCK_STATEMENT_H_
