// The type sets: constraints of templates over several scalar types.

#include <initializer_list>
#include <string_view>

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/sampler.h"

namespace kest::core::intrinsic {

namespace {

// One bit for each scalar, so that a set is a single integer and membership is one AND. The bit
// positions do not set the order in which members are tried; MatchMembers does.
constexpr uint32_t kMemberAbstractInt = 1u << 0;
constexpr uint32_t kMemberAbstractFloat = 1u << 1;
constexpr uint32_t kMemberI32 = 1u << 2;
constexpr uint32_t kMemberU32 = 1u << 3;
constexpr uint32_t kMemberF32 = 1u << 4;
constexpr uint32_t kMemberF16 = 1u << 5;
constexpr uint32_t kMemberBool = 1u << 6;

// Turns a printed name into its bit. The spelling must match exactly, since any other name gives 0
// and adds nothing to the set.
constexpr uint32_t MemberOf(std::string_view name) {
    return name == "abstract-int"     ? kMemberAbstractInt
           : name == "abstract-float" ? kMemberAbstractFloat
           : name == "i32"            ? kMemberI32
           : name == "u32"            ? kMemberU32
           : name == "f32"            ? kMemberF32
           : name == "f16"            ? kMemberF16
           : name == "bool"           ? kMemberBool
                                      : 0;
}

// The order of the names is lost and a repeated name changes nothing: {"f32", "f16"} and {"f16",
// "f32"} both give 16 | 32 = 48.
constexpr uint32_t MembersOf(std::initializer_list<std::string_view> names) {
    uint32_t members = 0;
    for (std::string_view name : names) {
        members |= MemberOf(name);
    }
    return members;
}

// Whatever order a set prints in, its members are tried in one order, so that an abstract
// argument settles on the same member in every set that has it.
const type::Type* MatchMembers(MatchState& state, const type::Type* type, uint32_t members) {
    const type::Type* matched = nullptr;
    // Where abstract types are not allowed, the abstract members are passed over even if the set
    // lists them. TypeSetAbstractFloatF32 then tries only MatchF32.
    if (state.AllowsAbstract()) {
        // The bit test comes first, so the matcher of a type outside the set is never called. The
        // assignment inside the condition keeps the answer for the return.
        if ((members & kMemberAbstractInt) && (matched = MatchAbstractInt(state, type))) {
            return matched;
        }
        if ((members & kMemberAbstractFloat) && (matched = MatchAbstractFloat(state, type))) {
            return matched;
        }
    }
    // The concrete order is i32, u32, f32, f16, bool. TypeSetF32F16I32U32Bool prints f32 first,
    // yet tries i32 first.
    if ((members & kMemberI32) && (matched = MatchI32(state, type))) {
        return matched;
    }
    if ((members & kMemberU32) && (matched = MatchU32(state, type))) {
        return matched;
    }
    if ((members & kMemberF32) && (matched = MatchF32(state, type))) {
        return matched;
    }
    if ((members & kMemberF16) && (matched = MatchF16(state, type))) {
        return matched;
    }
    if ((members & kMemberBool) && (matched = MatchBool(state, type))) {
        return matched;
    }
    return nullptr;
}

// "a, b or c".
std::string Join(std::initializer_list<std::string_view> names) {
    std::string text;
    size_t i = 0;
    for (std::string_view name : names) {
        // The separator goes before each name but the first, and the last one gets " or ". For
        // "f32", "i32", "u32" that is ", " at i = 1 and " or " at i = 2, giving "f32, i32 or u32";
        // two names give "f32 or i32".
        if (i > 0) {
            text += i + 1 == names.size() ? " or " : ", ";
        }
        text += name;
        i++;
    }
    return text;
}

}  // namespace

// One list of names feeds both functions, so what a set accepts and what it prints cannot drift
// apart. The mask is computed at compile time and loses the list's order; Join keeps it, which is
// why the order of names in a row affects only the printed text.
#define KEST_TYPE_SET(NAME, ...)                                               \
    const type::Type* Match##NAME(MatchState& state, const type::Type* type) { \
        static constexpr uint32_t kMembers = MembersOf({__VA_ARGS__});         \
        return MatchMembers(state, type, kMembers);                            \
    }                                                                          \
    std::string Describe##NAME(MatchState&) {                                  \
        return Join({__VA_ARGS__});                                            \
    }

// clang-format off
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatF32F16I32U32Bool,
              "abstract-int", "abstract-float", "f32", "f16", "i32", "u32", "bool")
