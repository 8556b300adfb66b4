// Tests of source files split into lines, their copies, and source ranges as text.

#include "kest/utils/diagnostic/source.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
namespace {

// Pins down how text is split into lines, how copies of a file keep lines of their own, how a
// range prints, and how line and column numbers behave at the 32-bit limit. The table-driven tests
// run named cases, and the trace tells which one failed. Split lines are copied into strings, so
// that they compare by content. A Source only points at its File, so a test that supplies a File
// keeps it in scope until the text has been made.
std::vector<std::string> LinesOf(const Source::FileContent& content) {
    return std::vector<std::string>(content.lines.begin(), content.lines.end());
}

// `text` views a string literal and so outlives the case. It is built from a C string, so a NUL
// inside the literal would end it early.
struct SplitCase {
    const char* name;
    std::string_view text;
    std::vector<std::string> lines;
};

TEST(SourceFileContentTest, SplitsIntoLines) {
    // Some literals are broken after a hex escape because the escape takes every hex digit that
    // follows, so "\x85b" would be one escape. Only a carriage return followed by a line feed
    // joins into one break: in "a\n\rb" the line feed ends "a", and the carriage return then ends
    // an empty line.
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"one line", "abc", {"abc"}},
        {"trailing break", "a\n", {"a"}},
        {"empty line between", "a\n\nb", {"a", "", "b"}},
        {"carriage return and line feed", "a\r\nb\rc\n", {"a", "b", "c"}},
        {"line feed then carriage return", "a\n\rb", {"a", "", "b"}},
        {"only breaks", "\n\n", {"", ""}},
        {"vertical tab and form feed", "a\vb\fc", {"a", "b", "c"}},
        {"next line",
         "a\xC2\x85"
         "b",
         {"a", "b"}},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         {"a", "b"}},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         {"a", "b"}},
        {"lone continuation byte",
         "a\x85"
         "b",
         {"a\x85"
          "b"}},
        {"invalid bytes stay", "\xFF\xC0x\n\xE2\x80", {"\xFF\xC0x", "\xE2\x80"}},
        {"carriage return at the end", "a\r", {"a"}},
        {"multi-byte character", "\xC3\xA9t\xC3\xA9\nx", {"\xC3\xA9t\xC3\xA9", "x"}},
        {"control bytes next to the breaks are no breaks",
         "\t\x09"
         "a\x0e\x1f\x7f\n\x08\v",
         {"\t\x09"
          "a\x0e\x1f\x7f",
          "\x08"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Source::FileContent content(c.text);
        // Breaks are left out of the lines only; the stored text keeps them, and invalid bytes
        // too.
        EXPECT_EQ(content.data, c.text);
        EXPECT_EQ(LinesOf(content), c.lines);
    }
}

TEST(SourceFileContentTest, BreaksAtEveryOffsetOfAWord) {
    // Lines are scanned eight bytes at a time: each kind of break, and bytes that look like one
    // or start a multi-byte character, at every offset of the words around it.
    struct BreakCase {
        const char* name;
        std::string_view line_break;
    };
    const BreakCase breaks[] = {
        {"line feed", "\n"},
        {"carriage return", "\r"},
        {"carriage return and line feed", "\r\n"},
        {"vertical tab", "\v"},
        {"form feed", "\f"},
        {"next line", "\xC2\x85"},
        {"line separator", "\xE2\x80\xA8"},
        {"paragraph separator", "\xE2\x80\xA9"},
    };
    // Text of no break: tab, the bytes next to the breaks, a two-byte character.
    const std::string_view fillers[] = {"a", "\t", "\x0e", "\xC3\xA9", "\x7f"};
    for (const BreakCase& b : breaks) {
        for (std::string_view filler : fillers) {
            // With one-byte fillers the first break falls at offsets 0 to 16, so it meets every
            // position of a word twice. For example, seven "a" before "\r\n" put the carriage
            // return in the last byte of the first word and the line feed in the next word, and
            // the two must still count as one break.
            for (size_t before = 0; before < 17; before++) {
                SCOPED_TRACE(std::string(b.name) + ", " + std::to_string(before) + " fillers");
                std::string first;
                for (size_t i = 0; i < before; i++) {
                    first += filler;
                }
                // The "z" keeps this line from being empty when there are no fillers. An empty
                // rest after the last break is not reported as a line, so three lines could not be
                // expected then.
                const std::string second = first + "z";
                Source::FileContent content(first + std::string(b.line_break) + second +
                                            std::string(b.line_break) + second);
                EXPECT_EQ(LinesOf(content), (std::vector<std::string>{first, second, second}));
            }
        }
    }
}

