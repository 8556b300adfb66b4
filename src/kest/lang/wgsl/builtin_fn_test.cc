// The core and the WGSL builtin functions side by side: they share every name but one.

#include "kest/lang/wgsl/builtin_fn.h"

#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/enum_names_test_helpers.h"

namespace kest {
namespace {

using enum_test::ExpectParse;
using enum_test::ExpectToString;
using enum_test::kNotParsed;
using enum_test::Name;

// Checks the names, numbering and predicates of the two builtin enumerations against one
// hand-written list. An entry's position in that list is its value in the WGSL enumeration, so the
// order matters as much as the spelling. The core list is derived from it by dropping
// workgroupUniformLoad, at 86, which moves the later entries down by one. The tests then compare
// both lists with the generated functions, pin chosen numbers, and run the predicates over a whole
// byte of values. A builtin added in the middle shifts the numbers written out in the tests below.
const std::vector<Name>& WgslNames() {
    static const std::vector<Name> names = {
        {"abs"},
        {"acos"},
        {"acosh"},
        {"all"},
        {"any"},
        {"arrayLength"},
        {"asin"},
        {"asinh"},
        {"atan"},
        {"atan2"},
        {"atanh"},
        {"ceil"},
        {"clamp"},
        {"cos"},
        {"cosh"},
        {"countLeadingZeros"},
        {"countOneBits"},
        {"countTrailingZeros"},
        {"cross"},
        {"degrees"},
        {"determinant"},
        {"distance"},
        {"dot"},
        {"dot4I8Packed"},
        {"dot4U8Packed"},
        {"dpdx"},
        {"dpdxCoarse"},
        {"dpdxFine"},
        {"dpdy"},
        {"dpdyCoarse"},
        {"dpdyFine"},
        {"exp"},
        {"exp2"},
        {"extractBits"},
        {"faceForward"},
        {"firstLeadingBit"},
        {"firstTrailingBit"},
        {"floor"},
        {"fma"},
        {"fract"},
        {"frexp"},
        {"fwidth"},
        {"fwidthCoarse"},
        {"fwidthFine"},
        {"insertBits"},
        {"inverseSqrt"},
        {"ldexp"},
        {"length"},
        {"log"},
        {"log2"},
        {"max"},
        {"min"},
        {"mix"},
        {"modf"},
        {"normalize"},
        {"pack2x16float"},
        {"pack2x16snorm"},
        {"pack2x16unorm"},
        {"pack4x8snorm"},
        {"pack4x8unorm"},
        {"pow"},
        {"quantizeToF16"},
        {"radians"},
        {"reflect"},
        {"refract"},
        {"reverseBits"},
        {"round"},
        {"saturate"},
        {"select"},
        {"sign"},
        {"sin"},
        {"sinh"},
        {"smoothstep"},
        {"sqrt"},
        {"step"},
        {"storageBarrier"},
        {"tan"},
        {"tanh"},
        {"transpose"},
        {"trunc"},
        {"unpack2x16float"},
        {"unpack2x16snorm"},
        {"unpack2x16unorm"},
        {"unpack4x8snorm"},
        {"unpack4x8unorm"},
        {"workgroupBarrier"},
        {"workgroupUniformLoad"},
        {"textureBarrier"},
        {"textureDimensions"},
        {"textureGather"},
        {"textureGatherCompare"},
        {"textureNumLayers"},
        {"textureNumLevels"},
        {"textureNumSamples"},
        {"textureSample"},
        {"textureSampleBias"},
        {"textureSampleCompare"},
        {"textureSampleCompareLevel"},
        {"textureSampleGrad"},
        {"textureSampleLevel"},
        {"textureSampleBaseClampToEdge"},
        {"textureStore"},
        {"textureLoad"},
        {"atomicLoad"},
        {"atomicStore"},
        {"atomicAdd"},
        {"atomicSub"},
        {"atomicMax"},
        {"atomicMin"},
        {"atomicAnd"},
        {"atomicOr"},
        {"atomicXor"},
        {"atomicExchange"},
        {"atomicCompareExchangeWeak"},
        {"subgroupBallot"},
        {"subgroupBroadcast"},
        {"_kest_materialize"},
        {"<none>", kNotParsed},
    };
    return names;
}

// The core enumeration lacks workgroupUniformLoad and is otherwise the same.
const std::vector<Name>& CoreNames() {
    static const std::vector<Name> names = [] {
        std::vector<Name> core;
        for (const Name& name : WgslNames()) {
            // The string_view makes this a comparison of characters; two const char pointers would
            // compare addresses.
            if (std::string_view(name.text) != "workgroupUniformLoad") {
                core.push_back(name);
            }
        }
        return core;
    }();
    return names;
}

TEST(BuiltinFnTest, CoreNames) {
    ASSERT_EQ(CoreNames().size(), 117u);
    ExpectToString<core::BuiltinFn>(CoreNames());
    ExpectParse(CoreNames(), core::ParseBuiltinFn, core::BuiltinFn::kNone);
    EXPECT_EQ(static_cast<int>(core::BuiltinFn::kNone), 116);
    EXPECT_EQ(static_cast<int>(core::BuiltinFn::kKestMaterialize), 115);
    // A name that only WGSL has gives kNone here, the fallback that is also passed to ExpectParse.
    EXPECT_EQ(core::ParseBuiltinFn("workgroupUniformLoad"), core::BuiltinFn::kNone);
    EXPECT_EQ(core::ParseBuiltinFn("_kest_materialize"), core::BuiltinFn::kKestMaterialize);
    // 116 is the last enumerator and still has a text; 117 is the first value past the end.
    EXPECT_STREQ(core::ToString(static_cast<core::BuiltinFn>(116)), "<none>");
    EXPECT_STREQ(core::ToString(static_cast<core::BuiltinFn>(117)), "<unknown>");
}

TEST(BuiltinFnTest, WgslNames) {
    ASSERT_EQ(WgslNames().size(), 118u);
    ExpectToString<wgsl::BuiltinFn>(WgslNames());
    ExpectParse(WgslNames(), wgsl::ParseBuiltinFn, wgsl::BuiltinFn::kNone);
    EXPECT_EQ(static_cast<int>(wgsl::BuiltinFn::kNone), 117);
    // Casting the parse result to a number pins the position itself, which a comparison with the
    // enumerator would not do.
    EXPECT_EQ(static_cast<int>(wgsl::ParseBuiltinFn("workgroupUniformLoad")), 86);
    EXPECT_EQ(static_cast<int>(wgsl::ParseBuiltinFn("_kest_materialize")), 116);
    EXPECT_STREQ(wgsl::ToString(static_cast<wgsl::BuiltinFn>(117)), "<none>");
    EXPECT_STREQ(wgsl::ToString(static_cast<wgsl::BuiltinFn>(118)), "<unknown>");
}

// Pins the numbers of chosen builtins in both enumerations. They agree up to workgroupBarrier at
// 85; from textureBarrier on, the WGSL number is one higher, as in 86 and 87. These numbers are
// written out apart from the name list, so a reordering made in both the list and the enumeration
// still shows up here.
TEST(BuiltinFnTest, Landmarks) {
    struct Landmark {
        const char* text;
        int core;
        int wgsl;
    };
    const Landmark landmarks[] = {
        {"dot4I8Packed", 23, 23},
        {"dpdx", 25, 25},
        {"exp", 31, 31},
        {"fwidth", 41, 41},
        {"max", 50, 50},
        {"pack2x16float", 55, 55},
        {"pow", 60, 60},
        {"storageBarrier", 75, 75},
        {"unpack2x16float", 80, 80},
        {"workgroupBarrier", 85, 85},
        {"textureBarrier", 86, 87},
        {"textureSampleBaseClampToEdge", 99, 100},
        {"textureLoad", 101, 102},
        {"atomicLoad", 102, 103},
        {"subgroupBroadcast", 114, 115},
    };
    for (const Landmark& landmark : landmarks) {
        // Adds the builtin's name to a failure message, which would otherwise show only two
        // numbers.
        SCOPED_TRACE(landmark.text);
        EXPECT_EQ(static_cast<int>(core::ParseBuiltinFn(landmark.text)), landmark.core);
        EXPECT_EQ(static_cast<int>(wgsl::ParseBuiltinFn(landmark.text)), landmark.wgsl);
    }
}

// One predicate in both enumerations, with the values for which it must be true. The members are
// plain integers, and there are two sets because the numbers differ after 85.
struct PredicateCase {
    const char* name;
    bool (*core)(core::BuiltinFn);
    bool (*wgsl)(wgsl::BuiltinFn);
    std::set<int> core_members;
    std::set<int> wgsl_members;
};

// Both ends are included: Range(55, 59) holds five values. The set is empty when first is greater
// than last.
std::set<int> Range(int first, int last) {
    std::set<int> values;
    for (int v = first; v <= last; v++) {
        values.insert(v);
    }
    return values;
}

// Takes its first set by value and returns that copy enlarged, so the caller's set is unchanged.
// Values in both sets appear once.
std::set<int> Union(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Every predicate over every byte value: true exactly for its members.
TEST(BuiltinFnTest, Predicates) {
    // The numbers are positions in the name lists. Most WGSL sets are the core set, moved up by
    // one where it lies above 85. HasSideEffects differs by more: its WGSL set also has 86,
    // workgroupUniformLoad, which has no core counterpart. Its atomic range starts one after that
    // of IsAtomic, at 104 rather than 103, because atomicLoad is left out.
    const PredicateCase cases[] = {
        {"IsCoarseDerivative",
         core::IsCoarseDerivative,
         wgsl::IsCoarseDerivative,
         {26, 29, 42},
         {26, 29, 42}},
        {"IsFineDerivative",
         core::IsFineDerivative,
         wgsl::IsFineDerivative,
         {27, 30, 43},
         {27, 30, 43}},
        {"IsDerivative", core::IsDerivative, wgsl::IsDerivative,
         Union(Range(25, 30), Range(41, 43)), Union(Range(25, 30), Range(41, 43))},
        {"IsTexture", core::IsTexture, wgsl::IsTexture, Range(87, 101), Range(88, 102)},
        {"IsImageQuery",
         core::IsImageQuery,
         wgsl::IsImageQuery,
         {87, 90, 91, 92},
         {88, 91, 92, 93}},
        {"IsDataPacking", core::IsDataPacking, wgsl::IsDataPacking, Range(55, 59), Range(55, 59)},
        {"IsDataUnpacking", core::IsDataUnpacking, wgsl::IsDataUnpacking, Range(80, 84),
         Range(80, 84)},
        {"IsBarrier", core::IsBarrier, wgsl::IsBarrier, {75, 85, 86}, {75, 85, 87}},
        {"IsAtomic", core::IsAtomic, wgsl::IsAtomic, Range(102, 112), Range(103, 113)},
        {"IsDP4a", core::IsDP4a, wgsl::IsDP4a, {23, 24}, {23, 24}},
        {"IsSubgroup", core::IsSubgroup, wgsl::IsSubgroup, {113, 114}, {114, 115}},
        {"HasSideEffects", core::HasSideEffects, wgsl::HasSideEffects,
         Union({100}, Range(103, 112)), Union({86, 101}, Range(104, 113))},
    };
    for (const PredicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is an int because a uint8_t could never exceed 255 and the loop would not
        // end. The values past the last enumerator are included, and the predicates must be false
        // for them.
        for (int value = 0; value <= 255; value++) {
            SCOPED_TRACE(value);
            EXPECT_EQ(c.core(static_cast<core::BuiltinFn>(value)),
                      c.core_members.count(value) == 1);
            EXPECT_EQ(c.wgsl(static_cast<wgsl::BuiltinFn>(value)),
                      c.wgsl_members.count(value) == 1);
        }
    }
}

// Repeats the easily mistaken cases by enumerator, where the table above has only numbers.
// textureBarrier counts as a barrier and not as a texture builtin despite its name, and
// workgroupUniformLoad has side effects without counting as a barrier.
TEST(BuiltinFnTest, PredicatesByName) {
    EXPECT_FALSE(wgsl::IsTexture(wgsl::BuiltinFn::kTextureBarrier));
    EXPECT_TRUE(wgsl::IsTexture(wgsl::BuiltinFn::kTextureLoad));
    EXPECT_FALSE(wgsl::IsImageQuery(wgsl::BuiltinFn::kTextureGather));
    EXPECT_TRUE(wgsl::HasSideEffects(wgsl::BuiltinFn::kWorkgroupUniformLoad));
    EXPECT_FALSE(wgsl::HasSideEffects(wgsl::BuiltinFn::kAtomicLoad));
    EXPECT_FALSE(wgsl::HasSideEffects(wgsl::BuiltinFn::kTextureLoad));
    EXPECT_FALSE(wgsl::IsBarrier(wgsl::BuiltinFn::kWorkgroupUniformLoad));
    EXPECT_TRUE(core::IsBarrier(core::BuiltinFn::kTextureBarrier));
    // The predicates are usable in constant expressions.
    static_assert(core::IsAtomic(core::BuiltinFn::kAtomicCompareExchangeWeak));
    // kNone is 116, outside the atomic range of 102 to 112.
    static_assert(!core::IsAtomic(core::BuiltinFn::kNone));
}

}  // namespace
}  // namespace kest
