// The type queries of expressions, variables and type declarations over semantic information.

#include "kest/lang/wgsl/program/type_of.h"

#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::program {

// Answers each query by looking the AST node up in the semantic information: an expression leads
// to a semantic node that is either a value or a type name, a variable leads to its semantic
// variable, and a type declaration is mapped directly to its type.
const core::type::Type* TypeOf(const sem::Info& sem, const ast::Expression* expr) {
    const sem::Expression* expression = sem.Get<sem::Expression>(expr);
    if (auto* value = As<sem::ValueExpression>(expression)) {
        return value->Type();
    }
    if (auto* type = As<sem::TypeExpression>(expression)) {
        return type->Type();
    }
    // Reached both when no semantic node is recorded and when the node is of neither kind.
    return nullptr;
}

const core::type::Type* TypeOf(const sem::Info& sem, const ast::Variable* var) {
    const sem::Variable* variable = sem.Get<sem::Variable>(var);
    return variable != nullptr ? variable->Type() : nullptr;
}

const core::type::Type* TypeOf(const sem::Info& sem, const ast::TypeDecl* type_decl) {
    return sem.Get<core::type::Type>(type_decl);
}

}  // namespace kest::program
