// ast::Type: a type as the syntax tree writes it, the expression that names it.

#ifndef SRC_KEST_LANG_WGSL_AST_TYPE_H_
#define SRC_KEST_LANG_WGSL_AST_TYPE_H_

#include "kest/utils/symbol/generation_id.h"

namespace kest::ast {

class IdentifierExpression;

/// A type as the syntax tree writes it: the identifier expression that names it ("f32", or
/// "vec3" templated on its element type). A null expression means that no type was written.
struct Type {
    const IdentifierExpression* expr = nullptr;

    explicit operator bool() const { return expr != nullptr; }
    const IdentifierExpression* operator->() const { return expr; }

    bool operator==(const Type&) const = default;
};

/// The generation of the type's expression; invalid for the null type.
GenerationID GenerationIDOf(const Type& type);

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_TYPE_H_
