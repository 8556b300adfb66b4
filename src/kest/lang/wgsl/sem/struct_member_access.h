// StructMemberAccess: `object.member` on a structure.

#ifndef SRC_KEST_LANG_WGSL_SEM_STRUCT_MEMBER_ACCESS_H_
#define SRC_KEST_LANG_WGSL_SEM_STRUCT_MEMBER_ACCESS_H_

#include "kest/lang/wgsl/sem/member_accessor_expression.h"

namespace kest::core::type {
// Describes an access to one structure member as a member accessor expression that also knows
// which member it picks. The base class carries the object, type, stage and constant value, while
// this class adds the member pointer, fixed at construction.
class StructMember;
}  // namespace kest::core::type

namespace kest::sem {

/// `object.member` on a structure.
class StructMemberAccess final : public Castable<StructMemberAccess, MemberAccessorExpression> {
  public:
    KEST_CLASS_RECORD(kest::sem::StructMemberAccess);

    /// The access is evaluated at the object's stage.
    StructMemberAccess(const ast::MemberAccessorExpression* declaration,
                       const core::type::Type* type,
                       const Statement* statement,
                       const core::constant::Value* constant,
                       const ValueExpression* object,
                       const core::type::StructMember* member,
                       bool has_side_effects,
                       const Variable* root_identifier = nullptr);

    // The member is a core type, so callers that need its syntax node must first cast it to the
    // sem class.
    const core::type::StructMember* Member() const { return member_; }

  private:
    const core::type::StructMember* const member_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_STRUCT_MEMBER_ACCESS_H_
