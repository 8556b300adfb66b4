// PreservePadding: stores of padded types into storage buffers that leave the padding bytes
// untouched.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::type {
class Struct;
class Type;
}  // namespace kest::core::type
namespace kest::sem {
class GlobalVariable;
}  // namespace kest::sem
namespace kest::ast {
class AssignmentStatement;
class Expression;
class Function;
class IndexAccessorExpression;
}  // namespace kest::ast

namespace kest::ast::transform {

/// Rewrites every assignment of a whole value into storage memory whose type holds padding
/// bytes as a call of a generated helper, "assign_and_preserve_padding", that writes the members,
/// elements and columns one by one (through further helpers for nested padded types), so that
/// the padding bytes of the buffer keep their contents. The helpers take a pointer into storage,
/// so the result enables "brisalin_experimental_full_ptr_parameters".
class PreservePadding final : public Castable<PreservePadding, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::PreservePadding);

    PreservePadding();
    ~PreservePadding() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether a value of `type` leaves bytes between or after its parts: the padding test.
    static bool HasPadding(const core::type::Type* type);

    /// The names of a helper's parameters: the pointer to the destination and the value stored.
    /// A declaration of either name is shadowed inside the helper.
    static constexpr std::string_view kDestParameter = "dest";
    static constexpr std::string_view kValueParameter = "value";

    /// The assignments that Apply rewrites, in a program where it rewrites some and each of them
    /// stores one structure, whose members have no padding themselves, into an element of one
    /// runtime-sized array in storage memory named directly, at a u32 index that is not a
    /// constant, both sides free of side effects and the value neither a call nor an integer
    /// division: the helpers' one shape that DirectVariableAccess turns into an array of indices.
    struct BufferElements {
        BufferElements();
        BufferElements(BufferElements&&);
        BufferElements& operator=(BufferElements&&);
        ~BufferElements();

        /// The array's variable.
        const sem::GlobalVariable* buffer = nullptr;
        /// The structure stored.
        const core::type::Struct* element = nullptr;
        /// The assignments, in the order they were made.
        Vector<const AssignmentStatement*, 8> assignments;
        /// The function that holds the first of them in declaration order: Apply's helper comes
        /// just before it.
        const Function* first_function = nullptr;
    };
    /// `rewrites` is cleared only when Apply would leave the program as it is.
    static std::optional<BufferElements> OnlyBufferElements(const Program& program, bool& rewrites);

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits of Apply and then
    /// those of DirectVariableAccess on Apply's helper and its calls, for the `elements` of
    /// `program` (OnlyBufferElements): the helper is written as the variant that takes the
    /// element's index in an array, and each assignment as its call. `index_copy` gives the
    /// copy of an assigned element's index as the copy of its access holds it. Where the steps
    /// between leave the helper and its calls alone and DirectVariableAccess has nothing else to
    /// do, the copy holds what their rounds make, with the same names.
    static std::unique_ptr<SharedEdits> EditCopyForDirectAccess(
        const Program& program,
        BufferElements elements,
        program::CloneContext& ctx,
        std::function<const Expression*(const IndexAccessorExpression*)> index_copy);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_
