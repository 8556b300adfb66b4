// Tests of the bit and alignment helpers and of the half conversions against the compiler.

#include "vorn/common/math.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(MathTest, BitScans) {
    EXPECT_EQ(LowestSetBitIndex(1u), 0u);
    EXPECT_EQ(LowestSetBitIndex(0x80000000u), 31u);
    EXPECT_EQ(LowestSetBitIndex(0x00F0u), 4u);

    EXPECT_EQ(Log2(uint32_t(1)), 0u);
    EXPECT_EQ(Log2(uint32_t(0xFFFFFFFF)), 31u);
    EXPECT_EQ(Log2(uint32_t(256)), 8u);
    EXPECT_EQ(Log2(uint32_t(257)), 8u);
    EXPECT_EQ(Log2(uint64_t(1) << 40), 40u);
    EXPECT_EQ(Log2(~uint64_t(0)), 63u);
    EXPECT_EQ(Log2(uint32_t(0)), 0u);
    EXPECT_EQ(Log2(uint64_t(0)), 0u);
}

TEST(MathTest, PowersOfTwo) {
    struct Case {
        uint64_t value;
        uint64_t next;
    };
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {(uint64_t(1) << 40) + 1, uint64_t(1) << 41},
        {uint64_t(1) << 63, uint64_t(1) << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NextPowerOfTwo(c.value), c.next);
    }

    EXPECT_TRUE(IsPowerOfTwo(1));
    EXPECT_TRUE(IsPowerOfTwo(uint64_t(1) << 63));
    EXPECT_FALSE(IsPowerOfTwo(6));
    EXPECT_FALSE(IsPowerOfTwo(0));
}

TEST(MathTest, AlignmentAndRounding) {
    EXPECT_TRUE(IsAligned(uint64_t(512), uint64_t(256)));
    EXPECT_FALSE(IsAligned(uint64_t(257), uint64_t(256)));
    EXPECT_TRUE(IsAligned(uint32_t(12), uint32_t(4)));
    EXPECT_FALSE(IsAligned(uint32_t(14), uint32_t(4)));
    alignas(16) char buffer[32];
    EXPECT_TRUE(IsAligned(static_cast<const void*>(buffer), 16));
    EXPECT_FALSE(IsAligned(static_cast<const void*>(buffer + 1), 2));

    EXPECT_EQ(RoundUp(0, 256), 0u);
    EXPECT_EQ(RoundUp(257, 256), 512u);
    EXPECT_EQ(RoundUp(256, 256), 256u);
    // Not only powers of two.
    EXPECT_EQ(RoundUp(10, 3), 12u);
}

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(MathTest, Float32ToFloat16) {
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-1e10f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {0x1p-14f, 0x0400},    // smallest normal half
        {0x1p-24f, 0x0001},    // smallest subnormal half
        {0x1p-25f, 0x0000},    // a tie between 0 and the smallest subnormal: even
        {0x1.8p-24f, 0x0002},  // a tie between 1 and 2 subnormal steps: even
        {-0x1p-24f, 0x8001},
        {1e-30f, 0x0000},
        {1.0f + 0x1p-11f, 0x3C00},    // halfway between two halves: to the even one
        {1.0f + 0x1.8p-10f, 0x3C02},  // halfway again, rounding up to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Float32ToFloat16(c.value), c.half);
    }
    EXPECT_EQ(Float32ToFloat16(std::numeric_limits<float>::quiet_NaN()), 0x7FFF);
    EXPECT_EQ(Float32ToFloat16(-std::numeric_limits<float>::quiet_NaN()), 0x7FFF);
    EXPECT_EQ(Float32ToFloat16(FloatFromBits(0x7F800001)), 0x7FFF);
}

TEST(MathTest, Float16ToFloat32) {
    EXPECT_EQ(Float16ToFloat32(0x3C00), 1.0f);
    EXPECT_EQ(Float16ToFloat32(0xC000), -2.0f);
    EXPECT_EQ(Float16ToFloat32(0x7BFF), 65504.0f);
    EXPECT_EQ(Float16ToFloat32(0x0001), 0x1p-24f);
    EXPECT_EQ(Float16ToFloat32(0x7C00), 65536.0f);
    EXPECT_GE(Float16ToFloat32(0x7E00), 65536.0f);
    EXPECT_TRUE(std::signbit(Float16ToFloat32(0x8000)));

    EXPECT_TRUE(IsFloat16NaN(0x7C01));
    EXPECT_TRUE(IsFloat16NaN(0xFE00));
    EXPECT_FALSE(IsFloat16NaN(0x7C00));
    EXPECT_FALSE(IsFloat16NaN(0x3C00));
}

#if defined(__FLT16_MAX__)
// The compiler's IEEE half type is the outside reference: every finite half converts to the same
// float, and converting that float back gives the same half.
TEST(MathTest, HalfConversionsAgreeWithTheCompiler) {
    for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        uint16_t half = static_cast<uint16_t>(bits);
        if ((half & 0x7C00) == 0x7C00) {
            continue;  // infinities and NaNs convert differently by design
        }
        _Float16 reference;
        std::memcpy(&reference, &half, sizeof(half));
        float value = Float16ToFloat32(half);
        ASSERT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(float(reference)))
            << std::hex << bits;
        ASSERT_EQ(Float32ToFloat16(value), half) << std::hex << bits;
    }
    // Floats between halves in the normal range round as the compiler rounds.
    for (uint32_t bits = 0x38800000; bits < 0x477FF000; bits += 0x1F3) {
        float value = FloatFromBits(bits);
        _Float16 reference = static_cast<_Float16>(value);
        uint16_t expected;
        std::memcpy(&expected, &reference, sizeof(expected));
        ASSERT_EQ(Float32ToFloat16(value), expected) << std::hex << bits;
    }
}
#endif

TEST(MathTest, SRGBToLinear) {
    EXPECT_EQ(SRGBToLinear(-1.0f), 0.0f);
    EXPECT_EQ(SRGBToLinear(0.0f), 0.0f);
    EXPECT_EQ(SRGBToLinear(0.04f), 0.04f / 12.92f);
    EXPECT_EQ(SRGBToLinear(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(SRGBToLinear(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(SRGBToLinear(0.5f), std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
    // The standard sRGB curve puts 0.5 at about 0.214.
    EXPECT_NEAR(SRGBToLinear(0.5f), 0.21404f, 1e-5);
}

}  // namespace
}  // namespace vorn