TEST(SourceFileContentTest, LineTableHoldsNoMoreThanItsLines) {
    // Counts just past a power of two, where a table grown by doubling is furthest from full.
    struct TableCase {
        const char* name;
        size_t lines;
        const char* line_break;
    };
    const TableCase cases[] = {
        {"one line", 1, "\n"},      {"three lines", 3, "\r\n"},
        {"65 lines", 65, "\n"},     {"1025 lines", 1025, "\xE2\x80\xA8"},
        {"4097 lines", 4097, "\r"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // Every line ends with a break, and a final break starts no further line, so the count
        // stays exactly `c.lines`.
        for (size_t i = 0; i < c.lines; i++) {
            text += "line " + std::to_string(i);
            text += c.line_break;
        }
        Source::FileContent content(text);
        // Stops the test here on a mismatch, since back() on an empty table is undefined.
        ASSERT_EQ(content.lines.size(), c.lines);
        // Growth by doubling would give 2048 for 1025 lines. The standard promises only at least
        // the reserved room, so equality also relies on the library reserving exactly what is
        // asked.
        EXPECT_EQ(content.lines.capacity(), c.lines);
        EXPECT_EQ(content.lines.back(), "line " + std::to_string(c.lines - 1));
        Source::FileContent copy(content);
        EXPECT_EQ(copy.lines.capacity(), c.lines);
    }
}

TEST(SourceFileContentTest, CopyPointsIntoItsOwnText) {
    // A short text sits in the string's own buffer, so a copy that kept the old views would read
    // the destroyed original.
    auto original = std::make_unique<Source::FileContent>("ab\ncd");
    // The copy finds each line by its offset in the original text, here 0 for "ab" and 3 for "cd",
    // and applies that offset to its own text.
    Source::FileContent copy(*original);
    original.reset();
    // Without this check the loop below would pass on an empty table.
    ASSERT_EQ(copy.lines.size(), 2u);
    for (std::string_view line : copy.lines) {
        EXPECT_GE(line.data(), copy.data.data());
        // Equality is allowed because the last line has no break after it: "cd" ends at offset 5,
        // the size of the text.
        EXPECT_LE(line.data() + line.size(), copy.data.data() + copy.data.size());
    }
    EXPECT_EQ(LinesOf(copy), (std::vector<std::string>{"ab", "cd"}));
}

TEST(SourceFileTest, CopyKeepsPathAndLines) {
    auto file = std::make_unique<Source::File>("shader.wgsl", "fn f() {}\nlet x = 1;");
    // File declares no copy constructor of its own. The implicit one copies the path and calls
    // FileContent's, which is what points the lines into the new text.
    Source::File copy(*file);
    file.reset();
    EXPECT_EQ(copy.path, "shader.wgsl");
    EXPECT_EQ(LinesOf(copy.content), (std::vector<std::string>{"fn f() {}", "let x = 1;"}));
}

// Lines and columns are 1-based, 0 means not set, and the end column is exclusive. The values
// become Numbers, so one too large for 32 bits reads back as SIZE_MAX.
Source MakeSource(const Source::File* file,
                  size_t begin_line,
                  size_t begin_column,
                  size_t end_line,
                  size_t end_column) {
    return Source{Source::Range{{begin_line, begin_column}, {end_line, end_column}}, file};
}

TEST(SourceTest, DefaultSource) {
    Source source;
    EXPECT_EQ(source.range.begin.line, 0u);
    EXPECT_EQ(source.range.begin.column, 0u);
    EXPECT_EQ(source.range.end.line, 0u);
    EXPECT_EQ(source.range.end.column, 0u);
    EXPECT_EQ(source.file, nullptr);
    EXPECT_EQ(ToString(source), "");
}

struct TextCase {
    const char* name;
    Source source;
    std::string text;
};

TEST(SourceTest, TextForm) {
    const Source::File file("file.wgsl", "line one\n0123456789\nthird line\n\tx\n");
    const TextCase cases[] = {
        {"no file", MakeSource(nullptr, 3, 7, 3, 9), "3:7"},
        {"no file, no line", MakeSource(nullptr, 0, 7, 0, 9), ""},
        {"no file, no column", MakeSource(nullptr, 3, 0, 3, 0), "3:"},
        {"file, no line", MakeSource(&file, 0, 0, 0, 0), "file.wgsl:"},
        {"one line", MakeSource(&file, 2, 5, 2, 8), "file.wgsl:2:5\n\n0123456789\n    ^^^\n"},
        {"empty range gets one caret", MakeSource(&file, 2, 5, 2, 5),
         "file.wgsl:2:5\n\n0123456789\n    ^\n"},
        {"three lines", MakeSource(&file, 1, 6, 3, 4),
         "file.wgsl:1:6\n\nline one\n     ^^^\n0123456789\n^^^^^^^^^^\nthird line\n^^^\n"},
        {"tabs are not widened", MakeSource(&file, 4, 1, 4, 3), "file.wgsl:4:1\n\n\tx\n^^\n"},
        {"past the last line", MakeSource(&file, 4, 2, 9, 1), "file.wgsl:4:2\n\n\tx\n ^\n"},
        {"end line before begin line", MakeSource(&file, 3, 1, 2, 1), "file.wgsl:3:1\n\n"},
        {"begin line past the file", MakeSource(&file, 7, 1, 7, 3), "file.wgsl:7:1\n\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToString(c.source), c.text);
    }
}

TEST(SourceTest, BrokenRangesStayFinite) {
    const Source::File file("f", "abc\ndef");
    // Offsets are clamped to the line, and a range within one line gets at least one caret.
    // Columns 40 to 41 of "abc" both clamp to offset 3, which leaves no width, so a single caret
    // is drawn just past the text. A begin column of 0 is left out of the heading and drawn from
    // the line's start.
    const TextCase cases[] = {
        {"end column before begin column", MakeSource(&file, 1, 3, 1, 2), "f:1:3\n\nabc\n  ^\n"},
        {"begin column 0", MakeSource(&file, 1, 0, 1, 3), "f:1:\n\nabc\n^^\n"},
        {"end column 0", MakeSource(&file, 1, 2, 1, 0), "f:1:2\n\nabc\n ^\n"},
        {"begin column past the line", MakeSource(&file, 1, 40, 1, 41), "f:1:40\n\nabc\n   ^\n"},
        {"huge columns", MakeSource(&file, 1, SIZE_MAX, 1, SIZE_MAX),
         "f:1:18446744073709551615\n\nabc\n   ^\n"},
        {"huge end column", MakeSource(&file, 1, 2, 2, SIZE_MAX), "f:1:2\n\nabc\n ^^\ndef\n^^^\n"},
        {"huge end line", MakeSource(&file, 2, 1, SIZE_MAX, 1), "f:2:1\n\ndef\n^^^\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToString(c.source), c.text);
    }
}

TEST(SourceTest, NumbersKeepEveryValueOfAReadableText) {
    // Every line and column of a text that a reader accepts reads back exactly; a larger number
    // reads as SIZE_MAX, and so does what is counted on from it, instead of wrapping to a small
    // position.
    const size_t largest = Source::kMaxFileBytes;
    for (size_t value : {size_t{0}, size_t{1}, size_t{65536}, largest - 1, largest}) {
        SCOPED_TRACE(value);
        const Source::Location at{value, value};
        EXPECT_EQ(static_cast<size_t>(at.line), value);
        EXPECT_EQ(static_cast<size_t>(at.column), value);
    }
    // The first value, 4294967295, is the bit pattern that marks a huge number. Merely cutting
    // 5000000000 to 32 bits would give 705032704, a believable but wrong line.
    for (size_t value : {largest + 1, size_t{5000000000}, SIZE_MAX}) {
        SCOPED_TRACE(value);
        const Source::Location at{value, 1};
        EXPECT_EQ(static_cast<size_t>(at.line), SIZE_MAX);
        EXPECT_EQ(static_cast<size_t>(at.column), 1u);
    }
    Source::Number number = largest;
    ++number;
    EXPECT_EQ(static_cast<size_t>(number), SIZE_MAX);
    // A huge number does not remember how far past the limit it was: SIZE_MAX - 1 is still too
    // large for 32 bits, so stepping back does not return to `largest`.
    number -= 1;
    EXPECT_EQ(static_cast<size_t>(number), SIZE_MAX);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Source::Location{largest, 3}), (Source::Location{largest, 3}));
    EXPECT_FALSE((Source::Location{largest + 1, 3}) == (Source::Location{largest, 3}));
}

TEST(SourceTest, StreamsItsTextForm) {
    const Source::File file("a.wgsl", "xyz");
    StringStream out;
    // Columns 2 to 3 cover only "y", hence one space and one caret. The text form ends its lines
    // itself, although the file has no final break.
    out << "At: " << MakeSource(&file, 1, 2, 1, 3);
    EXPECT_EQ(out.str(), "At: a.wgsl:1:2\n\nxyz\n ^\n");
}

}  // namespace
}  // namespace kest
