// BuiltinValueOf: the builtin value that the `@builtin` attribute of a declaration names.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_VALUE_OF_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_VALUE_OF_H_

#include <optional>

#include "kest/lang/core/builtin_value.h"
#include "kest/utils/containers/vector.h"

namespace kest {
class Program;
}  // namespace kest
namespace kest::ast {
class Attribute;
}  // namespace kest::ast

namespace kest::ast::transform {

/// The value named by the first `@builtin` among `attributes`, which belong to `program`, as the
/// resolver read it; nothing when there is none.
std::optional<core::BuiltinValue> BuiltinValueOf(const Program& program,
                                                 VectorRef<const Attribute*> attributes);

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_BUILTIN_VALUE_OF_H_
