// The validator's checks of structure declarations and of their member attributes.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

namespace {

/// The index a location takes in the set of used locations when it has no `@index`.
constexpr uint32_t kNoIndex = 0xffffffffu;

std::string DualSourceError(uint32_t location) {
    return "Multiple render targets are not allowed when using dual source blending. The output "
           "@location(" +
           std::to_string(location) + ") is not allowed as a render target.";
}

}  // namespace

// `is_input` changes the wording of the compute-stage error and nothing else; the rules are the
// same for inputs and outputs. `source` locates the declaration, so the type error can point there
// while its note points at the attribute.
bool Validator::LocationAttribute(const ast::LocationAttribute* attribute,
                                  const core::type::Type* type,
                                  ast::PipelineStage stage,
                                  const Source& source,
                                  bool is_input) const {
    if (stage == ast::PipelineStage::kCompute) {
        AddError("@" + attribute->Name() + " is not valid for compute shader " +
                     (is_input ? "inputs" : "output"),
                 attribute->source);
        return false;
    }
    // References are unwrapped first, so a declaration whose type is a reference is judged by the
    // type it refers to. A bool is not numeric and is refused, as is a vector of bool.
    if (!type->UnwrapRef()->IsNumericScalarOrVector()) {
        AddError("cannot apply @location to declaration of type '" + sem_.TypeName(type) + "'",
                 source);
        AddNote(
            "@location must only be applied to declarations of numeric scalar or numeric vector "
            "type",
            attribute->source);
        return false;
    }
    return true;
}

// The extension is checked before the stage, so without it the attribute is refused in every stage
// with the same message. With it, vertex and compute are refused and other stage values pass.
bool Validator::IndexAttribute(const ast::IndexAttribute* attribute,
                               ast::PipelineStage stage) const {
    if (!IsEnabled(Extension::kBrisalinInternalDualSourceBlending)) {
        AddError(
            "use of '@index' attribute requires enabling extension "
            "'brisalin_internal_dual_source_blending'",
            attribute->source);
        return false;
    }
    if (stage == ast::PipelineStage::kVertex || stage == ast::PipelineStage::kCompute) {
        AddError("@" + attribute->Name() + " is not valid for " +
                     std::string(ast::ToString(stage)) + " shader output",
                 attribute->source);
        return false;
    }
    return true;
}

