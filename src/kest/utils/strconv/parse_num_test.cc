// Tests of ParseNumber for every integer width and for float and double against the C library.

#include "kest/utils/strconv/parse_num.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace kest::strconv {
namespace {

/// The value a text parses to, or the error it gives.
template <typename T>
struct Expectation {
    // Only a view, so the characters must outlive the case; the tables pass string literals.
    std::string_view text;
    // Empty when the parse is expected to fail.
    std::optional<T> value;
    // Read by Check only when there is no value.
    NumberParseError error = NumberParseError::kInvalid;
};

// Callers spell out T, so that a plain int literal converts to the narrow types, as in
// Value<int8_t>("127", 127).
template <typename T>
Expectation<T> Value(std::string_view text, T value) {
    return {text, value, NumberParseError::kInvalid};
}

// T occurs only in the return type and cannot be deduced, so callers have to name it.
template <typename T>
Expectation<T> Error(std::string_view text, NumberParseError error) {
    return {text, std::nullopt, error};
}

// Taking the array by reference lets T and N follow from the table, and T in turn selects the
// ParseNumber under test. A wrong kind of outcome returns from here and skips the remaining cases;
// a wrong value or error code does not.
template <typename T, size_t N>
void Check(const Expectation<T> (&cases)[N]) {
    for (const Expectation<T>& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto result = ParseNumber<T>(c.text);
        if (c.value) {
            ASSERT_EQ(result, Success);
            // Compares with ==, so an expected NaN could never match here; that form is tested on
            // its own.
            EXPECT_EQ(result.Get(), *c.value);
        } else {
            ASSERT_NE(result, Success);
            EXPECT_EQ(result.Failure(), c.error);
        }
    }
}

constexpr NumberParseError kInvalid = NumberParseError::kInvalid;
constexpr NumberParseError kOutOfRange = NumberParseError::kOutOfRange;

TEST(ParseNumberTest, Int32) {
    // The minus sign raises the limit from 2147483647 to 2147483648, which is why the last digit
    // decides differently for each sign. "0x10" parses as 0 and is rejected for the "x10" that
    // remains.
    const Expectation<int32_t> cases[] = {
        Value<int32_t>("0", 0),
        Value<int32_t>("-0", 0),
        Value<int32_t>("007", 7),
        Value<int32_t>("2147483647", 2147483647),
        Value<int32_t>("-2147483648", std::numeric_limits<int32_t>::min()),
        Error<int32_t>("2147483648", kOutOfRange),
        Error<int32_t>("-2147483649", kOutOfRange),
        Error<int32_t>("", kInvalid),
        Error<int32_t>("-", kInvalid),
        Error<int32_t>("+1", kInvalid),
        Error<int32_t>(" 1", kInvalid),
        Error<int32_t>("1 ", kInvalid),
        Error<int32_t>("12abc", kInvalid),
        Error<int32_t>("--1", kInvalid),
        Error<int32_t>("0x10", kInvalid),
        // The overflow is reported even though characters follow the digits.
        Error<int32_t>("99999999999abc", kOutOfRange),
    };
    Check(cases);
}

TEST(ParseNumberTest, Uint8) {
    // "1000" overflows at its fourth digit, as 100 > (255 - 0) / 10 = 25. Leading zeros leave the
    // magnitude at 0, so the length of "0000255" does not matter.
    const Expectation<uint8_t> cases[] = {
        Value<uint8_t>("0", 0),
        Value<uint8_t>("255", 255),
        Value<uint8_t>("0000255", 255),
        Error<uint8_t>("256", kOutOfRange),
        Error<uint8_t>("1000", kOutOfRange),
        Error<uint8_t>("-1", kInvalid),
        Error<uint8_t>("+1", kInvalid),
        Error<uint8_t>("12abc", kInvalid),
    };
    Check(cases);
}

TEST(ParseNumberTest, Int8) {
    // For "-128" the limit is 128, and 12 > (128 - 8) / 10 = 12 is false, so it fits; for "128"
    // the limit is 127, and 12 > 11 reports the overflow.
    const Expectation<int8_t> cases[] = {
        Value<int8_t>("127", 127),         Value<int8_t>("-128", -128),
        Error<int8_t>("128", kOutOfRange), Error<int8_t>("-129", kOutOfRange),
        Error<int8_t>("12abc", kInvalid),
    };
    Check(cases);
}

TEST(ParseNumberTest, Int16AndUint16) {
    const Expectation<int16_t> signed_cases[] = {
        Value<int16_t>("-32768", -32768),
        Value<int16_t>("32767", 32767),
        Error<int16_t>("32768", kOutOfRange),
        Error<int16_t>("12abc", kInvalid),
    };
    Check(signed_cases);
    // "-0" is refused although its value would fit, because unsigned types take no sign at all.
    const Expectation<uint16_t> unsigned_cases[] = {
        Value<uint16_t>("65535", 65535),
        Error<uint16_t>("65536", kOutOfRange),
        Error<uint16_t>("-0", kInvalid),
    };
    Check(unsigned_cases);
}

TEST(ParseNumberTest, Int64AndUint64) {
    const Expectation<int64_t> signed_cases[] = {
        Value<int64_t>("9223372036854775807", std::numeric_limits<int64_t>::max()),
        Value<int64_t>("-9223372036854775808", std::numeric_limits<int64_t>::min()),
        Error<int64_t>("9223372036854775808", kOutOfRange),
        Error<int64_t>("-9223372036854775809", kOutOfRange),
        Error<int64_t>("99999999999999999999abc", kOutOfRange),
        Error<int64_t>("12abc", kInvalid),
    };
    Check(signed_cases);
    // Here the limit is the largest value of the arithmetic type itself, so a sum past it would
    // wrap to a small number. The test before the multiplication catches the final 6 of
    // "18446744073709551616".
    const Expectation<uint64_t> unsigned_cases[] = {
        Value<uint64_t>("18446744073709551615", std::numeric_limits<uint64_t>::max()),
        Error<uint64_t>("18446744073709551616", kOutOfRange),
        Error<uint64_t>("12abc", kInvalid),
    };
    Check(unsigned_cases);
}

TEST(ParseNumberTest, OtherIntegerTypesOfTheSameWidth) {
    // long and long long (and int and long on other platforms) are distinct types of one width.
    EXPECT_EQ(ParseNumber<long>("-12").Get(), -12);
    EXPECT_EQ(ParseNumber<long long>("-12").Get(), -12);
    EXPECT_EQ(ParseNumber<unsigned long>("12").Get(), 12u);
    EXPECT_EQ(ParseNumber<unsigned long long>("12").Get(), 12u);
    // The text is 2^32, one past the maximum of a 32-bit unsigned int.
    EXPECT_EQ(ParseNumber<unsigned int>("4294967296").Failure(), kOutOfRange);
}

TEST(ParseNumberTest, Double) {
    // "1.5f" and "0x1p4" start with a valid number, 1.5 and 0, and fail only because characters
    // are left over; "e5" has no digits before its exponent.
    const Expectation<double> cases[] = {
        Value<double>("1.5", 1.5),
        Value<double>("15e-1", 1.5),
        Value<double>("-2", -2.0),
        Value<double>("0.1", 0.1),
        Value<double>(".5", 0.5),
        Value<double>("1e308", 1e308),
        Error<double>("1e400", kOutOfRange),
        Error<double>("-1e400", kOutOfRange),
        Error<double>("1.5f", kInvalid),
        Error<double>(" 1.5", kInvalid),
        Error<double>("1.5 ", kInvalid),
        Error<double>("+1.5", kInvalid),
        Error<double>("0x1p4", kInvalid),
        Error<double>("", kInvalid),
        Error<double>("e5", kInvalid),
    };
    Check(cases);
}

TEST(ParseNumberTest, DoubleAgreesWithTheCLibrary) {
    // Includes the smallest normal double, the smallest subnormal and the largest finite value,
    // where rounding and range checks meet.
    for (const char* text :
         {"3.14159265358979323846", "2.2250738585072014e-308", "4.9406564584124654e-324",
          "1.7976931348623157e308", "123456789e-20", "0.30000000000000004"}) {
        SCOPED_TRACE(text);
        auto result = ParseNumber<double>(text);
        ASSERT_EQ(result, Success);
        // Exact equality is intended: both sides should round to the nearest double, so no
        // tolerance is needed.
        EXPECT_EQ(result.Get(), std::strtod(text, nullptr));
    }
}

TEST(ParseNumberTest, Float) {
    const Expectation<float> cases[] = {
        Value<float>("1.5", 1.5f),
        Value<float>("0.1", 0.1f),
        Value<float>("3.4028234e38", 3.4028234e38f),
        Error<float>("1e39", kOutOfRange),
        Error<float>("1.5f", kInvalid),
    };
    Check(cases);
    // "16777217" is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216.
    // "1e-45" lies below the smallest subnormal float and rounds up to it.
    for (const char* text : {"0.1", "16777217", "1.17549435e-38", "1e-45", "3.40282346e38"}) {
        SCOPED_TRACE(text);
        auto result = ParseNumber<float>(text);
        ASSERT_EQ(result, Success);
        // strtof rounds once, straight to float; going through strtod could round twice and give a
        // different neighbour.
        EXPECT_EQ(result.Get(), std::strtof(text, nullptr));
    }
}

TEST(ParseNumberTest, StandardInfinityAndNaNForms) {
    // "inf" and "nan" count as numbers, so a caller that needs a finite value has to check for it
    // after a successful parse.
    auto infinity = ParseNumber<double>("inf");
    ASSERT_EQ(infinity, Success);
    EXPECT_TRUE(std::isinf(infinity.Get()));
    auto nan = ParseNumber<double>("nan");
    ASSERT_EQ(nan, Success);
    EXPECT_TRUE(std::isnan(nan.Get()));
}

}  // namespace
}  // namespace kest::strconv
