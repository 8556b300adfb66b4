// AppendVector: the vector constructor that appends a scalar to a vector, for transforms.

#ifndef SRC_KEST_LANG_WGSL_HELPERS_APPEND_VECTOR_H_
#define SRC_KEST_LANG_WGSL_HELPERS_APPEND_VECTOR_H_

namespace kest {
class ProgramBuilder;
}  // namespace kest
namespace kest::ast {
class Expression;
}  // namespace kest::ast
namespace kest::sem {
class Call;
}  // namespace kest::sem

namespace kest::wgsl {

/// Builds in `b` the vector constructor that appends `scalar` to `vector` (or makes a
/// two-element vector of two scalars), with the semantic nodes of everything it makes, and
/// returns the constructor call's semantic node. Both expressions must have semantic value
/// expressions in `b`; their element types must be i32, u32, f32 or bool. A constructor vector
/// contributes its components rather than itself, and a scalar of another type than the
/// vector's elements is converted first.
const sem::Call* AppendVector(ProgramBuilder* b,
                              const ast::Expression* vector,
                              const ast::Expression* scalar);

}  // namespace kest::wgsl

#endif  // SRC_KEST_LANG_WGSL_HELPERS_APPEND_VECTOR_H_
