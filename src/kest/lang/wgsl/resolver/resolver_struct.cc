// Resolution of aliases and structures, with the memory layout of structure members.
#include <bit>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

using resolver_detail::ScopedAssignment;

namespace {

// A struct whose attributes disable the kIgnoreStructMember check is let through whatever its
// member count.
constexpr uint64_t kMaxStructMembers = 16383;
// Offsets and sizes are computed in 64 bits and compared with this before they are narrowed to the
// 32 bits stored in the semantic nodes.
constexpr uint64_t kMaxLayoutValue = 0xffffffff;
constexpr uint32_t kMaxNestDepth = 255;

/// `value` rounded up to a multiple of `alignment` (at least 1); both far below 2^63.
uint64_t RoundUp(uint64_t alignment, uint64_t value) {
    // With alignment 16, a value of 20 gives a sum of 35, and 35 - 3 is 32. Adding one less than
    // the alignment keeps exact multiples in place: 32 gives 47 - 15, which is 32 again.
    const uint64_t sum = value + alignment - 1;
    return sum - sum % alignment;
}

}  // namespace

// Resolves an alias or a structure through Alias or Structure and ties the declaration to the
// resulting type in sem_info_. A null return means that resolution failed, and nothing is recorded
// for the declaration in that case.
const core::type::Type* Resolver::TypeDecl(const ast::TypeDecl* declaration) {
    if (!Mark(declaration->name)) {
        return nullptr;
    }
    const core::type::Type* type = nullptr;
    if (auto* alias = declaration->As<ast::Alias>()) {
        type = Alias(alias);
    } else if (auto* structure = declaration->As<ast::Struct>()) {
        type = Structure(structure);
    } else {
        KEST_UNREACHABLE << "Unhandled TypeDecl";
        return nullptr;
    }
    if (type == nullptr) {
        return nullptr;
    }
    sem_info_.Add(declaration, type);
    return type;
}

// An alias gets no type of its own: the very type its expression resolved to is returned, so the
// alias and its target are one and the same type.
const core::type::Type* Resolver::Alias(const ast::Alias* declaration) {
    const core::type::Type* type = Type(declaration->type.expr);
    if (type == nullptr || !validator_.Alias(declaration)) {
        return nullptr;
    }
    return type;
}

// Evaluates the argument of @offset, @align or @size as a constant and turns an abstract number
// into a concrete one, which the callers' i32 or u32 checks rely on. Callers give up on null
// without adding an error of their own.
const sem::ValueExpression* Resolver::LayoutAttributeValue(const ast::Expression* expr,
                                                           const char* description) {
    // Has to be in place before Expression runs, since it makes an override-expression an error.
    // `description` opens that message, as in "@align requires a const-expression".
    ScopedAssignment<StageLimit> limit(stage_limit_,
                                       StageLimit{core::EvaluationStage::kConstant, description});
    return Materialize(sem_helper_.AsValue(Expression(expr)));
}

