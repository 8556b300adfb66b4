// sem::Expression: what an expression means, valued or naming a type, function or enumerant.

#ifndef SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_

#include "kest/lang/wgsl/sem/node.h"

namespace kest::ast {
class Expression;
}  // namespace kest::ast

namespace kest::sem {

class Statement;

/// What an expression of the syntax tree means. Expressions that name a type, a function or an
/// enumerant have no value and stop here; the others are value expressions.
class Expression : public Castable<Expression, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Expression);

    /// `statement` is the statement holding the expression, or null outside statements.
    Expression(const ast::Expression* declaration, const Statement* statement)
        : declaration_(declaration), statement_(statement) {}
    ~Expression() override;

    const ast::Expression* Declaration() const { return declaration_; }

    /// The statement that holds the expression; null at module scope.
    const Statement* Stmt() const { return statement_; }

  private:
    const ast::Expression* const declaration_;
    const Statement* const statement_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_EXPRESSION_H_
