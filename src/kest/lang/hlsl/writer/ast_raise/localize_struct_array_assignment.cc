// LocalizeStructArrayAssignment: runtime-indexed writes into array members of structures.

#include "kest/lang/hlsl/writer/ast_raise/localize_struct_array_assignment.h"

namespace kest::hlsl::writer {

LocalizeStructArrayAssignment::LocalizeStructArrayAssignment() = default;
LocalizeStructArrayAssignment::~LocalizeStructArrayAssignment() = default;

ast::transform::Transform::ApplyResult LocalizeStructArrayAssignment::Apply(
    const Program&,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    return std::nullopt;
}

}  // namespace kest::hlsl::writer
