// FunctionExpression: an identifier expression naming a user function.

#ifndef SRC_KEST_LANG_WGSL_SEM_FUNCTION_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_FUNCTION_EXPRESSION_H_

#include "kest/lang/wgsl/sem/expression.h"

namespace kest::ast {
class IdentifierExpression;
}  // namespace kest::ast

namespace kest::sem {

class Function;

/// An identifier expression that names a user function, such as the target of a call.
class FunctionExpression final : public Castable<FunctionExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::sem::FunctionExpression);

    FunctionExpression(const ast::IdentifierExpression* declaration,
                       const Statement* statement,
                       const sem::Function* function);

    /// The function named.
    const sem::Function* Function() const { return function_; }

  private:
    const sem::Function* const function_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_FUNCTION_EXPRESSION_H_
