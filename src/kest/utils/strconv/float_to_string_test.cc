// Tests of float and double text against the C library, and of bit-preserving text.

#include "kest/utils/strconv/float_to_string.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "kest/utils/text/string_stream.h"

namespace kest::strconv {
namespace {

// Checks the decimal and the bit-preserving writers against hand-written texts and against what
// the C library prints for the same value. Bit patterns become values through FloatFromBits and
// DoubleFromBits, the function under test writes them, and strtof or strtod reads the text back
// for a comparison through BitsOf. Bits are compared there because 0.0 equals -0.0 as a value,
// which would hide a lost sign. The random tests use fixed seeds, so a failing input comes up
// again on the next run.
float FloatFromBits(uint32_t bits) {
    float value;
    // Copying the bytes keeps the pattern, where a cast would convert the number: 0x3fc00000
    // becomes 1.5f, not 1069547520.0f.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double DoubleFromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The argument's type picks the overload, so a result of strtof is compared as 32 bits and one of
// strtod as 64.
uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// The decimal text as the C library builds it: "%.20f" with trailing zeros dropped (one digit
/// kept after the point) when that reads back, "%.<general_digits>g" otherwise.
template <typename F>
std::string ExpectedDecimal(F value, int general_digits) {
    // The longest text is that of -DBL_MAX: a sign, 309 digits, the point, 20 decimals and the
    // terminator, 332 characters in all.
    char text[512];
    std::snprintf(text, sizeof(text), "%.20f", static_cast<double>(value));
    bool reads_back = false;
    if constexpr (sizeof(F) == 4) {
        // Narrowing before the comparison asks whether the float comes back; the text need not
        // give the exact double that the float widens to.
        reads_back = static_cast<float>(std::strtod(text, nullptr)) == value;
    } else {
        reads_back = std::strtod(text, nullptr) == value;
    }
    // 3e-25f prints as zeros only, reads back as 0 and falls through to the general format.
    // Infinity does read back, and its text has no trailing zero to drop.
    if (reads_back) {
        std::string fixed = text;
        // Looking at the character before the last one keeps a digit after the point:
        // "100.00000000000000000000" shrinks to "100.0" and stops there.
        while (fixed.size() > 1 && fixed.back() == '0' && fixed[fixed.size() - 2] != '.') {
            fixed.pop_back();
        }
        return fixed;
    }
    // 9 digits tell any two floats apart and 17 any two doubles. The format drops trailing zeros
    // itself, so 1e-30f gives "1e-30".
    std::snprintf(text, sizeof(text), "%.*g", general_digits, static_cast<double>(value));
    return text;
}

struct FloatCase {
    float value;
    const char* text;
};

TEST(FloatToStringTest, KnownValues) {
    // The two small values vanish within 20 decimals and so need an exponent. FLT_MAX is a whole
    // number, so its fixed form spells out all 39 digits.
    const FloatCase cases[] = {
        {1.0f, "1.0"},
        {1.5f, "1.5"},
        {100.0f, "100.0"},
        {-2.25f, "-2.25"},
        {0.1f, "0.10000000149011611938"},
        {3e-25f, "3.00000006e-25"},
        {1e-30f, "1e-30"},
        {FLT_MAX, "340282346638528859811704183484516925440.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToString(c.value), c.text);
        // Every decimal form must read back exactly through the C library.
        EXPECT_EQ(BitsOf(std::strtof(c.text, nullptr)), BitsOf(c.value));
    }
}

TEST(FloatToStringTest, StreamWritesTheSameText) {
    StringStream out;
    // The literal 1.5 is a double, so one statement covers the stream's output for both widths.
    out << 0.1f << " " << 1.5 << " " << 3e-25f;
    EXPECT_EQ(out.str(), "0.10000000149011611938 1.5 3.00000006e-25");
}

TEST(FloatToStringTest, NonFiniteValuesThroughTheStream) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(FloatToString(inf), ExpectedDecimal(inf, 9));
    EXPECT_EQ(FloatToString(-inf), ExpectedDecimal(-inf, 9));
    // A NaN never compares equal to what it reads back as, so it takes the general form.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    char general[64];
    // The spelling of a NaN is left to the C library, so the expected text is printed here, not
    // written out.
    std::snprintf(general, sizeof(general), "%.9g", static_cast<double>(nan));
    EXPECT_EQ(FloatToString(nan), general);
    std::snprintf(general, sizeof(general), "%.17g", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::quiet_NaN()), general);
}

TEST(FloatToStringTest, DoubleKnownValues) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {100.0, "100.0"},
        {-0.0, "-0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DoubleToString(c.value), c.text);
    }
    // These texts can run to hundreds of digits, so they are built by ExpectedDecimal; the
    // smallest values take the general form.
    for (double value : {0.1, 1e-30, DBL_MIN, DBL_MAX, std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(value);
        const std::string text = DoubleToString(value);
        EXPECT_EQ(text, ExpectedDecimal(value, 17));
        EXPECT_EQ(BitsOf(std::strtod(text.c_str(), nullptr)), BitsOf(value));
    }
}

TEST(FloatToStringTest, RandomFloatsMatchTheCLibraryAndReadBack) {
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread the values evenly over the exponents, which random numbers from a
        // range would not do. Infinities stay in; NaNs are skipped because they never compare
        // equal and decimal text need not keep their payload.
        const float value = FloatFromBits(static_cast<uint32_t>(random()));
        if (std::isnan(value)) {
            continue;
        }
        const std::string text = FloatToString(value);
        // A fatal assertion ends the test at the first bad value, so one defect does not print
        // thousands of failures.
        ASSERT_EQ(text, ExpectedDecimal(value, 9)) << "bits 0x" << std::hex << BitsOf(value);
        ASSERT_EQ(BitsOf(std::strtof(text.c_str(), nullptr)), BitsOf(value)) << text;
    }
}

TEST(FloatToStringTest, RandomDoublesMatchTheCLibraryAndReadBack) {
    std::mt19937_64 random(54321);
    for (int i = 0; i < 20000; ++i) {
        // Most values below one are too small for 20 decimals and take the general form, while
        // large ones print up to 309 digits before the point.
        const double value = DoubleFromBits(random());
        if (std::isnan(value)) {
            continue;
        }
        const std::string text = DoubleToString(value);
        ASSERT_EQ(text, ExpectedDecimal(value, 17)) << "bits 0x" << std::hex << BitsOf(value);
        ASSERT_EQ(BitsOf(std::strtod(text.c_str(), nullptr)), BitsOf(value)) << text;
    }
}

struct BitsCase {
    // Held as an integer up to the call, because NaN payloads have no plain literal.
    uint32_t bits;
    const char* text;
};

TEST(FloatToBitPreservingStringTest, SpecialValues) {
    // Infinities and NaNs get exponent 128, one above the largest normal exponent, with the
    // mantissa as the fraction: 0x7fa00000 has mantissa 0x200000, a quarter of 2^23, hence
    // "0x1.4p+128".
    const BitsCase cases[] = {
        {0x00000000, "0.0"},         // zero
        {0x80000000, "-0.0"},        // negative zero
        {0x7f800000, "0x1p+128"},    // infinity
        {0xff800000, "-0x1p+128"},   // negative infinity
        {0x7fc00000, "0x1.8p+128"},  // quiet NaN with no payload
        {0xffc00000, "-0x1.8p+128"},
        {0x7f800001, "0x1.000002p+128"},  // signalling NaN with payload 1
        {0x7fa00000, "0x1.4p+128"},
        {0x00000001, "0x1p-149"},  // smallest subnormal
        {0x80000001, "-0x1p-149"},
        {0x00400000, "0x1p-127"},     // largest power of two below the normals
        {0x000c0000, "0x1.8p-130"},   // 1.5 * 2^-130
        {0x00084000, "0x1.08p-130"},  // 1.03125 * 2^-130
        {0x3fc00000, "1.5"},          // normal values take the decimal form
        {0xbdcccccd, "-0.10000000149011611938"},
    };
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToBitPreservingString(FloatFromBits(c.bits)), c.text);
    }
    // The smallest normal value is still written in decimal.
    EXPECT_EQ(FloatToBitPreservingString(FLT_MIN), ExpectedDecimal(FLT_MIN, 9));
}

