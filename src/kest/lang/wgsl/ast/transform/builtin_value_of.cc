// BuiltinValueOf: read from the semantic node of the attribute's value expression.

#include "kest/lang/wgsl/ast/transform/builtin_value_of.h"

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"

namespace kest::ast::transform {

// Walks the attributes in order and returns the resolved enum value that the semantic information
// of `program` holds for a `@builtin` expression, passing over a builtin without such a node and
// giving nothing when the list ends, so it needs a program that has been resolved.
std::optional<core::BuiltinValue> BuiltinValueOf(const Program& program,
                                                 VectorRef<const Attribute*> attributes) {
    for (const Attribute* attribute : attributes) {
        if (auto* builtin = attribute->As<BuiltinAttribute>()) {
            auto* value =
                program.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
            if (value != nullptr) {
                return value->Value();
            }
        }
    }
    return std::nullopt;
}

}  // namespace kest::ast::transform
