// sem::Struct and sem::StructMember: declared structures and members with their declarations.

#ifndef SRC_KEST_LANG_WGSL_SEM_STRUCT_H_
#define SRC_KEST_LANG_WGSL_SEM_STRUCT_H_

#include <cstdint>

#include "kest/lang/core/type/struct.h"

namespace kest::ast {
class Struct;
class StructMember;
}  // namespace kest::ast

namespace kest::sem {

class StructMember;

/// The structure type that a structure declaration declares. It lives in the type manager, like
/// every type.
class Struct final : public Castable<Struct, core::type::Struct> {
  public:
    KEST_CLASS_RECORD(kest::sem::Struct);

    Struct(const ast::Struct* declaration,
           Symbol name,
           VectorRef<const core::type::StructMember*> members,
           uint32_t align,
           uint32_t size,
           uint32_t size_no_padding);
    ~Struct() override;

    const ast::Struct* Declaration() const { return declaration_; }

  private:
    const ast::Struct* const declaration_;
};

/// A member of a declared structure.
class StructMember final : public Castable<StructMember, core::type::StructMember> {
  public:
    KEST_CLASS_RECORD(kest::sem::StructMember);

    StructMember(const ast::StructMember* declaration,
                 Symbol name,
                 const core::type::Type* type,
                 uint32_t index,
                 uint32_t offset,
                 uint32_t align,
                 uint32_t size,
                 const core::type::StructMemberAttributes& attributes);
    ~StructMember() override;

    const ast::StructMember* Declaration() const { return declaration_; }

  private:
    const ast::StructMember* const declaration_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_STRUCT_H_
