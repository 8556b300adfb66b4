// sem::BreakIfStatement: the `break if` that ends a continuing block.

#ifndef SRC_KEST_LANG_WGSL_SEM_BREAK_IF_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_BREAK_IF_STATEMENT_H_

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::ast {
class BreakIfStatement;
}  // namespace kest::ast

namespace kest::sem {

class ValueExpression;

/// The `break if` that ends a `continuing` block.
class BreakIfStatement final : public Castable<BreakIfStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::BreakIfStatement);

    BreakIfStatement(const ast::BreakIfStatement* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function);

    const ast::BreakIfStatement* Declaration() const;

    /// The condition; null until the resolver has resolved it.
    const ValueExpression* Condition() const { return condition_; }
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BREAK_IF_STATEMENT_H_