// Walks the members once and returns at the first violation, so later faults stay unreported. A
// member is checked in full before the next one: a duplicate location in the second member is
// reported ahead of a misplaced runtime array in the third. One rule cannot be settled during the
// walk, that of a render target preceding `@index`, and is decided after the loop.
bool Validator::Structure(const sem::Struct* structure, ast::PipelineStage stage) const {
    auto members = structure->Members();
    if (members.IsEmpty()) {
        AddError("structures must have at least one member", structure->Declaration()->source);
        return false;
    }

    // Holds pairs of location and index. `@location(0)` alone is stored as (0, kNoIndex) and
    // `@location(0) @index(0)` as (0, 0), so the two can coexist while an exact repeat is caught.
    Hashset<std::pair<uint32_t, uint32_t>, 8> locations;
    bool index_seen = false;
    // The first member with a location other than 0 before the first `@index` member:
    // dual-source blending forbids it as much as those after that member.
    const ast::LocationAttribute* earlier_render_target = nullptr;
    uint32_t earlier_render_target_location = 0;

    for (size_t i = 0; i < members.Length(); i++) {
        auto* member = members[i]->As<sem::StructMember>();
        const ast::StructMember* declaration = member != nullptr ? member->Declaration() : nullptr;
        if (declaration == nullptr) {
            continue;
        }
        const core::type::Type* member_type = member->Type();

        if (auto* array = member_type->As<core::type::Array>()) {
            // A runtime array passes as the last member, even when it is the sole one: `i + 1` is
            // then 1, which is not below the length of 1.
            if (array->Count()->Is<core::type::RuntimeArrayCount>() && i + 1 < members.Length()) {
                AddError("runtime arrays may only appear as the last member of a struct",
                         declaration->source);
                return false;
            }
            if (IsArrayWithOverrideCount(member_type)) {
                ArrayWithOverrideCountError(declaration->type->source);
                return false;
            }
        } else if (!IsFixedFootprint(member_type)) {
            // Arrays took the branch above, so what fails here is another kind of type without a
            // fixed footprint, such as a structure ending in a runtime array. Being the last
            // member does not help it.
            AddError(
                "a struct that contains a runtime array cannot be nested inside another struct",
                declaration->source);
            return false;
        }

        // The attributes are gathered first and combined after the inner loop, because they may be
        // written in any order: `@invariant @builtin(position)` has to pass just like the reverse.
        const ast::InvariantAttribute* invariant_attribute = nullptr;
        const ast::LocationAttribute* location_attribute = nullptr;
        const ast::IndexAttribute* index_attribute = nullptr;
        const ast::InterpolateAttribute* interpolate_attribute = nullptr;
        bool has_position = false;
        for (auto* attribute : declaration->attributes) {
            if (attribute == nullptr) {
                continue;
            }
            if (auto* invariant = attribute->As<ast::InvariantAttribute>()) {
                invariant_attribute = invariant;
            } else if (auto* location = attribute->As<ast::LocationAttribute>()) {
                if (!member->Attributes().location.has_value()) {
                    KEST_ICE << "KEST_ASSERT(member->Attributes().location.has_value())";
                }
                // Members are checked as outputs, here and for builtins below, whichever way the
                // structure is used.
                if (!LocationAttribute(location, member_type, stage, declaration->source,
                                       /* is_input */ false)) {
                    return false;
                }
                location_attribute = location;
            } else if (auto* index = attribute->As<ast::IndexAttribute>()) {
                // Stays set for the members that follow, which is what turns a later nonzero
                // location into an error.
                index_seen = true;
                index_attribute = index;
                if (!IndexAttribute(index, stage)) {
                    return false;
                }
            } else if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
                if (!BuiltinAttribute(builtin, member_type, stage, /* is_input */ false)) {
                    return false;
                }
                auto* value =
                    sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
                has_position = value != nullptr && value->Value() == core::BuiltinValue::kPosition;
            } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
                if (!InterpolateAttribute(interpolate, member_type)) {
                    return false;
                }
                interpolate_attribute = interpolate;
            } else if (attribute->Is<ast::StructMemberSizeAttribute>()) {
                // A runtime array fails this test even in last place. An array sized by an
                // override does not get this far, having been refused above.
                if (!member_type->HasCreationFixedFootprint()) {
                    AddError(
                        "@size can only be applied to members where the member's type size can "
                        "be fully determined at shader creation time",
                        attribute->source);
                    return false;
                }
            }
        }

        if (invariant_attribute != nullptr && !has_position) {
            AddError("invariant attribute must only be applied to a position builtin",
                     invariant_attribute->source);
            return false;
        }

        uint32_t pair_index = kNoIndex;
        if (index_attribute != nullptr) {
            if (location_attribute == nullptr) {
                AddError("index attribute must only be used with @location",
                         index_attribute->source);
                return false;
            }
            // Past this check an `@index` member has location 0, so it cannot enter the branch for
            // nonzero locations below and be taken for a forbidden render target.
            if (member->Attributes().location.value_or(0) != 0) {
                AddError("index attribute must only be used with @location(0)",
                         index_attribute->source);
                return false;
            }
            pair_index = member->Attributes().index.value_or(0);
        } else {
            // Members with `@index` need no such test, since that branch has already insisted on
            // `@location`.
            if (interpolate_attribute != nullptr && location_attribute == nullptr) {
                AddError("interpolate attribute must only be used with @location",
                         interpolate_attribute->source);
                return false;
            }
            // Without a location there is no target to record. Beyond this point
            // `location_attribute` is not null, which the error paths below rely on when they read
            // its source.
            if (location_attribute == nullptr) {
                continue;
            }
        }

        const uint32_t location = member->Attributes().location.value_or(0);
        if (location != 0) {
            if (index_seen) {
                AddError(DualSourceError(location), location_attribute->source);
                return false;
            }
            // Remembered for the check after the loop, as an `@index` may still follow. The first
            // such member is enough, because a single error is reported.
            if (earlier_render_target == nullptr) {
                earlier_render_target = location_attribute;
                earlier_render_target_location = location;
            }
        }

        // Add returns false when the pair is already present. A second `@location(0) @index(1)`
        // clashes on (0, 1), and a second plain `@location(1)` clashes on (1, 0xffffffff).
        if (!locations.Add(std::make_pair(location, pair_index))) {
            if (index_attribute != nullptr) {
                AddError("@location(" + std::to_string(location) + ") @index(" +
                             std::to_string(pair_index) + ") appears multiple times",
                         index_attribute->source);
            } else {
                AddError("@location(" + std::to_string(location) + ") appears multiple times",
                         location_attribute->source);
            }
            return false;
        }
    }

    // Catches the order the loop cannot judge: `@location(1)` first and `@location(0) @index(0)`
    // after it. In the reverse order the loop has already returned with the same message.
    if (index_seen && earlier_render_target != nullptr) {
        AddError(DualSourceError(earlier_render_target_location), earlier_render_target->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
