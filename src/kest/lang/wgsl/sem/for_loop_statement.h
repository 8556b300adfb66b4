// sem::ForLoopStatement: a `for` loop and its condition.

#ifndef SRC_KEST_LANG_WGSL_SEM_FOR_LOOP_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_FOR_LOOP_STATEMENT_H_

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::ast {
class ForLoopStatement;
}  // namespace kest::ast

namespace kest::sem {

class ValueExpression;

/// A `for` loop.
class ForLoopStatement final : public Castable<ForLoopStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::ForLoopStatement);

    ForLoopStatement(const ast::ForLoopStatement* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function);

    const ast::ForLoopStatement* Declaration() const;

    /// The condition; null for a `for` without one, and until the resolver has resolved it.
    const ValueExpression* Condition() const { return condition_; }
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_FOR_LOOP_STATEMENT_H_
