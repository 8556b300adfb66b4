// BuiltinEnumExpressionBase's constructor and destructor.

#include "kest/lang/wgsl/sem/builtin_enum_expression.h"

namespace kest::sem {

// Passes the syntax node and the enclosing statement up to Expression; the derived template holds
// the enumerant itself.
BuiltinEnumExpressionBase::BuiltinEnumExpressionBase(const ast::Expression* declaration,
                                                     const Statement* statement)
    : Base(declaration, statement) {}

}  // namespace kest::sem
