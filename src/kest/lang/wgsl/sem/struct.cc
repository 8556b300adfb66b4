// sem::Struct and sem::StructMember: construction with the check of their declarations.

#include "kest/lang/wgsl/sem/struct.h"

#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Ties the core structure and member types to the syntax nodes that declare them. Names, layout
// and members go to the core base classes, and these classes add only the declaration pointer,
// which must not be null.
Struct::Struct(const ast::Struct* declaration,
               Symbol name,
               VectorRef<const core::type::StructMember*> members,
               uint32_t align,
               uint32_t size,
               uint32_t size_no_padding)
    : Base(name, members, align, size, size_no_padding), declaration_(declaration) {
    // The base is already built when this runs, so a captured failure still leaves a structure
    // with its members.
    KEST_ASSERT(declaration != nullptr);
}

Struct::~Struct() = default;

StructMember::StructMember(const ast::StructMember* declaration,
                           Symbol name,
                           const core::type::Type* type,
                           uint32_t index,
                           uint32_t offset,
                           uint32_t align,
                           uint32_t size,
                           const core::type::StructMemberAttributes& attributes)
    : Base(name, type, index, offset, align, size, attributes), declaration_(declaration) {
    KEST_ASSERT(declaration != nullptr);
}

StructMember::~StructMember() = default;

}  // namespace kest::sem
