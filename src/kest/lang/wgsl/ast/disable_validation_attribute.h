// DisableValidationAttribute: exempts generated code from one validation check.

#ifndef SRC_KEST_LANG_WGSL_AST_DISABLE_VALIDATION_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_DISABLE_VALIDATION_ATTRIBUTE_H_

#include <cstdint>
#include <string>

#include "kest/lang/wgsl/ast/internal_attribute.h"

namespace kest::ast {

/// The validation checks that generated code can be exempted from.
enum class ValidationKind : uint32_t {
    /// Function declarations without a body.
    kFunctionHasNoBody,
    /// The uniqueness of resource binding points.
    kBindingPointCollision,
    /// Address spaces and access modes of variable declarations.
    kIgnoreAddressSpace,
    /// Entry-point parameters and their input and output attributes.
    kEntryPointParameter,
    /// The types of function parameters.
    kFunctionParameter,
    /// The stride attribute on array types.
    kIgnoreStride,
    /// Pointer arguments of function calls.
    kIgnoreInvalidPointerArgument,
    /// Aliasing of pointer arguments of function calls.
    kIgnorePointerAliasing,
    /// Structure members.
    kIgnoreStructMember,
};

/// Exempts the node that carries it from the one validation check that its kind names.
class DisableValidationAttribute final
    : public Castable<DisableValidationAttribute, InternalAttribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::DisableValidationAttribute);

    DisableValidationAttribute(NodeGeneration pid, NodeID nid, ValidationKind kind);

    /// The copy has the same kind, no source and no dependencies.
    const DisableValidationAttribute* Clone(CloneContext& ctx) const;

    /// "disable_validation__" and the kind's words; "<invalid>" for an unknown kind.
    std::string InternalName() const;

    const ValidationKind validation;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DISABLE_VALIDATION_ATTRIBUTE_H_
