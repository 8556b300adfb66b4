// Tests of ScalarValue: the tag of each constructor, and accessors that do not convert.
#include "kest/lang/wgsl/inspector/scalar_value.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace kest::wgsl::inspector {
namespace {

// Builds values with each constructor and checks the kind and the bits that come back, including
// reads through an accessor of another kind.
TEST(ScalarValueTest, DefaultIsEmpty) {
    ScalarValue value;
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(value.IsBool());
    EXPECT_FALSE(value.IsU32());
    EXPECT_FALSE(value.IsI32());
    EXPECT_FALSE(value.IsFloat());
    EXPECT_EQ(value.GetKind(), ScalarValue::Kind::kEmpty);
}

TEST(ScalarValueTest, EachConstructorSetsItsKindAndValue) {
    ScalarValue yes(true);
    EXPECT_TRUE(yes.IsBool());
    EXPECT_FALSE(yes.IsEmpty());
    EXPECT_TRUE(yes.AsBool());
    EXPECT_FALSE(ScalarValue(false).AsBool());

    // All 32 bits are set, so a value narrowed or read as signed on the way would show.
    ScalarValue unsigned_value(std::numeric_limits<uint32_t>::max());
    EXPECT_TRUE(unsigned_value.IsU32());
    EXPECT_EQ(unsigned_value.AsU32(), 0xFFFFFFFFu);

    // The lowest int32_t has only its top bit set, which tests that the sign bit survives.
    ScalarValue signed_value(std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(signed_value.IsI32());
    EXPECT_EQ(signed_value.AsI32(), std::numeric_limits<int32_t>::min());

    ScalarValue float_value(-2.5f);
    EXPECT_TRUE(float_value.IsFloat());
    EXPECT_EQ(float_value.AsFloat(), -2.5f);

    // The kinds are numbered as the WebGPU side reads them.
    EXPECT_EQ(static_cast<uint32_t>(yes.GetKind()), 1u);
    EXPECT_EQ(static_cast<uint32_t>(unsigned_value.GetKind()), 2u);
    EXPECT_EQ(static_cast<uint32_t>(signed_value.GetKind()), 3u);
    EXPECT_EQ(static_cast<uint32_t>(float_value.GetKind()), 4u);
}

TEST(ScalarValueTest, AccessorsReadTheBitsWithoutConverting) {
    ScalarValue value(1.0f);
    // 1.0f has the bits 0x3F800000; an accessor that converted would return 1 here.
    EXPECT_EQ(value.AsU32(), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(value.AsI32(), std::bit_cast<int32_t>(1.0f));
    // The literal -1 is an int and picks the int32_t constructor; in two's complement it is all
    // ones, which reads as 4294967295 unsigned.
    EXPECT_EQ(ScalarValue(-1).AsU32(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kest::wgsl::inspector