KEST_TYPE_SET(TypeSetF32F16I32U32Bool, "f32", "f16", "i32", "u32", "bool")
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatI32F16U32Bool,
              "abstract-int", "abstract-float", "i32", "f16", "u32", "bool")
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatF32I32U32Bool,
              "abstract-int", "abstract-float", "f32", "i32", "u32", "bool")
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatF32F16U32Bool,
              "abstract-int", "abstract-float", "f32", "f16", "u32", "bool")
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatF32F16I32Bool,
              "abstract-int", "abstract-float", "f32", "f16", "i32", "bool")
KEST_TYPE_SET(TypeSetAbstractIntAbstractFloatF32F16I32U32,
              "abstract-int", "abstract-float", "f32", "f16", "i32", "u32")
KEST_TYPE_SET(TypeSetAbstractFloatAbstractIntF32I32U32F16,
              "abstract-float", "abstract-int", "f32", "i32", "u32", "f16")
KEST_TYPE_SET(TypeSetAbstractFloatAbstractIntF32I32F16,
              "abstract-float", "abstract-int", "f32", "i32", "f16")
KEST_TYPE_SET(TypeSetAbstractFloatAbstractIntF32I32U32,
              "abstract-float", "abstract-int", "f32", "i32", "u32")
KEST_TYPE_SET(TypeSetAbstractFloatF32, "abstract-float", "f32")
KEST_TYPE_SET(TypeSetAbstractFloatF32F16, "abstract-float", "f32", "f16")
KEST_TYPE_SET(TypeSetAbstractIntI32U32, "abstract-int", "i32", "u32")
KEST_TYPE_SET(TypeSetAbstractIntI32, "abstract-int", "i32")
KEST_TYPE_SET(TypeSetF32I32U32F16, "f32", "i32", "u32", "f16")
KEST_TYPE_SET(TypeSetF32I32U32, "f32", "i32", "u32")
KEST_TYPE_SET(TypeSetF32I32F16, "f32", "i32", "f16")
KEST_TYPE_SET(TypeSetF32I32, "f32", "i32")
KEST_TYPE_SET(TypeSetF32F16, "f32", "f16")
KEST_TYPE_SET(TypeSetI32U32, "i32", "u32")
// clang-format on
#undef KEST_TYPE_SET

// The SPIR-V dialect's sets have no abstract members: their members are tried in print order, so
// that an abstract argument, or Any, settles on the first of them.
const type::Type* MatchSpirvTypeSetF32I32U32(MatchState& state, const type::Type* type) {
    // The matchers share one signature, which lets their addresses sit in one braced list. The
    // first non-null answer wins, so reordering the list changes what an argument accepted by
    // several of them becomes. AllowsAbstract is not consulted.
    for (auto* match : {&MatchF32, &MatchI32, &MatchU32}) {
        if (const type::Type* matched = match(state, type)) {
            return matched;
        }
    }
    return nullptr;
}

// The names are written out separately from the matcher list above, so a change to one has to be
// made in the other, in the same order.
std::string DescribeSpirvTypeSetF32I32U32(MatchState&) {
    return Join({"f32", "i32", "u32"});
}

const type::Type* MatchSpirvTypeSetF32F16I32U32Bool(MatchState& state, const type::Type* type) {
    // Here f16 is tried before the integers, unlike in MatchMembers, where it follows them.
    for (auto* match : {&MatchF32, &MatchF16, &MatchI32, &MatchU32, &MatchBool}) {
        if (const type::Type* matched = match(state, type)) {
            return matched;
        }
    }
    return nullptr;
}

std::string DescribeSpirvTypeSetF32F16I32U32Bool(MatchState&) {
    return Join({"f32", "f16", "i32", "u32", "bool"});
}

// Samplers have no member bit, so this set tests the sampler kind directly.
const type::Type* MatchSpirvTypeSetSamplerSamplerComparison(MatchState& state,
                                                            const type::Type* type) {
    // Any settles on the plain sampler, the first name in the printed list.
    if (type->Is<Any>()) {
        return state.type_manager.Get<type::Sampler>(type::SamplerKind::kSampler);
    }
    if (auto* sampler = type->As<type::Sampler>()) {
        if (sampler->Kind() == type::SamplerKind::kComparisonSampler ||
            sampler->Kind() == type::SamplerKind::kSampler) {
            // The answer has the argument's own kind, so a comparison sampler is never turned into
            // a plain one.
            return state.type_manager.Get<type::Sampler>(sampler->Kind());
        }
    }
    return nullptr;
}

std::string DescribeSpirvTypeSetSamplerSamplerComparison(MatchState&) {
    return Join({"sampler", "sampler_comparison"});
}

}  // namespace kest::core::intrinsic
