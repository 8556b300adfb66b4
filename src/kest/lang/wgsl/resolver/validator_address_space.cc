// The validator's checks of store types against their address spaces and memory layouts.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/struct.h"

namespace kest::wgsl::resolver {

namespace {

/// The source of a member's type expression, or `fallback` for a member without declaration.
/// These return copies: a node's source is read out of the node, not kept in it whole.
Source MemberTypeSource(const core::type::StructMember* member, const Source& fallback) {
    // The cast gives null for a member that is not a `sem::StructMember`. That case and a null
    // declaration both end in `fallback`, so callers can ask about any member.
    auto* declared = member->As<sem::StructMember>();
    if (declared == nullptr || declared->Declaration() == nullptr) {
        return fallback;
    }
    return declared->Declaration()->type->source;
}

/// The source of a member's declaration, or `fallback` for a member without one.
Source MemberSource(const core::type::StructMember* member, const Source& fallback) {
    auto* declared = member->As<sem::StructMember>();
    if (declared == nullptr || declared->Declaration() == nullptr) {
        return fallback;
    }
    return declared->Declaration()->source;
}

/// The source of a declared structure, or `fallback`.
Source StructSource(const sem::Struct* structure, const Source& fallback) {
    return structure->Declaration() != nullptr ? structure->Declaration()->source : fallback;
}

// Gives the smallest multiple of `alignment` that is not below `value`: RoundUp(16, 4) is 19 / 16
// * 16 = 16, RoundUp(16, 16) stays 16 and RoundUp(16, 20) is 32. A zero `alignment` returns
// `value` unchanged instead of dividing by zero. The sum is 32-bit, so `value` may be at most 2^32
// - `alignment`.
uint32_t RoundUp(uint32_t alignment, uint32_t value) {
    return alignment == 0 ? value : ((value + alignment - 1) / alignment) * alignment;
}

}  // namespace

// The rules run in a fixed order and the first one broken ends the check: layout, access mode,
// extension, `pixel_local` members, then atomics.
bool Validator::TypeInAddressSpace(const core::type::Type* store_type,
                                   core::Access access,
                                   core::AddressSpace address_space,
                                   VectorRef<const ast::Attribute*> attributes,
                                   const Source& source) const {
    // A pair whose layout failed before returns false here without a new error, so a false result
    // does not imply that this call reported something.
    if (!AddressSpaceLayout(store_type, address_space, source)) {
        return false;
    }

    if (address_space == core::AddressSpace::kStorage && access == core::Access::kWrite) {
        AddError("access mode 'write' is not valid for the 'storage' address space", source);
        return false;
    }

    // Either the enabled extension or a `kIgnoreAddressSpace` attribute on the declaration is
    // enough to pass. A pointer type brings an empty list, so for it only the extension counts.
    if (address_space == core::AddressSpace::kPushConstant &&
        !IsEnabled(Extension::kBrisalinExperimentalPushConstant) &&
        IsValidationEnabled(attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        AddError(
            "use of variable address space 'push_constant' requires enabling extension "
            "'brisalin_experimental_push_constant'",
            source);
        return false;
    }

    // The store type must itself be a structure, and its members are tested without descending
    // into them: a vector, array, nested structure or atomic member fails even if it is built from
    // 32-bit scalars.
    if (address_space == core::AddressSpace::kPixelLocal) {
        auto* structure = store_type->As<core::type::Struct>();
        if (structure == nullptr) {
            AddError("'pixel_local' variable only support struct storage types", source);
            return false;
        }
        for (auto* member : structure->Members()) {
            if (!member->Type()->IsAnyOf<core::type::I32, core::type::U32, core::type::F32>()) {
                AddError(
                    "struct members used in the 'pixel_local' address space can only be of the "
                    "type 'i32', 'u32' or 'f32'",
                    MemberSource(member, source));
                // The error points at the member's declaration, which may be far from the
                // variable, so the note adds the place of use.
                AddNote("struct '" + structure->Name().Name() +
                            "' used in the 'pixel_local' address space here",
                        source);
                return false;
            }
        }
    }

    // A bare atomic is judged directly. For a structure or array the atomic lies somewhere inside,
    // so the table of atomic sources decides whether the same rule applies. Other types hold no
    // such entry and pass.
    if (store_type->Is<core::type::Atomic>()) {
        return AtomicAddressSpace(address_space, access, source);
    }
    if (store_type->IsAnyOf<core::type::Struct, core::type::Array>()) {
        return AtomicCompositeAddressSpace(store_type, address_space, access, source);
    }
    return true;
}

bool Validator::AtomicAddressSpace(core::AddressSpace address_space,
                                   core::Access access,
                                   const Source& source) const {
    if (address_space == core::AddressSpace::kWorkgroup ||
        (address_space == core::AddressSpace::kStorage && access == core::Access::kReadWrite)) {
        return true;
    }
    // The accepted cases have already returned, so `storage` here means an access mode other than
    // read_write, such as read. An address space such as `private` gets the other message, as no
    // access mode would make it valid.
    if (address_space == core::AddressSpace::kStorage) {
        AddError("atomic variables in <storage> address space must have read_write access mode",
                 source);
    } else {
        AddError("atomic variables must have <storage> or <workgroup> address space", source);
    }
    return false;
}

bool Validator::AtomicCompositeAddressSpace(const core::type::Type* store_type,
                                            core::AddressSpace address_space,
                                            core::Access access,
                                            const Source& source) const {
    // The type is looked up, not walked, so its entry must be in the resolver's table before this
    // check runs. No entry means there is no atomic to restrict.
    const Source* atomic_source = atomic_sources_.Find(store_type).Get();
    if (atomic_source == nullptr) {
        return true;
    }
    if (AtomicAddressSpace(address_space, access, source)) {
        return true;
    }
    // Must come after AtomicAddressSpace has reported its error, since this note explains that
    // error by showing which atomic inside the composite caused it.
    AddNote("atomic sub-type of '" + sem_.TypeName(store_type) + "' is declared here",
            *atomic_source);
    return false;
}

bool Validator::AddressSpaceLayout(const core::type::Type* store_type,
                                   core::AddressSpace address_space,
                                   const Source& source) const {
    switch (address_space) {
        case core::AddressSpace::kPushConstant:
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform:
            break;
        default:
            // No layout rule: nothing to check, and nothing to remember (most pairs of a
            // program are of the function and private address spaces).
            return true;
    }
    const TypeAndAddressSpace key{store_type, address_space};
    // A pair is checked once; a failure was reported then and keeps the pair failed.
    if (auto checked = checked_layouts_.Get(key)) {
        return *checked;
    }
    // The entry exists before the check starts; a lookup of the same pair while the check runs
    // would find this provisional true and go no deeper.
    checked_layouts_.Add(key, true);
    const bool is_valid = CheckLayout(store_type, address_space, source);
    // CheckLayout adds pairs for nested types to this same table, so the outcome is stored by a
    // fresh lookup of the key. Without this step a failed pair would stay recorded as true and its
    // later uses would pass.
    checked_layouts_.Replace(key, is_valid);
    return is_valid;
}

// Recurses through AddressSpaceLayout instead of calling itself, so a type shared by several
// structures is checked once per address space. The first violation ends the check.
bool Validator::CheckLayout(const core::type::Type* store_type,
                            core::AddressSpace address_space,
                            const Source& source) const {
    const bool is_uniform = address_space == core::AddressSpace::kUniform;
    // Lifts the offset, distance and stride rules below, the offset rule in whichever address
    // space is being checked. The f16 rule and the descent into nested types still apply.
    const bool is_relaxed = IsEnabled(Extension::kBrisalinInternalRelaxedUniformLayout);

    // Members of a structure reach this test on their own, through the recursion below, so an f16
    // member is found when its own type is checked.
    if (address_space == core::AddressSpace::kPushConstant &&
        store_type->DeepestElement()->Is<core::type::F16>()) {
        AddError("using f16 types in 'push_constant' address space is not implemented yet", source);
        return false;
    }

    if (auto* structure = store_type->As<sem::Struct>()) {
        const Source struct_source = StructSource(structure, source);
        auto usage_note = [&] {
            AddNote("'" + sem_.RawTypeName(store_type) + "' used in address space '" +
                        std::string(core::ToString(address_space)) + "' here",
                    source);
        };
        auto layout_note = [&] {
            AddNote("see layout of struct:\n" + structure->Layout(), struct_source);
        };

        auto members = structure->Members();
        for (size_t i = 0; i < members.Length(); i++) {
            const core::type::StructMember* member = members[i];
            const core::type::Type* member_type = member->Type();

            uint32_t required_align = member_type->Align();
            // In `uniform`, a nested array or structure needs an alignment that is a multiple of
            // 16. A structure aligned to 4 may sit at offset 4 in `storage`, but in `uniform` its
            // requirement becomes 16 and offset 4 fails.
            if (is_uniform && member_type->IsAnyOf<core::type::Array, core::type::Struct>()) {
                required_align = RoundUp(16, required_align);
            }

            // The member's type is checked before its offset, so the innermost violation is found
            // first. Each enclosing structure then adds its own layout and usage notes on the way
            // out.
            if (!AddressSpaceLayout(member_type, address_space, MemberTypeSource(member, source))) {
                layout_note();
                usage_note();
                return false;
            }

            // The zero test guards the modulo. With a required alignment of 16, offset 32 passes,
            // while offset 20 leaves 4 and fails.
            if (!is_relaxed && required_align != 0 && member->Offset() % required_align != 0) {
                AddError("the offset of a struct member of type '" + sem_.TypeName(member_type) +
                             "' in address space '" + std::string(core::ToString(address_space)) +
                             "' must be a multiple of " + std::to_string(required_align) +
                             " bytes, but '" + member->Name().Name() + "' is currently at offset " +
                             std::to_string(member->Offset()) + ". Consider setting @align(" +
                             std::to_string(required_align) + ") on this member",
                         MemberSource(member, source));
                layout_note();
                if (auto* member_struct = member_type->As<sem::Struct>()) {
                    AddNote("and layout of struct member:\n" + member_struct->Layout(),
                            StructSource(member_struct, source));
                }
                usage_note();
                return false;
            }

            // Covers what the offset rule misses: after a 4-byte structure at offset 0, an f32 at
            // offset 4 is aligned, yet only 4 bytes from the structure's start. At offset 16 it
            // passes. The subtraction is unsigned and relies on members being in ascending offset
            // order.
            if (is_uniform && i > 0 && !is_relaxed) {
                const core::type::StructMember* previous = members[i - 1];
                if (auto* previous_struct = previous->Type()->As<core::type::Struct>()) {
                    const uint32_t distance = member->Offset() - previous->Offset();
                    if (distance % 16 != 0) {
                        AddError(
                            "uniform storage requires that the number of bytes between the "
                            "start of the previous member of type struct and the current member "
                            "be a multiple of 16 bytes, but there are currently " +
                                std::to_string(distance) + " bytes between '" +
                                previous->Name().Name() + "' and '" + member->Name().Name() +
                                "'. Consider setting @align(16) on this member",
                            MemberSource(member, source));
                        layout_note();
                        Source previous_source = source;
                        if (auto* declared = previous_struct->As<sem::Struct>()) {
                            previous_source = StructSource(declared, source);
                        }
                        AddNote(
                            "and layout of previous member struct:\n" + previous_struct->Layout(),
                            previous_source);
                        usage_note();
                        return false;
                    }
                }
            }
        }
        return true;
    }

    if (auto* array = store_type->As<core::type::Array>()) {
        const core::type::Type* element = array->ElementType();
        // The element type is checked first, so in nested arrays the inner stride is reported
        // before the outer one. An element has no declaration of its own here, so the array's
        // source is passed on.
        if (!AddressSpaceLayout(element, address_space, source)) {
            return false;
        }
        // An array of f32 has stride 4 and fails, one of vec2<f32> has stride 8 and fails, and one
        // of vec4<f32> has stride 16 and passes.
        if (is_uniform && !is_relaxed && array->Stride() % 16 != 0) {
            const char* hint =
                "Consider wrapping the element type in a struct and using the @size "
                "attribute.";
            // The hint depends on what can bring the stride to 16. A vec4 does so only with 4-byte
            // components, as four 2-byte ones give 8. A structure can grow through its last
            // member. The general hint is left for the rest, such as mat3x2<f32> with stride 24.
            if (element->Is<core::type::Scalar>()) {
                hint = "Consider using a vector or struct as the element type instead.";
            } else if (auto* vector = element->As<core::type::Vector>();
                       vector != nullptr && vector->ElementType()->Size() == 4) {
                hint = "Consider using a vec4 instead.";
            } else if (element->Is<sem::Struct>()) {
                hint = "Consider using the @size attribute on the last struct member.";
            }
            AddError(
                "uniform storage requires that array elements are aligned to 16 bytes, but array "
                "element of type '" +
                    sem_.RawTypeName(element) + "' has a stride of " +
                    std::to_string(array->Stride()) + " bytes. " + hint,
                source);
            return false;
        }
    }
    return true;
}

}  // namespace kest::wgsl::resolver
