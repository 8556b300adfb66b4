// Tests of UTF-8 decoding, ASCII checks and the identifier ranges against Python's Unicode 14.0.

#include "kest/utils/text/unicode.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

// Checks decoding, the ASCII test, identifier classes and debug printing of code points against
// fixed tables, and the identifier classes also against an outside source. Each decode case goes
// through both overloads of Decode, which must agree. The identifier classes are tested in three
// widening steps: chosen characters at the edges, the number of separate runs over the whole code
// space, and a comparison of each code point with Python's database. That last step is skipped
// when Python does not report version 14.0.0.
struct DecodeCase {
    std::vector<uint8_t> bytes;
    uint32_t code_point;
    size_t length;
};

// The fixture holds no state; it only ties the tests to the DecodeCase parameter.
class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decode) {
    const DecodeCase& c = GetParam();
    // For the empty case, data() of the vector may be null, so Decode has to go by the length of
    // 0.
    utf8::DecodeResult result = utf8::Decode(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(result.code_point.value, c.code_point);
    EXPECT_EQ(result.length, c.length);

    // The view is built with an explicit length, because a case may contain a zero byte.
    std::string_view view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    utf8::DecodeResult from_view = utf8::Decode(view);
    EXPECT_EQ(from_view.code_point.value, c.code_point);
    EXPECT_EQ(from_view.length, c.length);
}

// A code point of 0 is ambiguous on its own: {0x00} gives 0 with length 1, and a failure gives 0
// with length 0, so the length tells them apart. The values follow from joining the payload bits:
// C3 A9 is (0x03 << 6) | 0x29 = 0xE9. C3 C3 keeps the low six bits of its second byte, 0x03, and
// gives 0xC3. F4 90 80 80 is (4 << 18) | (0x10 << 12) = 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Utf8,
                         DecodeTest,
                         testing::Values(
                             // Nothing to decode.
                             DecodeCase{{}, 0, 0},
                             // One byte each, and only the first code point is decoded.
                             DecodeCase{{0x00}, 0, 1},
                             DecodeCase{{'a', 'b'}, 'a', 1},
                             DecodeCase{{0x7F}, 0x7F, 1},
                             // Well-formed sequences of each length, at their bounds.
                             DecodeCase{{0xC3, 0xA9}, 0xE9, 2},
                             DecodeCase{{0xC2, 0x80}, 0x80, 2},
                             DecodeCase{{0xDF, 0xBF}, 0x7FF, 2},
                             DecodeCase{{0xE0, 0xA0, 0x80}, 0x800, 3},
                             DecodeCase{{0xE2, 0x82, 0xAC}, 0x20AC, 3},
                             DecodeCase{{0xEF, 0xBF, 0xBF}, 0xFFFF, 3},
                             DecodeCase{{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
                             DecodeCase{{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
                             // Truncated sequences.
                             DecodeCase{{0xC3}, 0, 0},
                             DecodeCase{{0xE2, 0x82}, 0, 0},
                             DecodeCase{{0xF0, 0x9F, 0x98}, 0, 0},
                             // Bytes that cannot lead a sequence.
                             DecodeCase{{0x80}, 0, 0},
                             DecodeCase{{0xBF, 0x80}, 0, 0},
                             DecodeCase{{0xC0, 0x80}, 0, 0},
                             DecodeCase{{0xC1, 0xBF}, 0, 0},
                             DecodeCase{{0xF5, 0x80, 0x80, 0x80}, 0, 0},
                             DecodeCase{{0xF8, 0x80, 0x80, 0x80}, 0, 0},
                             DecodeCase{{0xFF, 0x80, 0x80, 0x80}, 0, 0},
                             // A continuation byte without its top bit.
                             DecodeCase{{0xC3, 0x29}, 0, 0},
                             DecodeCase{{0xE2, 0x82, 0x2C}, 0, 0},
                             DecodeCase{{0xF0, 0x1F, 0x98, 0x80}, 0, 0},
                             // Only the top bit of a continuation byte is tested.
                             DecodeCase{{0xC3, 0xC3}, 0xC3, 2},
                             // Shapes that are accepted although the value is not well formed.
                             DecodeCase{{0xE0, 0x80, 0x80}, 0, 3},
                             DecodeCase{{0xED, 0xA0, 0x80}, 0xD800, 3},
                             DecodeCase{{0xF4, 0x90, 0x80, 0x80}, 0x110000, 4}));

TEST(Utf8Test, IsASCII) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    // The text with a zero byte needs its explicit length of 2; built from the pointer alone, the
    // view would end before that byte and be empty.
    const Case cases[] = {
        {"", true},      {"fn main() {}", true}, {std::string_view("\0\x7f", 2), true},
        {"\x80", false}, {"abc\x80", false},     {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        // PrintToString escapes unprintable bytes, which keeps the trace readable for the texts
        // that are not valid UTF-8.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8::IsASCII(c.text), c.expected);
    }
}

TEST(CodePointTest, IdentifierCharacters) {
    struct Case {
        uint32_t code_point;
        bool start;
        bool continues;
    };
    // '@', '[', '`' and '{' are the direct neighbours of the letter ranges and catch a bound that
    // is off by one. For '`', clearing bit 0x20 gives 0x40, and subtracting 'A' wraps round to a
    // huge unsigned value; for '{' the result is 26, one above the accepted 25. The values from
    // 0x110000 up lie outside Unicode and must be answered with false.
    const Case cases[] = {
        {'A', true, true},
        {'Z', true, true},
        {'a', true, true},
        {'z', true, true},
        {'_', false, true},
        {'0', false, true},
        {'9', false, true},
        {'@', false, false},
        {'[', false, false},
        {'`', false, false},
        {'{', false, false},
        {' ', false, false},
        {0x00, false, false},
        {0x7F, false, false},
        {0xA9, false, false},
        // FEMININE ORDINAL INDICATOR, the first non-ASCII start character.
        {0xAA, true, true},
        // MIDDLE DOT continues an identifier but cannot start one.
        {0xB7, false, true},
        {0xD7, false, false},
        {0xE9, true, true},
        // COMBINING GRAVE ACCENT.
        {0x300, false, true},
        // Added in Unicode 14.0.
        {0x870, true, true},
        // Added in Unicode 15.0, so neither.
        {0x11F04, false, false},
        {0x4E00, true, true},
        {0x1F600, false, false},
        {0xD800, false, false},
        {0x10FFFF, false, false},
        {0x110000, false, false},
        {0xFFFFFFFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(CodePoint(c.code_point).IsXIDStart(), c.start);
        EXPECT_EQ(CodePoint(c.code_point).IsXIDContinue(), c.continues);
    }
}

// The number of maximal runs of code points for which `predicate` holds.
template <typename PREDICATE>
size_t CountRuns(PREDICATE&& predicate) {
    size_t runs = 0;
    bool previous = false;
    for (uint32_t c = 0; c <= 0x10FFFF; c++) {
        bool current = predicate(CodePoint(c));
        // A run is counted where the predicate turns from false to true, so the answers no, yes,
        // yes, no, yes make 2. As `previous` starts out false, a run that begins at code point 0
        // counts too.
        runs += current && !previous;
        previous = current;
    }
    return runs;
}

TEST(CodePointTest, TablesHoldTheUnicode14RangeCounts) {
    // Runs are counted from the answers, not from table entries, so the ASCII letters handled
    // without a table add two runs, A-Z and a-z. A lost range, or a gap closed by mistake, changes
    // the total.
    EXPECT_EQ(CountRuns([](CodePoint c) { return c.IsXIDStart(); }), 655u);
    // These are the characters that can only continue an identifier; the digits 0-9 form one such
    // run and '_' another.
    EXPECT_EQ(CountRuns([](CodePoint c) { return c.IsXIDContinue() && !c.IsXIDStart(); }), 363u);
    // Every start character continues an identifier too.
    EXPECT_EQ(CountRuns([](CodePoint c) { return c.IsXIDStart() && !c.IsXIDContinue(); }), 0u);
}

// Python's own character database, when it is the Unicode 14.0 one, is an outside check of every
// code point: its identifier rules are XID_Start (plus '_') and XID_Continue.
TEST(CodePointTest, TablesMatchPythonsUnicode14Database) {
    // The script prints two lines: the database version, then one letter per code point, 's' for
    // start, 'c' for continue only and '-' for neither. Putting 'a' in front tests whether a
    // character may follow a start character. Python lets '_' start an identifier, so 0x5F is kept
    // out of the first branch and becomes 'c', as 'a_' is valid.
    const char* kScript =
        "import unicodedata\n"
        "print(unicodedata.unidata_version)\n"
        "print(''.join('s' if chr(c).isidentifier() and c != 0x5F else\n"
        "              'c' if ('a' + chr(c)).isidentifier() else '-'\n"
        "              for c in range(0x110000)))\n";
    // The shell sees the script inside double quotes, so the script itself must not contain double
    // quotes, dollar signs or backquotes.
    std::string command = "python3 -c \"" + std::string(kScript) + "\" 2>/dev/null";
    // The deleter is pclose, since a stream from popen must not be closed with fclose; it also
    // runs when the test skips or fails early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        GTEST_SKIP() << "python3 is not available";
    }
    std::string output;
    char buffer[65536];
    // fread returns 0 at the end of the output or on an error, and either ends the loop.
    while (size_t read = fread(buffer, 1, sizeof(buffer), pipe.get())) {
        output.append(buffer, read);
    }
    std::istringstream lines(output);
    std::string version;
    std::string classes;
    std::getline(lines, version);
    std::getline(lines, classes);
    // A missing python3 ends up here as well: the shell still starts, but the output is empty and
    // so is the version. Other database versions assign different characters, so a comparison
    // would report false mismatches.
    if (version != "14.0.0") {
        GTEST_SKIP() << "python3's character database is not Unicode 14.0 (" << version << ")";
    }
    // This must be fatal, because the loop below indexes `classes` by code point and would read
    // past the end of a shorter line.
    ASSERT_EQ(classes.size(), 0x110000u);
    size_t mismatches = 0;
    // Stopping after ten mismatches keeps a badly wrong table from flooding the log with up to
    // 0x110000 failures.
    for (uint32_t c = 0; c < 0x110000 && mismatches < 10; c++) {
        CodePoint code_point(c);
        bool start = classes[c] == 's';
        // Each start character also continues an identifier, and the script prints only 's' for
        // it.
        bool continues = start || classes[c] == 'c';
        if (code_point.IsXIDStart() != start || code_point.IsXIDContinue() != continues) {
            ADD_FAILURE() << "U+" << std::hex << c << ": expected start " << start << ", continue "
                          << continues;
            mismatches++;
        }
    }
}

TEST(CodePointTest, PrintsForDebugging) {
    struct Case {
        uint32_t code_point;
        const char* expected;
    };
    // Code 14 is the first after the escaped range and is expected as a raw byte, the single quote
    // is not escaped, and 127 is the first value printed as hex. The pointer for code 0 stays
    // valid after its temporary view is gone, because it points into a string literal.
    const Case cases[] = {
        {0, std::string_view("'\0'", 3).data()},
        {7, "'\\a'"},
        {8, "'\\b'"},
        {9, "'\\t'"},
        {10, "'\\n'"},
        {11, "'\\v'"},
        {12, "'\\f'"},
        {13, "'\\r'"},
        {14, "'\x0e'"},
        {'a', "'a'"},
        {'\'', "'''"},
        {126, "'~'"},
        {127, "'U+7f'"},
        {0xE9, "'U+e9'"},
        {0x1F600, "'U+1f600'"},
        {0x10FFFF, "'U+10ffff'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_point);
        StringStream stream;
        stream << CodePoint(c.code_point);
        // The text for code 0 contains a zero byte, so measuring it would stop after the opening
        // quote and give 1; its length of 3 is therefore set by hand.
        size_t expected_length = c.code_point == 0 ? 3 : std::string_view(c.expected).size();
        EXPECT_EQ(stream.str(), std::string(c.expected, expected_length));
    }
}

}  // namespace
}  // namespace kest
