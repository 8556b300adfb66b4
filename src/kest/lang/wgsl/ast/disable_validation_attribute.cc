// DisableValidationAttribute: the internal name of each validation kind, and its clone.

#include "kest/lang/wgsl/ast/disable_validation_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"

namespace kest::ast {

DisableValidationAttribute::DisableValidationAttribute(NodeGeneration pid,
                                                       NodeID nid,
                                                       ValidationKind kind)
    : Base(pid, nid, VectorRef<const IdentifierExpression*>{}), validation(kind) {}

const DisableValidationAttribute* DisableValidationAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->create<DisableValidationAttribute>(validation);
}

std::string DisableValidationAttribute::InternalName() const {
    switch (validation) {
        case ValidationKind::kFunctionHasNoBody:
            return "disable_validation__function_has_no_body";
        case ValidationKind::kBindingPointCollision:
            return "disable_validation__binding_point_collision";
        case ValidationKind::kIgnoreAddressSpace:
            return "disable_validation__ignore_address_space";
        case ValidationKind::kEntryPointParameter:
            return "disable_validation__entry_point_parameter";
        case ValidationKind::kFunctionParameter:
            return "disable_validation__function_parameter";
        case ValidationKind::kIgnoreStride:
            return "disable_validation__ignore_stride";
        case ValidationKind::kIgnoreInvalidPointerArgument:
            return "disable_validation__ignore_invalid_pointer_argument";
        case ValidationKind::kIgnorePointerAliasing:
            return "disable_validation__ignore_pointer_aliasing";
        case ValidationKind::kIgnoreStructMember:
            return "disable_validation__ignore_struct_member";
    }
    return "<invalid>";
}

}  // namespace kest::ast