TEST(FloatToBitPreservingStringTest, SubnormalsMatchTheCLibraryHexForm) {
    // As a double, every 32-bit subnormal is normal, and the C library's %a then writes the same
    // normalised hexadecimal form.
    std::mt19937 random(777);
    for (int i = 0; i < 5000; ++i) {
        // The first 23 rounds set one mantissa bit each, covering each power of two below the
        // normals; later rounds draw all 23 bits at random.
        uint32_t mantissa = i < 23 ? (1u << i) : (static_cast<uint32_t>(random()) & 0x7fffff);
        if (i == 23) {
            mantissa = 0x7fffff;  // largest subnormal
        }
        // A zero mantissa is the number zero, which is written as "0.0" and has no hexadecimal
        // form to compare.
        if (mantissa == 0) {
            continue;
        }
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float value = FloatFromBits(sign | mantissa);
            char expected[64];
            std::snprintf(expected, sizeof(expected), "%a", static_cast<double>(value));
            const std::string text = FloatToBitPreservingString(value);
            ASSERT_EQ(text, expected);
            ASSERT_EQ(BitsOf(std::strtof(text.c_str(), nullptr)), BitsOf(value)) << text;
        }
    }
}

struct DoubleBitsCase {
    uint64_t bits;
    const char* text;
};

