// sem::WhileStatement: a `while` loop and its condition.

#ifndef SRC_KEST_LANG_WGSL_SEM_WHILE_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_WHILE_STATEMENT_H_

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::ast {
class WhileStatement;
}  // namespace kest::ast

namespace kest::sem {

class ValueExpression;

/// A `while` loop.
class WhileStatement final : public Castable<WhileStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::WhileStatement);

    WhileStatement(const ast::WhileStatement* declaration,
                   const CompoundStatement* parent,
                   const sem::Function* function);

    const ast::WhileStatement* Declaration() const;

    /// The condition; null until the resolver has resolved it.
    const ValueExpression* Condition() const { return condition_; }
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_WHILE_STATEMENT_H_
