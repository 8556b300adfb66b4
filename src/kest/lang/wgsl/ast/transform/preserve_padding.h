// PreservePadding: stores of padded types into storage buffers that leave the padding bytes
// untouched.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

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

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PRESERVE_PADDING_H_