// Lays the members out in declaration order and returns null at the first check that fails. The
// semantic members are created first, then the structure from them, and then the members are
// pointed back to it. The checks that need the finished structure come last.
sem::Struct* Resolver::Structure(const ast::Struct* declaration) {
    const std::string name = declaration->name->symbol.Name();
    const uint64_t member_count = declaration->members.Length();
    if (member_count > kMaxStructMembers &&
        validator_.IsValidationEnabled(declaration->attributes,
                                       ast::ValidationKind::kIgnoreStructMember)) {
        StringStream message;
        message << "struct '" << name << "' has " << member_count << " members, maximum is "
                << kMaxStructMembers;
        AddError(message.str(), declaration->source);
        return nullptr;
    }

    if (!validator_.NoDuplicateAttributes(declaration->attributes)) {
        return nullptr;
    }
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (!Mark(attribute)) {
            return nullptr;
        }
        auto* internal = attribute->As<ast::InternalAttribute>();
        if (internal == nullptr) {
            ErrorInvalidAttribute(attribute, "struct declarations");
            return nullptr;
        }
        if (!InternalAttribute(internal)) {
            return nullptr;
        }
    }

    // One past the last byte of the members placed so far, without trailing padding. 64 bits let a
    // sum beyond 2^32 reach the limit checks instead of wrapping.
    uint64_t end = 0;
    // Grows to the largest member alignment; starting at 1 keeps RoundUp from dividing by zero.
    uint64_t struct_align = 1;
    // Deepest nesting among the member types; this structure's own level is added near the end.
    uint32_t depth = 0;
    Vector<const core::type::StructMember*, 8> members;
    if (member_count > members.kInlineLength) {
        members.Reserve(member_count);
    }
    Hashmap<Symbol, const ast::StructMember*, 8> member_names;

    for (const ast::StructMember* member : declaration->members) {
        if (!Mark(member) || !Mark(member->name)) {
            return nullptr;
        }
        auto added = member_names.Add(member->name->symbol, member);
        // kKept means that the name was there already: added.value then leads to the earlier
        // member, which the note points at.
        if (added.outcome == PutOutcome::kKept) {
            AddError("redefinition of '" + member->name->symbol.Name() + "'", member->source);
            AddNote("previous definition is here", (*added.value)->source);
            return nullptr;
        }

        const core::type::Type* type = Type(member->type.expr);
        if (type == nullptr) {
            return nullptr;
        }
        depth = std::max(depth, NestDepth(type));
        if (!validator_.IsPlain(type)) {
            AddError(
                SemHelper::TypeName(type) + " cannot be used as the type of a structure member",
                member->source);
            return nullptr;
        }

        uint64_t align = type->Align();
        uint64_t size = type->Size();
        uint64_t offset = end;
        bool has_offset = false;
        // Attributes may come in any order, so a clash with @offset can be judged only after the
        // loop has seen them.
        bool has_align_or_size = false;
        core::type::StructMemberAttributes attributes;

        // With duplicates refused here, the branches below may overwrite align, size or offset
        // without losing an earlier value.
        if (!validator_.NoDuplicateAttributes(member->attributes)) {
            return nullptr;
        }
        for (const ast::Attribute* attribute : member->attributes) {
            if (!Mark(attribute)) {
                return nullptr;
            }
            if (auto* offset_attribute = attribute->As<ast::StructMemberOffsetAttribute>()) {
                const sem::ValueExpression* value =
                    LayoutAttributeValue(offset_attribute->expr, "@offset value");
                if (value == nullptr) {
                    return nullptr;
                }
                // A negative or fractional offset would wrap around once read as unsigned.
                if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
                    AddError("@offset must be an i32 or u32 value", attribute->source);
                    return nullptr;
                }
                if (value->ConstantValue() == nullptr) {
                    AddError("@offset must be constant expression", offset_attribute->expr->source);
                    return nullptr;
                }
                // int64_t holds the whole i32 and u32 ranges, so a negative i32 stays negative and
                // a large u32 stays positive.
                const int64_t number = value->ConstantValue()->ValueAs<int64_t>();
                if (number < 0) {
                    AddError("@offset value must be non-negative", attribute->source);
                    return nullptr;
                }
                // Keeps the member from overlapping the one before. An offset equal to the end is
                // fine: after a vec3<f32> at 0, 12 is accepted and 8 is not.
                if (static_cast<uint64_t>(number) < end) {
                    AddError("offsets must be in ascending order", attribute->source);
                    return nullptr;
                }
                offset = static_cast<uint64_t>(number);
                has_offset = true;
            } else if (auto* align_attribute = attribute->As<ast::StructMemberAlignAttribute>()) {
                const sem::ValueExpression* value =
                    LayoutAttributeValue(align_attribute->expr, "@align");
                if (value == nullptr) {
                    return nullptr;
                }
                if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
                    AddError("@align must be an i32 or u32 value", attribute->source);
                    return nullptr;
                }
                if (value->ConstantValue() == nullptr) {
                    AddError("@align must be constant expression", attribute->source);
                    return nullptr;
                }
                const int64_t number = value->ConstantValue()->ValueAs<int64_t>();
                // Zero and negatives are refused first; then a single set bit means a power of
                // two, so 8 passes and 3 (binary 11) fails.
                if (number <= 0 || !std::has_single_bit(static_cast<uint64_t>(number))) {
                    AddError("@align value must be a positive, power-of-two integer",
                             attribute->source);
                    return nullptr;
                }
                // Replaces the type's alignment instead of taking the larger of the two.
                align = static_cast<uint32_t>(number);
                has_align_or_size = true;
            } else if (auto* size_attribute = attribute->As<ast::StructMemberSizeAttribute>()) {
                const sem::ValueExpression* value =
                    LayoutAttributeValue(size_attribute->expr, "@size");
                if (value == nullptr) {
                    return nullptr;
                }
                if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
                    AddError("@size must be an i32 or u32 value", attribute->source);
                    return nullptr;
                }
                if (value->ConstantValue() == nullptr) {
                    AddError("@size must be constant expression", size_attribute->expr->source);
                    return nullptr;
                }
                const int64_t number = value->ConstantValue()->ValueAs<int64_t>();
                if (number <= 0) {
                    AddError("@size must be a positive integer", attribute->source);
                    return nullptr;
                }
                // @size may add room but not cut into the value: an f32 takes @size(4) or more,
                // and @size(2) is refused.
                if (static_cast<uint64_t>(number) < type->Size()) {
                    StringStream message;
                    message << "@size must be at least as big as the type's size (" << type->Size()
                            << ")";
                    AddError(message.str(), attribute->source);
                    return nullptr;
                }
                size = static_cast<uint32_t>(number);
                has_align_or_size = true;
            } else if (auto* location = attribute->As<ast::LocationAttribute>()) {
                auto value = LocationAttribute(location);
                if (value != Success) {
                    return nullptr;
                }
                attributes.location = value.Get();
            } else if (auto* index = attribute->As<ast::IndexAttribute>()) {
                auto value = IndexAttribute(index);
                if (value != Success) {
                    return nullptr;
                }
                attributes.index = value.Get();
            } else if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
                auto value = BuiltinAttribute(builtin);
                if (value != Success) {
                    return nullptr;
                }
                attributes.builtin = value.Get();
            } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
                auto value = InterpolateAttribute(interpolate);
                if (value != Success) {
                    return nullptr;
                }
                attributes.interpolation = value.Get();
            } else if (attribute->Is<ast::InvariantAttribute>()) {
                attributes.invariant = true;
            } else if (attribute->Is<ast::StrideAttribute>() &&
                       validator_.IsValidationDisabled(member->attributes,
                                                       ast::ValidationKind::kIgnoreStride)) {
                // Kept for the writers; the layout is the member type's.
            } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
            } else {
                ErrorInvalidAttribute(attribute, "struct members");
                return nullptr;
            }
        }

        if (has_offset && has_align_or_size) {
            AddError("@offset cannot be used with @align or @size", member->source);
            return nullptr;
        }

        // Applies to an explicit @offset too, so 13 becomes 16 for an f32. Without one, a
        // vec3<f32> after a lone f32 moves from 4 to 16.
        offset = RoundUp(align, offset);
        if (offset > kMaxLayoutValue) {
            StringStream message;
            // std::hex stays in force for the stream, so the limit prints as ffffffff too.
            message << "struct member offset (0x" << std::hex << offset << ") must not exceed 0x"
                    << kMaxLayoutValue << " bytes";
            AddError(message.str(), member->source);
            return nullptr;
        }

        // The index is the count of members pushed so far, so this has to run before Push.
        // Narrowing the offset relies on the check above.
        auto* sem_member = builder_->create<sem::StructMember>(
            member, member->name->symbol, type, static_cast<uint32_t>(members.Length()),
            static_cast<uint32_t>(offset), static_cast<uint32_t>(align),
            static_cast<uint32_t>(size), attributes);
        sem_info_.Add(member, sem_member);
        members.Push(sem_member);

        // No padding is added after the member: a vec3<f32> at 16 ends at 28, and an f32 may
        // follow right there.
        end = offset + size;
        struct_align = std::max(struct_align, align);
    }

    // Padding at the tail keeps consecutive elements of an array aligned. For { a : f32,
    // @align(16) b : f32 } end is 20 and the size becomes 32.
    const uint64_t size = RoundUp(struct_align, end);
    // Members can pass their offset checks and still go over here: of two arrays of 2^31 bytes the
    // second starts at 2^31, yet ends at 2^32.
    if (size > kMaxLayoutValue) {
        StringStream message;
        message << "struct size (0x" << std::hex << size << ") must not exceed 0xffffffff bytes";
        AddError(message.str(), declaration->source);
        return nullptr;
    }

    // Both the padded size and the bare end are stored. end is at most size, so the size check
    // covers its cast as well.
    auto* structure = const_cast<sem::Struct*>(builder_->create<sem::Struct>(
        declaration, declaration->name->symbol, members, static_cast<uint32_t>(struct_align),
        static_cast<uint32_t>(size), static_cast<uint32_t>(end)));

    // This takes a second pass, as the structure does not exist while its members are being made.
    for (const core::type::StructMember* member : members) {
        const_cast<core::type::StructMember*>(member)->SetStruct(structure);
    }
    // Remembers one source for a structure that holds an atomic, directly or through a member
    // whose type is already in atomic_sources_. That source is the member declaring the atomic,
    // even several structures down, and the first one found in member order wins.
    for (const core::type::StructMember* member : members) {
        if (member->Type()->Is<core::type::Atomic>()) {
            atomic_sources_.Add(
                structure, static_cast<const sem::StructMember*>(member)->Declaration()->source);
            break;
        }
        if (auto found = atomic_sources_.Get(member->Type())) {
            atomic_sources_.Add(structure, *found);
            break;
        }
    }

    const ast::PipelineStage stage = current_function_ != nullptr
                                         ? current_function_->Declaration()->PipelineStage()
                                         : ast::PipelineStage::kNone;
    if (!validator_.Structure(structure, stage)) {
        return nullptr;
    }

    // Counts this structure on top of its deepest member, so a chain of 255 structures is accepted
    // and the 256th is refused.
    depth++;
    if (depth > kMaxNestDepth) {
        StringStream message;
        message << "struct '" << name << "' has nesting depth of " << depth << ", maximum is "
                << kMaxNestDepth;
        AddError(message.str(), declaration->source);
        return nullptr;
    }
    nesting_depths_.Add(structure, depth);
    return structure;
}

}  // namespace kest::wgsl::resolver
