// Tests of Number and of f16 quantization and bit patterns against the IEEE 754 layout.

#include "kest/lang/core/number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/math/hash.h"

namespace kest::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t BitsOf(float v) {
    return std::bit_cast<uint32_t>(v);
}

// The value of a binary16 pattern, computed with the C library from the IEEE 754 layout: sign,
// five exponent bits with bias 15, ten mantissa bits. Only for finite patterns.
float ReferenceHalf(uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1f;
    const int mantissa = bits & 0x3ff;
    const double magnitude =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return static_cast<float>((bits & 0x8000) ? -magnitude : magnitude);
}

bool IsNaNPattern(uint16_t bits) {
    return (bits & 0x7c00) == 0x7c00 && (bits & 0x3ff) != 0;
}

TEST(NumberTest, EqualityAndHash) {
    EXPECT_EQ(AFloat(0.0), AFloat(-0.0));
    EXPECT_EQ(AFloat(0.0).HashCode(), AFloat(-0.0).HashCode());
    EXPECT_EQ(f32(0.0f).HashCode(), f32(-0.0f).HashCode());
    EXPECT_EQ(f16(0.0f).HashCode(), f16(-0.0f).HashCode());
    EXPECT_NE(AFloat(std::nan("")), AFloat(std::nan("")));
    EXPECT_NE(AFloat(1.0), AFloat(-1.0));

    // The byte hash of the value: 8 bytes for the abstract kinds, 4 for the others.
    const int64_t aint = -5;
    EXPECT_EQ(AInt(aint).HashCode(), HashBytes(&aint, 8));
    const double afloat = 1.5;
    EXPECT_EQ(AFloat(afloat).HashCode(), HashBytes(&afloat, 8));
    const int32_t i = 7;
    EXPECT_EQ(i32(i).HashCode(), HashBytes(&i, 4));
    const uint32_t u = 0xfffffffe;
    EXPECT_EQ(u32(u).HashCode(), HashBytes(&u, 4));
    const float f = 0.25f;
    EXPECT_EQ(f32(f).HashCode(), HashBytes(&f, 4));
    EXPECT_EQ(f16(f).HashCode(), HashBytes(&f, 4));
    const uint64_t zero = 0;
    EXPECT_EQ(AFloat(-0.0).HashCode(), HashBytes(&zero, 8));
    // The hash containers find the member hash.
    EXPECT_EQ(Hasher<f32>{}(f32(f)), f32(f).HashCode());
}

TEST(NumberTest, Storage) {
    EXPECT_EQ(sizeof(AInt), 8u);
    EXPECT_EQ(sizeof(AFloat), 8u);
    EXPECT_EQ(sizeof(i32), 4u);
    EXPECT_EQ(sizeof(u32), 4u);
    EXPECT_EQ(sizeof(f32), 4u);
    EXPECT_EQ(sizeof(f16), 4u);
    EXPECT_EQ(AInt().value, 0);
    EXPECT_EQ(u32(-1).value, 0xffffffffu);
    EXPECT_EQ(BitsOf(f16().value), 0u);
}

// `v`, hidden from the compiler's constant folding, so that conversions happen at run time.
template <typename T>
T Opaque(T v) {
    volatile T hidden = v;
    return hidden;
}

