// The enumeration sets: texel formats, access modes and address spaces.

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/texel_format.h"

namespace kest::core::intrinsic {

namespace {

// Provides the number patterns for texel formats, access modes and address spaces, each of them a
// set of accepted values or one fixed value. A list of enumerators is folded at compile time into
// a 64-bit mask in which value v is bit v, so values 1 and 3 give binary 1010. The macros then
// produce a match function that tests the incoming number against the mask or value, and a
// description function that returns fixed text. None of these functions reads the match state or
// takes a further pattern from its streams, so a nested walk ends here.
template <typename ENUM, ENUM... VALUES>
constexpr uint64_t kSetOf = ((uint64_t{1} << static_cast<uint32_t>(VALUES)) | ...);

// A set accepts its members and nothing else. The wildcard (value 0, undefined in every
// enumeration) is never a member, so a set cannot build a type.
PatternNumber MatchSet(PatternNumber number, uint64_t members) {
    // The range test comes first because shifting a 64-bit value by 64 or more is undefined. With
    // mask 1010, number 3 leaves a 1 in the lowest bit and is answered unchanged, while number 2
    // leaves 0 and becomes empty.
    return number.value < 64 && ((members >> number.value) & 1) ? number : PatternNumber::Empty();
}

// A single value accepts itself and answers a wildcard with itself.
PatternNumber MatchValue(PatternNumber number, uint32_t value) {
    // A wildcard is recognised by its state, as its value would fail the comparison. The answer is
    // a known number in both accepted cases, which MatchPtr requires before it builds a type.
    return number.state == PatternNumber::kWildcard || number.value == value
               ? PatternNumber::Known(value)
               : PatternNumber::Empty();
}

}  // namespace

// TEXT is not derived from the members, so a change to a list must change its text as well. An
// enumerator of 64 or more cannot join a set, because the constant mask would not compile.
#define KEST_ENUM_SET(NAME, TEXT, ENUM, ...)                       \
    PatternNumber Match##NAME(MatchState&, PatternNumber number) { \
        return MatchSet(number, kSetOf<ENUM, __VA_ARGS__>);        \
    }                                                              \
    std::string Describe##NAME(MatchState&) {                      \
        return TEXT;                                               \
    }

// Unlike a set with one member, this form can supply its value when a type is built from Any.
#define KEST_ENUM_VALUE(NAME, TEXT, VALUE)                         \
    PatternNumber Match##NAME(MatchState&, PatternNumber number) { \
        return MatchValue(number, static_cast<uint32_t>(VALUE));   \
    }                                                              \
    std::string Describe##NAME(MatchState&) {                      \
        return TEXT;                                               \
    }

using F = core::TexelFormat;
using A = core::Access;
using S = core::AddressSpace;

KEST_ENUM_SET(FloatTexelFormats,
              "bgra8unorm, rgba8unorm, rgba8snorm, rgba16float, r32float, rg32float or rgba32float",
              F,
              F::kBgra8Unorm,
              F::kRgba8Unorm,
              F::kRgba8Snorm,
              F::kRgba16Float,
              F::kR32Float,
              F::kRg32Float,
              F::kRgba32Float)
KEST_ENUM_SET(SintTexelFormats,
              "rgba8sint, rgba16sint, r32sint, rg32sint or rgba32sint",
              F,
              F::kRgba8Sint,
              F::kRgba16Sint,
              F::kR32Sint,
              F::kRg32Sint,
              F::kRgba32Sint)
KEST_ENUM_SET(UintTexelFormats,
              "rgba8uint, rgba16uint, r32uint, rg32uint or rgba32uint",
              F,
              F::kRgba8Uint,
              F::kRgba16Uint,
              F::kR32Uint,
              F::kRg32Uint,
              F::kRgba32Uint)
KEST_ENUM_VALUE(Write, "write", A::kWrite)
KEST_ENUM_VALUE(ReadWrite, "read_write", A::kReadWrite)
KEST_ENUM_SET(ReadOrReadWrite, "read or read_write", A, A::kRead, A::kReadWrite)
KEST_ENUM_SET(WriteOrReadWrite, "write or read_write", A, A::kWrite, A::kReadWrite)
KEST_ENUM_SET(FunctionPrivateOrWorkgroup,
              "function, private or workgroup",
              S,
              S::kFunction,
              S::kPrivate,
              S::kWorkgroup)
KEST_ENUM_SET(WorkgroupOrStorage, "workgroup or storage", S, S::kWorkgroup, S::kStorage)
KEST_ENUM_VALUE(Storage, "storage", S::kStorage)
KEST_ENUM_VALUE(Workgroup, "workgroup", S::kWorkgroup)

#undef KEST_ENUM_SET
#undef KEST_ENUM_VALUE

}  // namespace kest::core::intrinsic
