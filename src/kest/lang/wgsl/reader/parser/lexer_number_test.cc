// Tests of the lexer's number literals: integers, decimal and hexadecimal floats, their suffixes
// and limits, and the errors of malformed or out-of-range literals.

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/lexer_test_helper.h"

namespace kest::wgsl::reader {
namespace {

using test::At;
using test::ExpectRange;
using test::ExpectTerminated;
using test::Lexed;
using test::LexText;
using Type = Token::Type;

// --- Number literals -----------------------------------------------------------------------------

struct IntegerCase {
    // The whole input of one case. It must be a single literal with nothing before or after it,
    // because the test expects the token's range to span all of it.
    std::string_view text;
    Type type;
    // Held in 64 signed bits so that one field fits all three kinds: the u32 maximum 4294967295
    // stays positive, and INT64_MAX still fits.
    int64_t value;
};

// Adds no state; it gives the decimal and hexadecimal lists below one suite name, so that both run
// through the same test body.
class LexerIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(LexerIntegerTest, Value) {
    const IntegerCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    // An assert and not an expect, since tokens[1] is read below and a rejected literal leaves
    // only the error token. For an error token to_str() is the message, so a failure prints why
    // the literal was refused.
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    EXPECT_EQ(token.to_i64(), c.value);
    // Columns start at 1 and the end is exclusive, with the suffix counted in: "42u" has 3
    // characters and so spans 1:1 to 1:4.
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    // The list may also end with an error token, so the count of two does not by itself prove that
    // the text was read to its end.
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
}

// The largest accepted values are 2^32 - 1 with u, 2^31 - 1 with i and 2^63 - 1 without a suffix;
// the value one above each is in the Integers error list below. 2147483648 is fine here only
// because it has no i. A lone 0 is a number, while "00" and "08" are errors.
INSTANTIATE_TEST_SUITE_P(
    Decimal,
    LexerIntegerTest,
    testing::Values(IntegerCase{"0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0u", Type::kIntegerLiteralU, 0},
                    IntegerCase{"0i", Type::kIntegerLiteralI, 0},
                    IntegerCase{"7", Type::kIntegerLiteral, 7},
                    IntegerCase{"1234567890", Type::kIntegerLiteral, 1234567890},
                    IntegerCase{"42u", Type::kIntegerLiteralU, 42},
                    IntegerCase{"42i", Type::kIntegerLiteralI, 42},
                    IntegerCase{"4294967295u", Type::kIntegerLiteralU, 4294967295},
                    IntegerCase{"2147483647i", Type::kIntegerLiteralI, 2147483647},
                    IntegerCase{"2147483648", Type::kIntegerLiteral, 2147483648},
                    IntegerCase{"9223372036854775807", Type::kIntegerLiteral, INT64_MAX}));

// The prefix and the digits may be in either case. Leading zeros are allowed, unlike in decimal
// integers: 0x00000001 is 1 but 012u is an error. An f is a digit here and not a float suffix, so
// 0x1f is 1 * 16 + 15 = 31, while i and u are not hex digits and so end the number.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal,
    LexerIntegerTest,
    testing::Values(IntegerCase{"0x0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0X0", Type::kIntegerLiteral, 0},
                    IntegerCase{"0x1f", Type::kIntegerLiteral, 31},
                    IntegerCase{"0xABCDEF", Type::kIntegerLiteral, 0xABCDEF},
                    IntegerCase{"0xabcdefi", Type::kIntegerLiteralI, 0xabcdef},
                    IntegerCase{"0x00000001", Type::kIntegerLiteral, 1},
                    IntegerCase{"0xFFFFFFFFu", Type::kIntegerLiteralU, 0xFFFFFFFF},
                    IntegerCase{"0x7FFFFFFFi", Type::kIntegerLiteralI, 0x7FFFFFFF},
                    IntegerCase{"0x7fffffffffffffff", Type::kIntegerLiteral, INT64_MAX},
                    // An e is a hex digit, not an exponent.
                    IntegerCase{"0x1e5", Type::kIntegerLiteral, 0x1e5}));

struct FloatCase {
    std::string_view text;
    // Follows from the suffix alone: none gives the abstract kind, f gives kFloatLiteralF and h
    // gives kFloatLiteralH.
    Type type;
    // The value after any rounding to the literal's own type, widened back to double. For "0.1f"
    // this is the float 0.1f as a double, which differs from the double 0.1.
    double value;
};

// Shared by the decimal and hexadecimal lists, whose tokens have the same kinds and are both
// compared as doubles.
class LexerFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(LexerFloatTest, Value) {
    const FloatCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ASSERT_EQ(lexed.tokens.size(), 2u) << lexed.tokens[0].to_str();
    const Token& token = lexed.tokens[0];
    EXPECT_EQ(token.type(), c.type);
    // Compared exactly, with no tolerance: each f32 and f16 value is also a double, so a result
    // that is off by one unit in the last place is a real failure.
    EXPECT_EQ(token.to_f64(), c.value);
    // -0.0 == 0.0 holds, so the comparison above would let a negative zero through. A literal has
    // no sign of its own, so even one that underflows, such as 1e-400, must give positive zero.
    EXPECT_FALSE(std::signbit(token.to_f64()));
    ExpectRange(token, {1, 1}, {1, 1 + c.text.size()});
    EXPECT_EQ(lexed.tokens[1].type(), Type::kEndOfFile);
}

// 0.0 written with 400 zeros before a 1: below the smallest double.
constexpr std::string_view kTinyWithoutExponent =
    "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "1";
// The same with an exponent smaller than the count of zeros, so still below the smallest double.
constexpr std::string_view kTinyWithExponent =
    "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
    "e30";

// Worked suffix cases: 16777217f is 2^24 + 1, halfway between the floats 16777216 and 16777218,
// and the tie goes to the even one, 16777216. For h the steps above 1 are 2^-10 = 0.0009765625;
// 1.0019 lies about 1.95 steps up and is cut to one step, 1.0009765625, where rounding to nearest
// would give two. Likewise 6e-8h is cut to 2^-24, about 5.96e-8, and 1e-8h, which is below that,
// to zero. Decimal literals may lose precision this way without an error, unlike suffixed hex
// floats.
INSTANTIATE_TEST_SUITE_P(
    Decimal,
    LexerFloatTest,
    testing::Values(
        FloatCase{"1.5", Type::kAbstractFloatLiteral, 1.5},
        FloatCase{"0.0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{".5", Type::kAbstractFloatLiteral, 0.5},
        FloatCase{"5.", Type::kAbstractFloatLiteral, 5.0},
        FloatCase{"0.1", Type::kAbstractFloatLiteral, 0.1},
        FloatCase{"1e3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1E3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1e+3", Type::kAbstractFloatLiteral, 1000.0},
        FloatCase{"1e-3", Type::kAbstractFloatLiteral, 1e-3},
        FloatCase{"2.5e2", Type::kAbstractFloatLiteral, 250.0},
        FloatCase{".5e1", Type::kAbstractFloatLiteral, 5.0},
        FloatCase{"5.e-1", Type::kAbstractFloatLiteral, 0.5},
        // No leading-zero rule for floats.
        FloatCase{"08.5", Type::kAbstractFloatLiteral, 8.5},
        FloatCase{"0001e2", Type::kAbstractFloatLiteral, 100.0},
        FloatCase{"1.7976931348623157e308", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"4.9406564584124654e-324", Type::kAbstractFloatLiteral, 4.9406564584124654e-324},
        FloatCase{"1e-310", Type::kAbstractFloatLiteral, 1e-310},
        // Below the smallest double: zero, without an error.
        FloatCase{"1e-400", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"123.456e-99999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{kTinyWithoutExponent, Type::kAbstractFloatLiteral, 0.0},
        FloatCase{kTinyWithExponent, Type::kAbstractFloatLiteral, 0.0},
        // Suffixed: rounded to f32 to nearest, or cut to f16 precision.
        FloatCase{"1f", Type::kFloatLiteralF, 1.0},
        FloatCase{"0f", Type::kFloatLiteralF, 0.0},
        FloatCase{"01f", Type::kFloatLiteralF, 1.0},
        FloatCase{"1.5f", Type::kFloatLiteralF, 1.5},
        FloatCase{"0.1f", Type::kFloatLiteralF, static_cast<double>(0.1f)},
        FloatCase{"1e-3f", Type::kFloatLiteralF, static_cast<double>(1e-3f)},
        FloatCase{"16777217f", Type::kFloatLiteralF, 16777216.0},
        FloatCase{"3.4028234663852886e38f", Type::kFloatLiteralF, static_cast<double>(FLT_MAX)},
        FloatCase{"1e-50f", Type::kFloatLiteralF, 0.0},
        FloatCase{"1h", Type::kFloatLiteralH, 1.0},
        FloatCase{"0h", Type::kFloatLiteralH, 0.0},
        FloatCase{"0.5h", Type::kFloatLiteralH, 0.5},
        FloatCase{"65504h", Type::kFloatLiteralH, 65504.0},
        FloatCase{"1.0019h", Type::kFloatLiteralH, 1.0009765625},
        FloatCase{"2049h", Type::kFloatLiteralH, 2048.0},
        FloatCase{"6e-8h", Type::kFloatLiteralH, 0x1p-24},
        FloatCase{"1e-8h", Type::kFloatLiteralH, 0.0}));

// The exponent is a power of two and each digit after the point is worth four bits: 0x0.0008 is 8
// * 16^-4 = 2^-13. Rounding at the 53rd bit: 0x1fffffffffffff1 has 57 bits, so its last digit is
// the excess; 1 is under half of 16 and is dropped, while 9 is over half and carries up to 2^57.
// At the bottom, 0x1p-1075 is halfway between 0 and 2^-1074 and goes to the even 0, but
// 0x1.0000000000001p-1075 is just above the tie and gives 2^-1074.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal,
    LexerFloatTest,
    testing::Values(
        FloatCase{"0x1p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0X1P0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.8", Type::kAbstractFloatLiteral, 1.5},
        FloatCase{"0x1.f", Type::kAbstractFloatLiteral, 0x1.fp0},
        FloatCase{"0x.8p0", Type::kAbstractFloatLiteral, 0.5},
        FloatCase{"0x1.p1", Type::kAbstractFloatLiteral, 2.0},
        FloatCase{"0x0.1p4", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x0.0008", Type::kAbstractFloatLiteral, 0x1p-13},
        FloatCase{"0x10p-4", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0xA.Bp+3", Type::kAbstractFloatLiteral, 0xA.Bp+3},
        FloatCase{"0x123.456p-7", Type::kAbstractFloatLiteral, 0x123.456p-7},
        FloatCase{"0x1.921fb54442d18p1", Type::kAbstractFloatLiteral, 0x1.921fb54442d18p1},
        FloatCase{"0x1.fffffffffffffp1023", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"0x1p-1022", Type::kAbstractFloatLiteral, DBL_MIN},
        FloatCase{"0x1p-1023", Type::kAbstractFloatLiteral, 0x1p-1023},
        FloatCase{"0x1.8p-1073", Type::kAbstractFloatLiteral, 0x1.8p-1073},
        FloatCase{"0x1p-1074", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x0.0000000000001p-1022", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x10000000000000000p0", Type::kAbstractFloatLiteral, 0x1p64},
        FloatCase{"0x1.0000000000000000p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.0000000000001p0", Type::kAbstractFloatLiteral, 0x1.0000000000001p0},
        // Without a suffix the value is the nearest double, ties to even, and no digit or bit
        // lost is an error.
        FloatCase{"0x1.0000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1p-1075", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x1.8p-1074", Type::kAbstractFloatLiteral, 0x1p-1073},
        FloatCase{"0xffffffffffffffffp0", Type::kAbstractFloatLiteral, 0x1p64},
        FloatCase{"0x1.00000000000008p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.00000000000018p0", Type::kAbstractFloatLiteral, 0x1.0000000000002p0},
        FloatCase{"0x1fffffffffffff1p0", Type::kAbstractFloatLiteral, 0x1fffffffffffff0p0},
        FloatCase{"0x1fffffffffffff9p0", Type::kAbstractFloatLiteral, 0x2p56},
        FloatCase{"0x1.fffffffffffff7ffp1023", Type::kAbstractFloatLiteral, DBL_MAX},
        FloatCase{"0x1.0000000000001p-1075", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x1.fffffffffffffp-1075", Type::kAbstractFloatLiteral, 0x1p-1074},
        FloatCase{"0x1p-1076", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x1p-99999", Type::kAbstractFloatLiteral, 0.0},
        // The significand is the first 16 significant hex digits; later ones count for their
        // place only. Exact rounding would give 1 + 2^-52 here; the 16 digits are a tie.
        FloatCase{"0x1.00000000000008000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x1.00000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x100000000000000000p0", Type::kAbstractFloatLiteral, 0x1p68},
        FloatCase{"0x123456789abcdef0123p0", Type::kAbstractFloatLiteral, 0x123456789abcdef0000p0},
        // Leading zeros are not significant.
        FloatCase{"0x00000000000000000000001p0", Type::kAbstractFloatLiteral, 1.0},
        FloatCase{"0x0.00000000000000000000001p0", Type::kAbstractFloatLiteral, 0x1p-92},
        FloatCase{"0x0.0000000000000000000000123456789abcdef1p0", Type::kAbstractFloatLiteral,
                  0x1.23456789abcdef1p-92},
        // Zero whatever the exponent.
        FloatCase{"0x0p0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0.0", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p-99999999999999999999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p99999999999999999999", Type::kAbstractFloatLiteral, 0.0},
        FloatCase{"0x0p0f", Type::kFloatLiteralF, 0.0},
        // f32.
        FloatCase{"0x1p0f", Type::kFloatLiteralF, 1.0},
        FloatCase{"0x1.fffffep127f", Type::kFloatLiteralF, static_cast<double>(FLT_MAX)},
        FloatCase{"0x1p-126f", Type::kFloatLiteralF, static_cast<double>(FLT_MIN)},
        FloatCase{"0x1p-149f", Type::kFloatLiteralF, 0x1p-149},
        FloatCase{"0x1.fffffcp-127f", Type::kFloatLiteralF, 0x1.fffffcp-127},
        FloatCase{"0x1.8p-148f", Type::kFloatLiteralF, 0x1.8p-148},
        FloatCase{"0x1.000002p0f", Type::kFloatLiteralF, 0x1.000002p0},
        FloatCase{"0x1.00000000000000000000p0f", Type::kFloatLiteralF, 1.0},
        // f16.
        FloatCase{"0x1p0h", Type::kFloatLiteralH, 1.0},
        FloatCase{"0x1.ffcp15h", Type::kFloatLiteralH, 65504.0},
        FloatCase{"0x1p-14h", Type::kFloatLiteralH, 0x1p-14},
        FloatCase{"0x1p-24h", Type::kFloatLiteralH, 0x1p-24},
        FloatCase{"0x1.ff8p-15h", Type::kFloatLiteralH, 0x1.ff8p-15},
        FloatCase{"0x1.004p0h", Type::kFloatLiteralH, 0x1.004p0}));

struct ErrorCase {
    // A text containing a null character must be given with an explicit length, as in
    // std::string_view("a\0", 2); built from the bare literal, the view would stop before the null
    // and the case would test something else.
    std::string_view text;
    // Compared as a whole, so any change of wording in the lexer has to be made here too.
    std::string_view message;
    // Line and column, both from 1. When begin equals end, the error has an empty range that marks
    // only a place.
    At begin;
    At end;
};

// Serves the five lists below, from bad characters to hex floats, since each of these errors
// reaches the caller in the same way, as the last token.
class LexerErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexerErrorTest, MessageAndSource) {
    const ErrorCase& c = GetParam();
    Lexed lexed = LexText(c.text);
    ExpectTerminated(lexed.tokens);
    // Taken from the back and not from index 0, because valid tokens may come first: "a $" yields
    // the name a before its error.
    const Token& error = lexed.tokens.back();
    // If the lexer wrongly accepts the text, the last token is the end of file and the checks of
    // message and range below would only add noise.
    ASSERT_EQ(error.type(), Type::kError);
    EXPECT_EQ(error.to_str(), c.message);
    ExpectRange(error, c.begin, c.end);
    // The token refers to the very file object that lexed holds, so lexed has to stay alive for as
    // long as its tokens are used.
    EXPECT_EQ(error.source().file, lexed.file.get());
}

INSTANTIATE_TEST_SUITE_P(
    Characters,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"a\xFF", "invalid UTF-8", {1, 1}, {1, 1}},
        ErrorCase{"   \xFF", "invalid UTF-8", {1, 4}, {1, 4}},
        ErrorCase{"x\n \xC0\x80", "invalid UTF-8", {2, 2}, {2, 2}},
        ErrorCase{"a $", "invalid character found", {1, 3}, {1, 3}},
        ErrorCase{"\n\n  $", "invalid character found", {3, 3}, {3, 3}},
        ErrorCase{std::string_view("a\0", 2), "null character found", {1, 2}, {1, 2}},
        ErrorCase{std::string_view("a // b \0 c", 10), "null character found", {1, 8}, {1, 8}},
        ErrorCase{std::string_view("/* \n \0 */", 9), "null character found", {2, 2}, {2, 2}}));

INSTANTIATE_TEST_SUITE_P(
    Comments,
    LexerErrorTest,
    testing::Values(ErrorCase{"/*", "unterminated block comment", {1, 1}, {1, 2}},
                    ErrorCase{"/* a /* b */", "unterminated block comment", {1, 1}, {1, 2}},
                    ErrorCase{"x\n  /* /* */\n", "unterminated block comment", {2, 3}, {2, 4}},
                    ErrorCase{"/* *\n/", "unterminated block comment", {1, 1}, {1, 2}}));

// These errors have an empty range at the start of the literal, after any blanks. A suffixed value
// too large even for 64 bits still names the suffix's type, so 99999999999999999999999u is
// reported against u32. "08" fails here while "08.5" is a valid float, so the leading-zero rule
// may be applied only once the text is known not to be a float.
INSTANTIATE_TEST_SUITE_P(
    Integers,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"08", "integer literal cannot have leading 0s", {1, 1}, {1, 1}},
        ErrorCase{"  00", "integer literal cannot have leading 0s", {1, 3}, {1, 3}},
        ErrorCase{"012u", "integer literal cannot have leading 0s", {1, 1}, {1, 1}},
        ErrorCase{"4294967296u", "value cannot be represented as 'u32'", {1, 1}, {1, 1}},
        ErrorCase{"  99999999999999999999999u",
                  "value cannot be represented as 'u32'",
                  {1, 3},
                  {1, 3}},
        ErrorCase{"0x100000000u", "value cannot be represented as 'u32'", {1, 1}, {1, 1}},
        ErrorCase{"2147483648i", "value cannot be represented as 'i32'", {1, 1}, {1, 1}},
        ErrorCase{"0x80000000i", "value cannot be represented as 'i32'", {1, 1}, {1, 1}},
        ErrorCase{"9223372036854775808",
                  "value cannot be represented as 'abstract-int'",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"x 0x8000000000000000",
                  "value cannot be represented as 'abstract-int'",
                  {1, 3},
                  {1, 3}},
        ErrorCase{"0x", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0X", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0x.p1",
                  "integer or float hex literal has no significant digits",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0xg", "integer or float hex literal has no significant digits", {1, 1}, {1, 1}},
        ErrorCase{"0x.",
                  "integer or float hex literal has no significant digits",
                  {1, 1},
                  {1, 1}}));

// An incomplete exponent is quoted up to the point where its digits should start: "2.5E-x" gives
// 2.5E- and ".5ef" gives .5e, without the f. Without a suffix an overflow covers the whole
// literal, so "1e309" spans columns 1 to 6; with f or h the range is empty. The limit is tested
// before narrowing: 65505h would be cut to 65504 and 3.4028235e38f would round to FLT_MAX, yet
// both are errors.
INSTANTIATE_TEST_SUITE_P(
    DecimalFloats,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"1e", "incomplete exponent for floating point literal: 1e", {1, 1}, {1, 1}},
        ErrorCase{"1e+", "incomplete exponent for floating point literal: 1e+", {1, 1}, {1, 1}},
        ErrorCase{" 2.5E-x",
                  "incomplete exponent for floating point literal: 2.5E-",
                  {1, 2},
                  {1, 2}},
        ErrorCase{".5ef", "incomplete exponent for floating point literal: .5e", {1, 1}, {1, 1}},
        ErrorCase{"1e309", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 6}},
        ErrorCase{"  1.5e400", "value cannot be represented as 'abstract-float'", {1, 3}, {1, 10}},
        ErrorCase{"0.1e999", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 8}},
        ErrorCase{"1e99999999999999999999999",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 26}},
        ErrorCase{"1e39f", "value cannot be represented as 'f32'", {1, 1}, {1, 1}},
        ErrorCase{"3.4028235e38f", "value cannot be represented as 'f32'", {1, 1}, {1, 1}},
        ErrorCase{" 1e400f", "value cannot be represented as 'f32'", {1, 2}, {1, 2}},
        ErrorCase{"65505h", "value cannot be represented as 'f16'", {1, 1}, {1, 1}},
        ErrorCase{"1e400h", "value cannot be represented as 'f16'", {1, 1}, {1, 1}}));