TEST(DoubleToBitPreservingStringTest, SpecialValues) {
    // Subnormals count in units of 2^-1074 and are normalised in the text: mantissa 3 is 1.5 * 2
    // units, hence "0x1.8p-1073".
    const DoubleBitsCase cases[] = {
        {0x0000000000000000, "0.0"},         {0x8000000000000000, "-0.0"},
        {0x7ff0000000000000, "0x1p+1024"},   {0xfff0000000000000, "-0x1p+1024"},
        {0x7ff8000000000000, "0x1.8p+1024"}, {0x7ff0000000000001, "0x1.0000000000001p+1024"},
        {0x0000000000000001, "0x1p-1074"},   {0x0000000000000003, "0x1.8p-1073"},
        {0x0008000000000000, "0x1p-1023"},   {0x8000000000000001, "-0x1p-1074"},
    };
    for (const DoubleBitsCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DoubleToBitPreservingString(DoubleFromBits(c.bits)), c.text);
    }
    // 0x1.08p-1030: the first hexadecimal digit of the fraction is zero.
    EXPECT_EQ(DoubleToBitPreservingString(std::strtod("0x1.08p-1030", nullptr)), "0x1.08p-1030");
    EXPECT_EQ(DoubleToBitPreservingString(0.5), "0.5");
}

TEST(DoubleToBitPreservingStringTest, SubnormalsReadBackThroughTheCLibrary) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 5000; ++i) {
        // The 64-bit one is needed for shifts past bit 31, and the mask keeps the exponent and
        // sign bits zero, so each value is subnormal and positive.
        uint64_t mantissa = i < 52 ? (uint64_t{1} << i) : (random() & 0xfffffffffffff);
        if (mantissa == 0) {
            continue;
        }
        const double value = DoubleFromBits(mantissa);
        const std::string text = DoubleToBitPreservingString(value);
        // C libraries differ in the leading digit %a gives a subnormal double, so the test asks
        // for a leading 1 and an exact read-back instead.
        ASSERT_EQ(text.substr(0, 3), "0x1") << text;
        ASSERT_EQ(BitsOf(std::strtod(text.c_str(), nullptr)), BitsOf(value)) << text;
    }
}

}  // namespace
}  // namespace kest::strconv
