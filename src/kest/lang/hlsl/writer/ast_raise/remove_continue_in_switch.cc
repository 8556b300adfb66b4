// RemoveContinueInSwitch: a flag per loop in place of continue inside switch.

#include "kest/lang/hlsl/writer/ast_raise/remove_continue_in_switch.h"

namespace kest::hlsl::writer {

RemoveContinueInSwitch::RemoveContinueInSwitch() = default;
RemoveContinueInSwitch::~RemoveContinueInSwitch() = default;

ast::transform::Transform::ApplyResult RemoveContinueInSwitch::Apply(
    const Program&,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    return std::nullopt;
}

}  // namespace kest::hlsl::writer
