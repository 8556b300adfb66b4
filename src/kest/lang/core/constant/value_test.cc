// Tests of constant values: scalar and splat queries, class records, flags and equality.

#include "kest/lang/core/constant/value.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/math/hash.h"

namespace kest::core::constant {
namespace {

// Exercises scalars, splats and composites through the Value interface. Each test makes its own
// Manager, which supplies the types and the interned values. Values built on the stack bypass
// interning, so two equal ones are separate objects and Equal has to get past its identity check.
// Tests that provoke failed asserts set up an ICECaptureForTesting first and then read its
// reports.
TEST(ConstantValueTest, ScalarQueries) {
    Manager constants;
    auto* one = constants.Get(i32(1));
    EXPECT_EQ(one->Type(), constants.types.GetI32());
    EXPECT_EQ(one->Index(0), nullptr);
    EXPECT_EQ(one->NumElements(), 1u);
    EXPECT_FALSE(one->AllZero());
    EXPECT_FALSE(one->AnyZero());
    // The zero queries compare numbers, not bits: -0.0f == 0 holds, so -0 counts as zero although
    // it is interned apart from +0.
    EXPECT_TRUE(constants.Get(f32(-0.0f))->AllZero());
    EXPECT_TRUE(constants.Get(AFloat(-0.0))->AnyZero());
    EXPECT_TRUE(constants.Get(false)->AllZero());
    EXPECT_TRUE(constants.Get(u32(0))->AllZero());
}

TEST(ConstantValueTest, ClassRecords) {
    Manager constants;
    const Value* value = constants.Get(i32(3));
    EXPECT_STREQ(value->ClassRecord().name, "kest::core::constant::Scalar<kest::core::i32>");
    // Scalar<i32> derives from ScalarBase, Value and Node in turn, so all three answer true, while
    // Splat is a separate branch under Value.
    EXPECT_TRUE(value->Is<ScalarBase>());
    EXPECT_TRUE(value->Is<Value>());
    EXPECT_TRUE(value->Is<Node>());
    EXPECT_FALSE(value->Is<Splat>());
    EXPECT_STREQ(constants.Get(AFloat(1))->ClassRecord().name,
                 "kest::core::constant::Scalar<kest::core::AFloat>");
    EXPECT_STREQ(constants.Get(true)->ClassRecord().name, "kest::core::constant::Scalar<bool>");
}

TEST(ConstantValueTest, InternalValues) {
    Manager constants;
    auto internal = [](const Value* v) { return v->InternalValue(); };
    // The largest u32 keeps its magnitude in AInt; a detour through a signed 32-bit number would
    // turn it into -1, the result expected of i32(-1) below.
    EXPECT_EQ(std::get<AInt>(internal(constants.Get(u32(0xffffffffu)))).value, 4294967295ll);
    EXPECT_EQ(std::get<AInt>(internal(constants.Get(i32(-1)))).value, -1);
    EXPECT_EQ(std::get<AInt>(internal(constants.Get(true))).value, 1);
    EXPECT_EQ(std::get<AInt>(internal(constants.Get(false))).value, 0);
    // 0.5 and 0.25 are exact in binary at every width used here, so the widened values can be
    // compared without a tolerance.
    EXPECT_EQ(std::get<AFloat>(internal(constants.Get(f32(0.5f)))).value, 0.5);
    EXPECT_EQ(std::get<AFloat>(internal(constants.Get(f16(0.25f)))).value, 0.25);
    auto* vec2 = constants.types.GetVec2(constants.types.GetF32());
    auto* composite = constants.Composite(
        vec2, Vector<const Value*, 2>{constants.Get(f32(0)), constants.Get(f32(1))});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(internal(composite)));
}

TEST(ConstantValueTest, ValueAs) {
    Manager constants;
    EXPECT_EQ(constants.Get(i32(-3))->ValueAs<f32>().value, -3.0f);
    // Conversion to an integer drops the fraction, so 2.75 gives 2.
    EXPECT_EQ(constants.Get(f32(2.75f))->ValueAs<i32>().value, 2);
    // 1e30 is far above 2147483647, so the cast clamps to the i32 maximum, where a plain C++ cast
    // would be undefined. In the same way -1e30 clamps to 0, the lowest u32.
    EXPECT_EQ(constants.Get(AFloat(1e30))->ValueAs<i32>().value,
              std::numeric_limits<int32_t>::max());
    EXPECT_EQ(constants.Get(AFloat(-1e30))->ValueAs<u32>().value, 0u);
    EXPECT_EQ(constants.Get(true)->ValueAs<u32>().value, 1u);
    EXPECT_EQ(constants.Get(u32(7))->ValueAs<bool>(), true);
    // int64_t is not a Number, so RawOf leaves it as it is; for i32 or f32 it picks the wrapped
    // raw type.
    EXPECT_EQ(constants.Get(AInt(5))->ValueAs<int64_t>(), 5);
    auto* vec2 = constants.types.GetVec2(constants.types.GetF32());
    auto* composite = constants.Composite(
        vec2, Vector<const Value*, 2>{constants.Get(f32(3)), constants.Get(f32(1))});
    // A composite has no internal value and takes the monostate branch, so the result is 0 even
    // though its first element is 3.
    EXPECT_EQ(composite->ValueAs<f32>().value, 0.0f);
}

TEST(ConstantValueTest, SplatQueries) {
    Manager constants;
    auto* vec4 = constants.types.GetVec4(constants.types.GetF32());
    auto* zero = constants.Get(f32(-0.0f));
    auto* splat = constants.Splat(vec4, zero, 4);
    EXPECT_EQ(splat->Index(3), zero);
    // With a count of 4, index 3 is the last that yields the element; from 4 on, Index returns
    // null.
    EXPECT_EQ(splat->Index(4), nullptr);
    EXPECT_EQ(splat->NumElements(), 4u);
    EXPECT_TRUE(splat->AllZero());
    EXPECT_TRUE(splat->AnyZero());
}

// A splat's hash, kept from its making, is that of its type, its element's hash and its count,
// at every level of a splat of splats.
TEST(ConstantValueTest, SplatHashes) {
    Manager constants;
    auto* f32_type = constants.types.GetF32();
    const Value* value = constants.Get(f32(2.0f));
    const core::type::Type* type = f32_type;
    // Each turn wraps the previous splat in an array over its type: 4 of f32, then 1 of those,
    // then 3, then 1. `value` must move on only at the end of the turn, because the expected hash
    // is computed from the element, not from the new splat.
    for (uint64_t count : {4u, 1u, 3u, 1u}) {
        type = constants.types.array(type, static_cast<uint32_t>(count));
        auto* splat = constants.Splat(type, value, count);
        EXPECT_EQ(splat->Hash(), kest::Hash(type, value->Hash(), count));
        // The same splat made again on the stack, as a lookup makes it, hashes alike.
        EXPECT_EQ(Splat(type, value, count).Hash(), splat->Hash());
        value = splat;
    }
    // The type and count are those of the outermost level, so only the element's hash can make the
    // two results differ.
    EXPECT_NE(constants.Splat(type, constants.Get(f32(1.0f)), 1)->Hash(), value->Hash());
    // A splat without an element hashes as one of element hash 0.
    EXPECT_EQ(Splat(f32_type, nullptr, 2).Hash(), kest::Hash(f32_type, uint64_t{0}, uint64_t{2}));
}

TEST(ConstantValueTest, CompositeFlagsAreTheCreators) {
    Manager constants;
    auto* vec2 = constants.types.GetVec2(constants.types.GetF32());
    auto* zero = constants.Get(f32(0));
    auto* one = constants.Get(f32(1));
    // The two false flags contradict the zero elements on purpose: the queries must return what
    // the creator passed, without looking at the elements.
    auto* composite =
        constants.Get<Composite>(vec2, Vector<const Value*, 2>{zero, zero}, false, false);
    EXPECT_FALSE(composite->AllZero());
    EXPECT_FALSE(composite->AnyZero());
    EXPECT_EQ(composite->Index(1), zero);
    EXPECT_EQ(composite->Index(2), nullptr);
    EXPECT_EQ(composite->NumElements(), 2u);
    EXPECT_NE(composite, constants.Composite(vec2, Vector<const Value*, 2>{zero, one}));
}

TEST(ConstantValueTest, EmptyCompositeIsAnInternalError) {
    // With the capture in place a failed KEST_ASSERT is recorded and execution goes on, so the
    // constructor finishes and `empty` can still be queried.
    ICECaptureForTesting ice;
    Manager constants;
    // Built directly rather than through the manager, so the constructor runs once and exactly one
    // message is expected.
    Composite empty(constants.types.GetF32(), {}, true, false);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(!elements.IsEmpty())"});
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/constant/composite.cc");
    EXPECT_EQ(empty.Index(0), nullptr);
}

TEST(ConstantValueTest, Equality) {
    Manager constants;
    auto* i32_type = constants.types.GetI32();
    auto* f32_type = constants.types.GetF32();
    // Floating-point scalars compare by their bits: the two zeros differ.
    Scalar<f32> plus_zero(f32_type, f32(0.0f));
    Scalar<f32> minus_zero(f32_type, f32(-0.0f));
    Scalar<f32> minus_zero_again(f32_type, f32(-0.0f));
    // The hash covers the sign bit, 0x00000000 against 0x80000000, so Equal already answers false
    // at its hash comparison.
    EXPECT_NE(plus_zero.Hash(), minus_zero.Hash());
    EXPECT_FALSE(plus_zero.Equal(&minus_zero));
    EXPECT_FALSE(minus_zero.Equal(&plus_zero));
    EXPECT_TRUE(minus_zero.Equal(&minus_zero_again));
    EXPECT_EQ(minus_zero.Hash(), minus_zero_again.Hash());
    Scalar<AFloat> abstract_plus_zero(constants.types.GetAFloat(), AFloat(0.0));
    Scalar<AFloat> abstract_minus_zero(constants.types.GetAFloat(), AFloat(-0.0));
    EXPECT_FALSE(abstract_plus_zero.Equal(&abstract_minus_zero));
    Scalar<f16> half_plus_zero(constants.types.GetF16(), f16(0.0f));
    Scalar<f16> half_minus_zero(constants.types.GetF16(), f16(-0.0f));
    EXPECT_FALSE(half_plus_zero.Equal(&half_minus_zero));

    Scalar<i32> i_one(i32_type, i32(1));
    Scalar<u32> u_one(constants.types.GetU32(), u32(1));
    // The number is 1 on both sides; the type, which is part of the hash, is what separates them.
    EXPECT_FALSE(i_one.Equal(&u_one));
    Scalar<i32> i_one_again(i32_type, i32(1));
    EXPECT_TRUE(i_one.Equal(&i_one_again));
    Scalar<i32> i_two(i32_type, i32(2));
    EXPECT_FALSE(i_one.Equal(&i_two));

    // A splat and a composite of the same elements: different shapes hash differently.
    auto* vec2 = constants.types.GetVec2(f32_type);
    auto* one = constants.Get(f32(1));
    Splat splat(vec2, one, 2);
    Composite composite(vec2, Vector<const Value*, 2>{one, one}, false, false);
    EXPECT_NE(splat.Hash(), composite.Hash());
    EXPECT_FALSE(splat.Equal(&composite));
    EXPECT_FALSE(composite.Equal(&splat));

    // Deep equality of composites made of equal but distinct elements.
    Scalar<f32> two_a(f32_type, f32(2));
    // The manager would return one object for both twos; stack scalars give element 1 two
    // addresses, so the composites are equal only if the comparison goes into the elements.
    // Element 0 is shared and is settled by identity.
    Scalar<f32> two_b(f32_type, f32(2));
    Composite a(vec2, Vector<const Value*, 2>{one, &two_a}, false, false);
    Composite b(vec2, Vector<const Value*, 2>{one, &two_b}, false, false);
    EXPECT_TRUE(a.Equal(&b));
}

TEST(ConstantValueTest, EqualityComparesSplatsWithCompositesWhenHashesMeet) {
    // Equal hashes are required before elements are compared; two splats of equal elements
    // compare through their elements.
    Manager constants;
    auto* arr = constants.types.array(constants.types.GetI32(), 3);
    Scalar<i32> x(constants.types.GetI32(), i32(9));
    Scalar<i32> y(constants.types.GetI32(), i32(9));
    Splat a(arr, &x, 3);
    Splat b(arr, &y, 3);
    // x and y are different objects with equal hashes, so the splats hash alike and the answer
    // comes from comparing their elements at index 0.
    EXPECT_TRUE(a.Equal(&b));
    Scalar<i32> z(constants.types.GetI32(), i32(8));
    Splat c(arr, &z, 3);
    EXPECT_FALSE(a.Equal(&c));
    // A runtime-sized array has no values to compare.
    auto* runtime = constants.types.GetRuntimeArray(constants.types.GetI32());
    Splat d(runtime, &x, 3);
    Splat e(runtime, &y, 3);
    // d and e have the same type, element hash and count, so their hashes agree; the false comes
    // from the array type having no constant count.
    EXPECT_FALSE(d.Equal(&e));
}

TEST(ConstantValueTest, NonFiniteFloatsAreInternalErrors) {
    ICECaptureForTesting ice;
    Manager constants;
    auto* nan = constants.Get(f32(std::numeric_limits<float>::quiet_NaN()));
    // Once for the lookup key, once for the stored value.
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{"KEST_ASSERT(std::isfinite(v.value))",
                                                        "KEST_ASSERT(std::isfinite(v.value))"}));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/constant/scalar.h");
    // The assert only reports here: the NaN is still stored and returned. It is not zero either,
    // since NaN == 0 is false.
    EXPECT_TRUE(std::isnan(nan->value.value));
    EXPECT_FALSE(nan->AllZero());
    // Equal returns true on identity, whereas comparing the floats with == would say that a NaN
    // differs from itself.
    EXPECT_TRUE(nan->Equal(nan));
    // Interned by its bits: the same NaN again is the same value (one more report, for the lookup
    // key), and a NaN of another payload is a value of its own.
    EXPECT_EQ(constants.Get(f32(std::numeric_limits<float>::quiet_NaN())), nan);
    EXPECT_EQ(ice.Reports().size(), 3u);
    // The bit cast sets the exact payload, so BitsOf sees a different pattern and the manager
    // makes a new value.
    auto* other_nan = constants.Get(f32(std::bit_cast<float>(0x7fc00001u)));
    EXPECT_NE(other_nan, nan);
    EXPECT_FALSE(other_nan->Equal(nan));
    constants.Get(AFloat(std::numeric_limits<double>::infinity()));
    // The second NaN and the infinity are both new, and each reports twice, for the lookup key and
    // the stored value: 3 + 2 + 2 = 7.
    EXPECT_EQ(ice.Reports().size(), 7u);
}

}  // namespace
}  // namespace kest::core::constant