// A suffixed hex float must be exact: 0x1.000001p0f needs a bit worth 2^-24 where f32 has 23
// fraction bits, and 0x1.002p0h one worth 2^-11 where f16 has 10. Values above the maximum get the
// range message instead, as 0x1.ffep15h does, being 65520 against 65504. The largest exponent
// taken is 9223372036854774784, which is INT64_MAX - 1023; one more is "too large" with the whole
// literal as its range, whereas exponents of 20 digits give an empty range.
INSTANTIATE_TEST_SUITE_P(
    HexFloats,
    LexerErrorTest,
    testing::Values(
        ErrorCase{"0x1p", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1p+", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1.8P-f", "expected an exponent value for hex float", {1, 1}, {1, 1}},
        ErrorCase{"0x1p99999999999999999999",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0x1p-21000000000000000000",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 1}},
        ErrorCase{"0x1p9300000000000000000",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 24}},
        ErrorCase{"0x1p9223372036854774785",
                  "exponent is too large for hex float",
                  {1, 1},
                  {1, 24}},
        // At the largest exponent taken, the arithmetic must still stay in range.
        ErrorCase{"0xffffffffffffffffp9223372036854774784",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 39}},
        ErrorCase{"0x1p1024", "value cannot be represented as 'abstract-float'", {1, 1}, {1, 9}},
        // The nearest double would be 2^1024.
        ErrorCase{"0x1.fffffffffffff8p1023",
                  "value cannot be represented as 'abstract-float'",
                  {1, 1},
                  {1, 24}},
        ErrorCase{"0x1p1024f", "value cannot be represented as 'f32'", {1, 1}, {1, 10}},
        ErrorCase{"0x1p1024h", "value cannot be represented as 'f16'", {1, 1}, {1, 10}},
        ErrorCase{"0x1p128f", "value cannot be represented as 'f32'", {1, 1}, {1, 9}},
        ErrorCase{"0x1.ffffffp127f", "value cannot be represented as 'f32'", {1, 1}, {1, 16}},
        ErrorCase{"0x1p16h", "value cannot be represented as 'f16'", {1, 1}, {1, 8}},
        ErrorCase{"0x1.ffep15h", "value cannot be represented as 'f16'", {1, 1}, {1, 12}},
        ErrorCase{"0x1.8p-149f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 12}},
        ErrorCase{"0x1p-150f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 10}},
        ErrorCase{"0x1.000001p0f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 14}},
        ErrorCase{"0x1.002p0h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 11}},
        ErrorCase{"0x1p-25h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 9}},
        ErrorCase{"0x1.8p-24h", "value cannot be exactly represented as 'f16'", {1, 1}, {1, 11}},
        // Bits beyond the double's 52 fraction bits are not dropped silently.
        ErrorCase{"0x1.00000000000008p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 22}},
        ErrorCase{"0x1.00000000000008p0h",
                  "value cannot be exactly represented as 'f16'",
                  {1, 1},
                  {1, 22}},
        ErrorCase{"0x1.00000001p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 16}},
        // Nor are the digits after the first 16 significant ones.
        ErrorCase{"0x1.00000000000000001p0f",
                  "value cannot be exactly represented as 'f32'",
                  {1, 1},
                  {1, 25}},
        ErrorCase{"0x1.00000000000000001p0h",
                  "value cannot be exactly represented as 'f16'",
                  {1, 1},
                  {1, 25}},
        ErrorCase{"0x1p-2000f", "value cannot be exactly represented as 'f32'", {1, 1}, {1, 11}}));

// Literals of up to 16 significant digits, so that no digit is dropped, read as the C library
// reads them: the nearest double, ties to even, subnormals and zero included.
TEST(LexerHexFloatTest, NearestDoubleAgreesWithTheCLibrary) {
    // A fixed seed makes each run test the same literals. Taking remainders, and not a standard
    // distribution, keeps them the same across standard libraries, since only the engine's output
    // is fixed by the C++ standard.
    std::mt19937_64 random(20240611);
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20000; i++) {
        // 1 to 16. With a 17th digit the lexer would stop rounding exactly and could rightly
        // differ from strtod, as it does for 0x1.00000000000008000001p0 in the list above.
        const int significant = 1 + static_cast<int>(random() % 16);
        // Up to two leading zeros, which must not use up any of the 16 significant digits.
        std::string digits(static_cast<size_t>(random() % 3), '0');
        // From 1 to f, never 0, so that the significant digits start here and a zero result can
        // only come from underflow.
        digits += kDigits[1 + random() % 15];
        for (int d = 1; d < significant; d++) {
            digits += kDigits[random() % 16];
        }
        // The + 1 lets the point fall after the last digit as well as before the first, giving
        // forms such as 0x1f.p3 and 0x.1fp3, both of which are valid.
        const size_t point = static_cast<size_t>(random() % (digits.size() + 1));
        // From -1200 to 1199, past both ends of the double range (2^1024 overflows, and 2^-1074 is
        // the smallest subnormal), so normal, subnormal, zero and overflowing results can all
        // occur.
        const int exponent = static_cast<int>(random() % 2400) - 1200;
        const std::string text = "0x" + digits.substr(0, point) + "." + digits.substr(point) + "p" +
                                 std::to_string(exponent);
        SCOPED_TRACE(text);

        // strtod sets errno on a range error but does not clear it on success, so an ERANGE from
        // an earlier round would otherwise be taken for this one's.
        errno = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        // ERANGE alone is not enough, because strtod may also set it on underflow, where the lexer
        // must still return a subnormal or zero. Only an infinite result stands for a literal that
        // the lexer has to refuse.
        const bool overflow = errno == ERANGE && std::isinf(expected);
        Lexed lexed = LexText(text);
        // An overflow leaves the error token alone in the list; any other literal is followed by
        // the end-of-file token.
        ASSERT_EQ(lexed.tokens.size(), overflow ? 1u : 2u);
        const Token& token = lexed.tokens[0];
        if (overflow) {
            ASSERT_EQ(token.type(), Type::kError);
            EXPECT_EQ(token.to_str(), "value cannot be represented as 'abstract-float'");
        } else {
            ASSERT_EQ(token.type(), Type::kAbstractFloatLiteral) << token.to_str();
            // Comparing the bits demands the identical double and, unlike ==, also tells 0.0 from
            // -0.0.
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()), std::bit_cast<uint64_t>(expected));
        }
    }
}

// Decimal literals, short and long, read as the C library reads them: the nearest double, and
// with an "f" the nearest float of that double.
TEST(LexerFloatTest, DecimalValueAgreesWithTheCLibrary) {
    std::mt19937_64 random(20261219);
    for (int i = 0; i < 20000; i++) {
        // 1 to 18 digits. With up to two zeros in front and five behind, a literal can reach 25
        // digits, more than a 64-bit integer holds, so long digit strings are tried as well as
        // short ones.
        const int significant = 1 + static_cast<int>(random() % 18);
        std::string digits(static_cast<size_t>(random() % 3), '0');
        // Never '0', so the value is above zero and the count of significant digits is true.
        digits += static_cast<char>('1' + random() % 9);
        for (int d = 1; d < significant; d++) {
            digits += static_cast<char>('0' + random() % 10);
        }
        // One time in four, up to five zeros are added at the end. Depending on where the point
        // lands, they scale the value or change nothing.
        if (random() % 4 == 0) {
            digits += std::string(static_cast<size_t>(random() % 6), '0');
        }
        // The point is always written, at either end or in between. It is what makes the text a
        // float when no exponent follows; without it, digits such as 007 would be an integer with
        // forbidden leading zeros.
        const size_t point = static_cast<size_t>(random() % (digits.size() + 1));
        std::string text = digits.substr(0, point) + "." + digits.substr(point);
        // The four forms of exponent: none, e with a minus or no sign (-30 to 30), e with an
        // explicit plus (0 to 29), and a capital E with a minus (0 to 39). With at most 25 digits
        // the value stays below 10^55 and is at least about 10^-42, far inside the double range,
        // so this test needs no overflow branch.
        switch (random() % 4) {
            case 0:
                break;
            case 1:
                text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
                break;
            case 2:
                text += "e+" + std::to_string(random() % 30);
                break;
            default:
                text += "E-" + std::to_string(random() % 40);
                break;
        }
        const double expected = std::strtod(text.c_str(), nullptr);
        // About a third of the literals get an f, but not those above FLT_MAX, for which the lexer
        // would return an error token. The random draw comes first in the condition, so it is made
        // in every round whatever the value.
        const bool narrow = random() % 3 == 0 && expected <= FLT_MAX;
        SCOPED_TRACE(text + (narrow ? "f" : ""));

        Lexed lexed = LexText(text + (narrow ? "f" : ""));
        ASSERT_EQ(lexed.tokens.size(), 2u);
        const Token& token = lexed.tokens[0];
        if (narrow) {
            ASSERT_EQ(token.type(), Type::kFloatLiteralF) << token.to_str();
            // The expected value is rounded twice, first to double and then to float, which is the
            // lexer's rule. strtof rounds once from the text and could differ where the double
            // falls exactly halfway between two floats.
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()),
                      std::bit_cast<uint64_t>(static_cast<double>(static_cast<float>(expected))));
        } else {
            ASSERT_EQ(token.type(), Type::kAbstractFloatLiteral) << token.to_str();
            EXPECT_EQ(std::bit_cast<uint64_t>(token.to_f64()), std::bit_cast<uint64_t>(expected));
        }
    }
}

}  // namespace
}  // namespace kest::wgsl::reader
