// The generation of an ast::Type, that of its expression.

#include "kest/lang/wgsl/ast/type.h"

#include "kest/lang/wgsl/ast/identifier_expression.h"

namespace kest::ast {

GenerationID GenerationIDOf(const Type& type) {
    return GenerationIDOf(static_cast<const Node*>(type.expr));
}

}  // namespace kest::ast