TEST(NumberTest, FloatsBeyondAnIntegerRangeClamp) {
    const double kNaN = std::nan("");
    EXPECT_EQ(i32(Opaque(1e10)).value, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(i32(Opaque(-1e10)).value, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i32(Opaque(2147483648.0f)).value, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(i32(Opaque(-2147483648.0f)).value, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i32(Opaque(kNaN)).value, 0);
    EXPECT_EQ(u32(Opaque(-1.5)).value, 0u);
    EXPECT_EQ(u32(Opaque(4294967296.0)).value, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(u32(Opaque(-kInf)).value, 0u);
    EXPECT_EQ(AInt(Opaque(1e30)).value, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(AInt(Opaque(9223372036854775807.0)).value, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(AInt(Opaque(-kInf)).value, std::numeric_limits<int64_t>::min());
    // In range, a float is truncated toward zero as the C++ conversion does.
    EXPECT_EQ(i32(Opaque(-2.75)).value, -2);
    EXPECT_EQ(i32(Opaque(2147483520.0f)).value, 2147483520);
    EXPECT_EQ(AInt(Opaque(-9007199254740993.0)).value, -9007199254740992);
}

TEST(F16Test, QuantizeEdges) {
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {65504.0f, 65504.0f},
        {65504.5f, kInf},
        {65535.0f, kInf},
        {-65504.0f, -65504.0f},
        {-65520.0f, -kInf},
        {kInf, kInf},
        {-kInf, -kInf},
        {1.0f + 0x1p-11f, 1.0f},  // Truncated, not rounded to nearest.
        {1.0f + 0x1p-10f, 1.0f + 0x1p-10f},
        {-(1.0f + 0x1p-11f), -1.0f},
        {0x1p-14f, 0x1p-14f},
        {6e-8f, 0x1p-24f},
        {0x1p-24f, 0x1p-24f},
        {3e-8f, 0.0f},
        {-3e-8f, -0.0f},
        {0.0f, 0.0f},
        {-0.0f, -0.0f},
        {0x1.ffcp-15f, 0x1.ff8p-15f},  // Largest subnormal half, then one bit too many.
        {0.1f, 0x1.998p-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
        EXPECT_EQ(BitsOf(f16::Quantize(c.in)), BitsOf(c.out));
    }
    const float nan = std::bit_cast<float>(0x7fc01234u);
    EXPECT_EQ(BitsOf(f16::Quantize(nan)), 0x7fc01234u);
    EXPECT_EQ(BitsOf(f16::Quantize(-nan)), 0xffc01234u);
}

TEST(F16Test, ConstructionQuantizes) {
    EXPECT_EQ(f16(1.0f + 0x1p-11f).value, 1.0f);
    EXPECT_EQ(f16(100000.0).value, kInf);
    EXPECT_EQ(f16(3e-8).value, 0.0f);
    EXPECT_EQ(f16(2).value, 2.0f);
}

// Quantize gives the half of largest magnitude not above |v| (an infinity above 65504), for
// values next to every finite half and for a spread of floats over the whole range.
TEST(F16Test, QuantizeTowardZero) {
    std::vector<float> halves;  // The non-negative finite halves, in ascending order.
    for (uint32_t bits = 0; bits <= 0x7bff; bits++) {
        halves.push_back(ReferenceHalf(static_cast<uint16_t>(bits)));
    }
    auto expected = [&](float v) {
        const float magnitude = std::fabs(v);
        if (magnitude > 65504.0f) {
            return std::copysign(kInf, v);
        }
        const float below = *(std::upper_bound(halves.begin(), halves.end(), magnitude) - 1);
        return std::copysign(below, v);
    };
    std::vector<float> inputs;
    for (float half : halves) {
        for (float v : {half, std::nextafter(half, kInf), std::nextafter(half, 0.0f)}) {
            inputs.push_back(v);
            inputs.push_back(-v);
        }
    }
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
        if (!std::isnan(v)) {
            inputs.push_back(v);
        }
    }
    size_t failures = 0;
    for (float v : inputs) {
        if (BitsOf(f16::Quantize(v)) != BitsOf(expected(v)) && failures++ < 10) {
            ADD_FAILURE() << "Quantize(" << std::hexfloat << v << ") = " << f16::Quantize(v)
                          << ", expected " << expected(v);
        }
    }
    EXPECT_EQ(failures, 0u);
}

TEST(F16Test, BitsRepresentationEdges) {
    struct Case {
        float value;
        uint16_t bits;
    };
    const Case cases[] = {
        {1.0f, 0x3c00},     {-2.0f, 0xc000},    {65504.0f, 0x7bff},     {-65504.0f, 0xfbff},
        {0x1p-14f, 0x0400}, {0x1p-24f, 0x0001}, {-0.0f, 0x8000},        {0.0f, 0x0000},
        {kInf, 0x7c00},     {-kInf, 0xfc00},    {0x1.ff8p-15f, 0x03ff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.value);
        EXPECT_EQ(f16(c.value).BitsRepresentation(), c.bits);
    }
    EXPECT_EQ(f16(std::nanf("")).BitsRepresentation(), 0x7e00);
    EXPECT_EQ(f16(-std::nanf("")).BitsRepresentation(), 0x7e00);
}

TEST(F16Test, FromBitsEdges) {
    EXPECT_EQ(f16::FromBits(0x3555).value, 0.333251953125f);
    EXPECT_EQ(f16::FromBits(0x0001).value, 0x1p-24f);
    EXPECT_EQ(BitsOf(f16::FromBits(0x8000).value), 0x80000000u);
    EXPECT_EQ(BitsOf(f16::FromBits(0xfe00).value), 0x7fc00000u);
    EXPECT_EQ(f16::FromBits(0xfc00).value, -kInf);
    EXPECT_EQ(f16::FromBits(0x7c00).value, kInf);
}

// Every one of the 65,536 patterns: the value against the C library's reading of the layout,
// and the round trip back to the same pattern. NaN patterns all become the positive quiet NaN.
TEST(F16Test, AllPatterns) {
    size_t failures = 0;
    for (uint32_t b = 0; b <= 0xffff; b++) {
        const auto bits = static_cast<uint16_t>(b);
        const f16 half = f16::FromBits(bits);
        bool ok;
        if (IsNaNPattern(bits)) {
            ok = BitsOf(half.value) == 0x7fc00000u && half.BitsRepresentation() == 0x7e00;
        } else if ((bits & 0x7fff) == 0x7c00) {
            ok =
                half.value == ((bits & 0x8000) ? -kInf : kInf) && half.BitsRepresentation() == bits;
        } else {
            ok = BitsOf(half.value) == BitsOf(ReferenceHalf(bits)) &&
                 half.BitsRepresentation() == bits;
        }
        if (!ok && failures++ < 10) {
            ADD_FAILURE() << "pattern 0x" << std::hex << b;
        }
    }
    EXPECT_EQ(failures, 0u);
}

#ifdef __FLT16_MAX__
// The compiler's own binary16 type agrees on every non-NaN pattern, both ways.
TEST(F16Test, AllPatternsAgreeWithFloat16) {
    size_t failures = 0;
    for (uint32_t b = 0; b <= 0xffff; b++) {
        const auto bits = static_cast<uint16_t>(b);
        if (IsNaNPattern(bits)) {
            continue;
        }
        const float native = static_cast<float>(std::bit_cast<_Float16>(bits));
        const f16 half = f16::FromBits(bits);
        // Every half converts to float exactly, so rounding of the native conversion back to
        // _Float16 cannot hide a difference.
        const auto native_bits = std::bit_cast<uint16_t>(static_cast<_Float16>(half.value));
        if ((BitsOf(half.value) != BitsOf(native) || native_bits != bits ||
             f16(native).BitsRepresentation() != bits) &&
            failures++ < 10) {
            ADD_FAILURE() << "pattern 0x" << std::hex << b;
        }
    }
    EXPECT_EQ(failures, 0u);
}
#endif

// A value that is no half (written into the field directly) has no pattern: an internal compiler
// error, and the NaN pattern in its place.
TEST(F16ErrorTest, BitsRepresentationOfNonHalf) {
    for (float v : {1e10f, -1e10f, 1e-10f, -1e-10f}) {
        SCOPED_TRACE(v);
        ICECaptureForTesting capture;
        f16 half;
        half.value = v;
        EXPECT_EQ(half.BitsRepresentation(), 0x7e00);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].file, "src/kest/lang/core/number.cc");
        EXPECT_EQ(capture.Reports()[0].message, "KEST_UNREACHABLE ");
    }
}

TEST(F16ErrorTest, ValidUseReportsNothing) {
    ICECaptureForTesting capture;
    for (uint32_t b = 0; b <= 0xffff; b++) {
        (void)f16::FromBits(static_cast<uint16_t>(b)).BitsRepresentation();
    }
    (void)f16::Quantize(1e-6f);
    EXPECT_TRUE(capture.Reports().empty());
}

}  // namespace
}  // namespace kest::core
