// TypeExpression's constructor and destructor.

#include "kest/lang/wgsl/sem/type_expression.h"

namespace kest::sem {

// Hands the syntax node and its statement to the base and keeps the named type, fixed from then
// on.
TypeExpression::TypeExpression(const ast::Expression* declaration,
                               const Statement* statement,
                               const core::type::Type* type)
    : Base(declaration, statement), type_(type) {}

}  // namespace kest::sem
