// Tests of StringStream: its start state, independence of the process locale and replaced text.

#include "kest/utils/text/string_stream.h"

#include <cstdint>
#include <iomanip>
#include <locale>
#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"

namespace kest {
namespace {

// A locale that writes numbers the way many European locales do: ',' before the fraction and '.'
// between groups of three digits.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class ScopedGlobalLocale {
  public:
    explicit ScopedGlobalLocale(const std::locale& locale)
        : previous_(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(previous_); }

  private:
    std::locale previous_;
};

TEST(StringStreamTest, StartsWithClassicLocaleFixedShowPointAndPrecision9) {
    StringStream stream;
    EXPECT_TRUE(stream.flags() & std::ios_base::fixed);
    EXPECT_TRUE(stream.flags() & std::ios_base::showpoint);
    EXPECT_TRUE(stream.flags() & std::ios_base::dec);
    EXPECT_EQ(stream.precision(), 9);
    EXPECT_EQ(stream.getloc(), std::locale::classic());
}

TEST(StringStreamTest, WritesIndependentlyOfTheProcessLocale) {
    ScopedGlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimal));
    struct Case {
        std::string expected;
        void (*write)(StringStream&);
    };
    const Case cases[] = {
        {"5", [](StringStream& s) { s << 5; }},
        {"1234567", [](StringStream& s) { s << 1234567; }},
        {"-9223372036854775808", [](StringStream& s) { s << INT64_MIN; }},
        {"18446744073709551615", [](StringStream& s) { s << UINT64_MAX; }},
        {"1.5", [](StringStream& s) { s << 1.5; }},
        {"1.5", [](StringStream& s) { s << 1.5f; }},
        {"100.0", [](StringStream& s) { s << 100.0; }},
        {"0.10000000149011611938", [](StringStream& s) { s << 0.1f; }},
        {"x", [](StringStream& s) { s << 'x'; }},
        {"true", [](StringStream& s) { s << std::boolalpha << true; }},
        {"ff", [](StringStream& s) { s << std::hex << 255; }},
        {"  7", [](StringStream& s) { s << std::setw(3) << 7; }},
        {"a\n", [](StringStream& s) { s << "a" << std::endl; }},
        {"view", [](StringStream& s) { s << std::string_view("view"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        StringStream stream;
        c.write(stream);
        EXPECT_EQ(stream.str(), c.expected);
    }
}

struct Printable {
    int value;
};

StringStream& operator<<(StringStream& out, const Printable& printable) {
    return out << "Printable(" << printable.value << ")";
}

TEST(StringStreamTest, TypesPrintThroughTheirOwnOperators) {
    StringStream stream;
    stream << Printable{3} << ", " << Printable{4};
    EXPECT_EQ(stream.str(), "Printable(3), Printable(4)");
}

// Texts of every kind are written as the standard inserter writes them, padded to a field width
// when one is set, which then applies to the next text only.
TEST(StringStreamTest, TextsHonourAFieldWidth) {
    StringStream out;
    const std::string text = "de";
    out << "a" << 'b' << std::string_view("c") << text;
    out << std::setw(3) << "x"
        << "|" << std::setw(3) << 'y' << "|" << std::setw(3) << std::string_view("z") << "|"
        << std::setw(4) << text << "|";
    EXPECT_EQ(out.str(), "abcde  x|  y|  z|  de|");
}

// Integers in decimal take a shorter road than the stream's formatting: every other format, and
// the character types, must still print as the standard inserter prints them.
TEST(StringStreamTest, IntegersPrintAsTheStandardInserterPrintsThem) {
    struct Case {
        std::string expected;
        void (*write)(StringStream&);
    };
    const Case cases[] = {
        {"0", [](StringStream& s) { s << 0; }},
        {"-1", [](StringStream& s) { s << static_cast<int8_t>(-1) + 0; }},
        {"65", [](StringStream& s) { s << static_cast<short>(65); }},
        {"4294967295", [](StringStream& s) { s << UINT32_MAX; }},
        {"-2147483648", [](StringStream& s) { s << INT32_MIN; }},
        {"-9223372036854775808", [](StringStream& s) { s << INT64_MIN; }},
        {"A", [](StringStream& s) { s << static_cast<unsigned char>(65); }},
        {"B", [](StringStream& s) { s << static_cast<signed char>(66); }},
        {"1", [](StringStream& s) { s << true; }},
        {"0x1f", [](StringStream& s) { s << std::hex << std::showbase << 31; }},
        {"17", [](StringStream& s) { s << std::oct << 15; }},
        {"+7", [](StringStream& s) { s << std::showpos << 7; }},
        {"0042", [](StringStream& s) { s << std::setfill('0') << std::setw(4) << 42; }},
        {"ff 255", [](StringStream& s) { s << std::hex << 255 << " " << std::dec << 255; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        StringStream stream;
        c.write(stream);
        EXPECT_EQ(stream.str(), c.expected);
    }
}

// Texts longer than the room left, and many short ones, grow the text as one piece; a stream
// moved from keeps nothing and the one moved to keeps the text and the formatting.
TEST(StringStreamTest, TextsGrowAndMoveWithTheirFormatting) {
    StringStream stream;
    std::string expected;
    for (int i = 0; i < 2000; i++) {
        stream << "ab" << i;
        expected += "ab" + std::to_string(i);
    }
    const std::string long_text(100000, 'x');
    stream << long_text;
    expected += long_text;
    EXPECT_EQ(stream.str(), expected);

    stream << std::hex;
    StringStream moved(std::move(stream));
    moved << 255;
    EXPECT_EQ(moved.str(), expected + "ff");
    StringStream assigned;
    assigned = std::move(moved);
    assigned << "!";
    EXPECT_EQ(assigned.str(), expected + "ff!");
    EXPECT_EQ(assigned.tellp(), static_cast<std::streamoff>(expected.size() + 3));
}

// A reset stream is as a new one: no text of before (a shorter text shows none of a longer one,
// also where the text is seen in place), the formatting of a new stream, and room for long texts
// again after a very long one.
TEST(StringStreamTest, ResetGivesTheStateOfANewStream) {
    StringStream stream;
    stream << std::hex << std::setw(8) << std::setprecision(3) << "a long first text" << 255;
    stream.Reset();
    stream << "ab" << 255 << " " << 1.5;
    EXPECT_EQ(stream.str(), "ab255 1.5");
    EXPECT_EQ(stream.View(), "ab255 1.5");
    EXPECT_EQ(stream.precision(), 9);
    stream.Reset();
    EXPECT_EQ(stream.str(), "");
    EXPECT_EQ(stream.View(), "");
    EXPECT_EQ(stream.tellp(), 0);
    const std::string very_long(1 << 20, 'v');
    stream << very_long;
    stream.Reset();
    stream << "c";
    EXPECT_EQ(stream.str(), "c");
}

TEST(StringStreamTest, TextCanBeReplaced) {
    StringStream stream;
    stream << "abc";
    EXPECT_EQ(stream.tellp(), 3);
    stream.str("");
    stream << "d";
    EXPECT_EQ(stream.str(), "d");
    // As in a standard string stream, what follows a replacement overwrites it from its start.
    stream.str("xyz");
    stream << "a";
    EXPECT_EQ(stream.str(), "ayz");
    EXPECT_EQ(stream.View(), "ayz");
}

}  // namespace
}  // namespace kest
