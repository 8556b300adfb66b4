// FunctionExpression's constructor and destructor.

#include "kest/lang/wgsl/sem/function_expression.h"

#include "kest/lang/wgsl/ast/identifier_expression.h"

namespace kest::sem {

// Hands the syntax node and the statement to the expression base and fixes the named function,
// whose pointer member is const and cannot change later.
FunctionExpression::FunctionExpression(const ast::IdentifierExpression* declaration,
                                       const Statement* statement,
                                       const sem::Function* function)
    : Base(declaration, statement), function_(function) {}

}  // namespace kest::sem
