// sem::IfStatement: an `if` statement with its else chain.

#ifndef SRC_KEST_LANG_WGSL_SEM_IF_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_IF_STATEMENT_H_

#include "kest/lang/wgsl/sem/compound_statement.h"

namespace kest::ast {
class IfStatement;
}  // namespace kest::ast

namespace kest::sem {

class ValueExpression;

/// An `if` statement, with its `else` chain.
class IfStatement final : public Castable<IfStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::IfStatement);

    IfStatement(const ast::IfStatement* declaration,
                const CompoundStatement* parent,
                const sem::Function* function);

    const ast::IfStatement* Declaration() const;

    /// The condition; null until the resolver has resolved it.
    const ValueExpression* Condition() const { return condition_; }
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_IF_STATEMENT_H_
