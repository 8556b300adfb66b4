// StructMemberAccess: construction at its object's stage.

#include "kest/lang/wgsl/sem/struct_member_access.h"

namespace kest::sem {

// Builds a member access whose evaluation stage follows its object: a constant-stage object gives
// a constant-stage access. A null object falls back to the runtime stage instead of being read.
// Everything but the member goes to the base, and the member is kept here.
StructMemberAccess::StructMemberAccess(const ast::MemberAccessorExpression* declaration,
                                       const core::type::Type* type,
                                       const Statement* statement,
                                       const core::constant::Value* constant,
                                       const ValueExpression* object,
                                       const core::type::StructMember* member,
                                       bool has_side_effects,
                                       const Variable* root_identifier)
    : Base(declaration,
           type,
           object ? object->Stage() : core::EvaluationStage::kRuntime,
           statement,
           constant,
           object,
           has_side_effects,
           root_identifier),
      member_(member) {}

}  // namespace kest::sem
