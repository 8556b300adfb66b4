// Tests of TextBuffer indentation and insertion, LineWriter, ScopedParen and TextGenerator.

#include "kest/utils/generator/text_generator.h"

#include <iomanip>
#include <string>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"

namespace kest {
namespace {

using TextBuffer = TextGenerator::TextBuffer;

// A plain copy of one buffer line. The defaulted equality compares indent and content, so a wrong
// indent fails a comparison of line vectors just as a wrong text does.
struct LineValue {
    uint32_t indent;
    std::string content;
    bool operator==(const LineValue&) const = default;
};

// Copies the text of every line into its own string, so the result stays valid when the buffer
// changes later. The out-of-range test relies on this to compare the lines from before and after
// its Insert() calls.
std::vector<LineValue> LinesOf(const TextBuffer& buffer) {
    std::vector<LineValue> lines;
    for (const TextBuffer::Line& line : buffer.lines) {
        lines.push_back({line.indent, std::string(buffer.Content(line))});
    }
    return lines;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineValue. Failed comparisons then print entries such as {4, "a"}.
void PrintTo(const LineValue& line, std::ostream* out) {
    *out << "{" << line.indent << ", \"" << line.content << "\"}";
}

/// A generator that exposes its protected helpers, as a printer would use them.
class TestGenerator : public TextGenerator {
  public:
    using TextGenerator::current_buffer_;
    using TextGenerator::DecrementIndent;
    using TextGenerator::IncrementIndent;
    using TextGenerator::Line;
    using TextGenerator::main_buffer_;
};

// One step is two columns, and a decrement stops at zero. The indent is unsigned, so 1 - 2 would
// otherwise wrap to 4294967295. The row 3 -> 1 shows that odd indents are stepped, not rounded.
TEST(TextBufferTest, IndentSteps) {
    struct Case {
        uint32_t start;
        uint32_t after_increment;
        uint32_t after_decrement;
    };
    const Case cases[] = {
        {0, 2, 0}, {1, 3, 0}, {2, 4, 0}, {3, 5, 1}, {4, 6, 2}, {10, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TextBuffer incremented;
        incremented.current_indent = c.start;
        incremented.IncrementIndent();
        EXPECT_EQ(incremented.current_indent, c.after_increment);
        TextBuffer decremented;
        decremented.current_indent = c.start;
        decremented.DecrementIndent();
        EXPECT_EQ(decremented.current_indent, c.after_decrement);
    }
}

TEST(TextBufferTest, StringIndentsNonEmptyLines) {
    TextBuffer buffer;
    buffer.current_indent = 4;
    buffer.Append("x");
    // The empty line takes the indent 4 too, but String() writes it as a bare newline, so the
    // output gets no trailing spaces.
    buffer.Append("");
    EXPECT_EQ(buffer.String(0), "    x\n\n");
    // The argument is added to the stored indent of each non-empty line: 4 + 2 gives six spaces.
    EXPECT_EQ(buffer.String(2), "      x\n\n");
    EXPECT_EQ(buffer.String(), "    x\n\n");
    // No lines give no text at all, not even a newline, whatever the extra indent.
    EXPECT_EQ(TextBuffer{}.String(4), "");
}

TEST(TextBufferTest, AppendBufferAddsCurrentIndent) {
    TextBuffer inner;
    inner.Append("a");
    inner.IncrementIndent();
    inner.Append("b");

    TextBuffer outer;
    outer.Append("first");
    // Set after "first" was appended, so that line keeps 0: a line takes the indent current at its
    // append. The lines of `inner` add theirs to it, 0 + 4 = 4 and 2 + 4 = 6.
    outer.current_indent = 4;
    outer.Append(inner);
    EXPECT_EQ(LinesOf(outer), (std::vector<LineValue>{{0, "first"}, {4, "a"}, {6, "b"}}));
    EXPECT_EQ(outer.String(), "first\n    a\n      b\n");
    // The appended buffer is copied, not moved.
    EXPECT_EQ(LinesOf(inner), (std::vector<LineValue>{{0, "a"}, {2, "b"}}));
}

TEST(TextBufferTest, AppendBufferToItself) {
    TextBuffer buffer;
    buffer.Append("a");
    buffer.Append("b");
    buffer.current_indent = 2;
    // Source and destination are one object, so the append has to stop at the two lines present
    // when it began; a loop that followed the growing line count would chase its own additions.
    // The old lines stay at 0 and the copies get 0 + 2.
    buffer.Append(buffer);
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "a"}, {0, "b"}, {2, "a"}, {2, "b"}}));
}

// A cleared buffer keeps nothing of its old lines, in its lines or in their text.
TEST(TextBufferTest, ClearThenAppend) {
    TextBuffer buffer;
    buffer.Append("old line");
    buffer.Clear();
    EXPECT_TRUE(buffer.lines.empty());
    buffer.Append("new");
    // Compares the text as well as the number of lines: a new line that still referred to text
    // from before Clear() would not read "new".
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "new"}}));
    EXPECT_EQ(buffer.String(), "new\n");
}

TEST(TextBufferTest, InsertLine) {
    TextBuffer buffer;
    buffer.current_indent = 6;
    buffer.Append("body");
    // Insert() uses the indent it is given and ignores the current one: "before" gets 2, not 6 or
    // 8.
    buffer.Insert("before", 0, 2);
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{2, "before"}, {6, "body"}}));
    // Index 1 now means "body", which the first insertion moved down from index 0.
    buffer.Insert("middle", 1, 0);
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{2, "before"}, {0, "middle"}, {6, "body"}}));
}

TEST(TextBufferTest, InsertBuffer) {
    TextBuffer declarations;
    declarations.Append("a");
    declarations.IncrementIndent();
    declarations.Append("b");

    TextBuffer buffer;
    buffer.Append("x");
    buffer.Append("y");
    // The 4 is added to each inserted line's own indent, giving 4 and 6. The lines already in the
    // buffer keep theirs, and "y" moves from index 1 to index 3.
    buffer.Insert(declarations, 1, 4);
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "x"}, {4, "a"}, {6, "b"}, {0, "y"}}));
}

// An insertion needs an existing line to go before, so `before` must be less than the line count.
// The end itself is refused (1 >= 1), and so is index 0 of an empty buffer (0 >= 0).
TEST(TextBufferTest, InsertOutOfRangeReportsAndChangesNothing) {
    struct Case {
        const char* name;
        size_t lines;
        size_t before;
    };
    const Case cases[] = {
        {"at the end", 1, 1},
        {"past the end", 2, 7},
        {"into an empty buffer", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        for (size_t i = 0; i < c.lines; ++i) {
            buffer.Append("line");
        }
        TextBuffer other;
        other.Append("other");
        const std::vector<LineValue> before = LinesOf(buffer);

        // Must be alive before the calls, since its constructor installs the reporter. It is made
        // anew for each row, so each row expects exactly two errors: one from the text overload
        // and one from the buffer overload.
        ICECaptureForTesting ices;
        buffer.Insert("text", c.before, 2);
        buffer.Insert(other, c.before, 2);
        EXPECT_EQ(LinesOf(buffer), before);

        const std::string message =
            "internal compiler error: "
            "TextBuffer::Insert() called with before >= lines.size()\n"
            "  before:" +
            std::to_string(c.before) + "\n  lines.size(): " + std::to_string(c.lines);
        ASSERT_EQ(ices.Errors().size(), 2u);
        for (const std::string& error : ices.Errors()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check. It leaves out the line number, which changes whenever that source file is
            // edited above the check.
            EXPECT_EQ(error.rfind("src/kest/utils/generator/text_generator.cc:", 0), 0u) << error;
            EXPECT_NE(error.find(message), std::string::npos) << error;
            EXPECT_EQ(error.substr(error.size() - message.size()), message);
        }
    }
}

// A writer appends its line when it is destroyed, so each one gets a scope of its own. One that
// was given nothing still appends an empty line.
TEST(LineWriterTest, OneLinePerWriter) {
    TextBuffer buffer;
    buffer.current_indent = 2;
    {
        TextGenerator::LineWriter line(&buffer);
        line << "a"
             << "b";
    }
    { TextGenerator::LineWriter empty(&buffer); }
    {
        TextGenerator::LineWriter line(&buffer);
        // A newline in the stream does not split the line: the buffer gets one entry whose content
        // holds the newline.
        line << "x" << 1 << "\n"
             << "y";
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{2, "ab"}, {2, ""}, {2, "x1\ny"}}));
}

TEST(LineWriterTest, TakesTheIndentWhenDestroyed) {
    TextBuffer buffer;
    {
        TextGenerator::LineWriter line(&buffer);
        line << "late";
        // Comes after the text was streamed but before the writer ends. The line gets 2, which
        // shows that the indent is read at the end and not at construction.
        buffer.IncrementIndent();
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{2, "late"}}));
}

TEST(LineWriterTest, MovedWriterAppendsOnce) {
    TextBuffer buffer;
    {
        TextGenerator::LineWriter first(&buffer);
        // Both writers end at the closing brace, `second` first. The moved-from `first` must then
        // append nothing, or an empty second line would follow.
        TextGenerator::LineWriter second(std::move(first));
        second << "moved";
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "moved"}}));
}

// Writers reuse the streams of earlier ones: whatever a line left in its stream, the next line
// starts empty and with a new stream's formatting.
TEST(LineWriterTest, EachLineStartsWithANewStreamsFormatting) {
    TextBuffer buffer;
    {
        TextGenerator::LineWriter line(&buffer);
        // The width applies to the next output only, but the base, fill, float format and
        // precision stay set in a stream. Here 255 is "ff" in hexadecimal, padded to six
        // characters with '*'.
        line << std::hex << std::setw(6) << std::setfill('*') << std::scientific
             << std::setprecision(2) << 255;
    }
    {
        TextGenerator::LineWriter line(&buffer);
        // Each value would betray a leftover setting: hexadecimal would turn 255 into "ff", the
        // fill would turn 7 into "***7", and the scientific format would give 0.5 an exponent.
        line << 255 << " " << std::setw(4) << 7 << " " << 0.5;
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "****ff"}, {0, "255    7 0.5"}}));
}

TEST(ScopedParenTest, WrapsInParentheses) {
    TextBuffer buffer;
    buffer.current_indent = 2;
    {
        TextGenerator::LineWriter line(&buffer);
        line << "a";
        {
            // Writes "(" now and ")" when destroyed, both through `line`, so it must end before
            // the writer does.
            TextGenerator::ScopedParen paren(line);
            line << "b";
        }
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{2, "a(b)"}}));
}

// A writer and a parenthesis that an exception ends (as a printer's running out of memory does)
// write nothing more, and allocate nothing while it unwinds; the next line starts empty.
TEST(LineWriterTest, AnExceptionEndsTheLineUnwrittenWithoutAllocating) {
    TextBuffer buffer;
    uint64_t before_the_throw = 0;
    uint64_t after_the_catch = 0;
    {
        // Serves only as a counter here; the exception is thrown by hand below.
        kest::test::FailingAllocation counting(kest::test::FailingAllocation::kNone);
        try {
            TextGenerator::LineWriter line(&buffer);
            line << "half";
            TextGenerator::ScopedParen paren(line);
            line << "way";
            // Read after the last output, so the comparison covers only the throw and the
            // unwinding, in which `paren` ends first and then `line`.
            before_the_throw = counting.Counted();
            throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
            after_the_catch = counting.Counted();
        }
    }
    EXPECT_EQ(after_the_catch, before_the_throw);
    {
        TextGenerator::LineWriter line(&buffer);
        // Would come out as "half(waynext" if the abandoned text were still in the reused stream.
        line << "next";
    }
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "next"}}));
}

// Without an exception in flight, a line whose append runs out of memory throws that out of the
// writer's end, where it would otherwise end the process; the buffer keeps the lines before it.
TEST(LineWriterTest, AnAppendThatRunsOutOfMemoryThrowsFromTheWritersEnd) {
    const std::string long_line(100, 'x');
    const auto write = [](TextBuffer* buffer, const std::string& text) {
        TextGenerator::LineWriter line(buffer);
        line << text;
    };
    // The thread's streams grow to the line first, so that below only the appends allocate.
    TextBuffer scratch;
    write(&scratch, long_line);
    TextBuffer counted;
    // Gives `counted` the same state that `buffer` has before its long line, so that both long
    // writes need the same allocations.
    write(&counted, "first");
    uint64_t allocations = 0;
    {
        kest::test::FailingAllocation counting(kest::test::FailingAllocation::kNone);
        write(&counted, long_line);
        allocations = counting.Counted();
    }
    // Guards the subtraction below: with a count of zero, allocations - 1 would wrap to the
    // largest uint64_t.
    ASSERT_GT(allocations, 0u);

    TextBuffer buffer;
    write(&buffer, "first");
    bool threw = false;
    try {
        // The limit comes from an identical write, so the failure falls inside this one. Unwinding
        // destroys the object before the handler runs, so the later write of "last" is not
        // affected.
        kest::test::FailingAllocation failing(allocations - 1);
        write(&buffer, long_line);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    write(&buffer, "last");
    EXPECT_EQ(LinesOf(buffer), (std::vector<LineValue>{{0, "first"}, {0, "last"}}));
}

TEST(TextGeneratorTest, LinesAndScopes) {
    TestGenerator generator;
    generator.Line() << "fn main() {";
    {
        TextGenerator::ScopedIndent indent(&generator);
        generator.Line() << "let x = 1;";
        // The unused writer ends at the semicolon and appends an empty line, which the result
        // shows as a bare newline despite the indent of 2.
        generator.Line();
        {
            TextGenerator::ScopedIndent inner(&generator);
            generator.Line() << "nested";
        }
        generator.Line() << "return;";
    }
    generator.Line() << "}";
    EXPECT_EQ(generator.Result(), "fn main() {\n  let x = 1;\n\n    nested\n  return;\n}\n");
    EXPECT_TRUE(generator.Diagnostics().Count() == 0);
}

TEST(TextGeneratorTest, IsNeitherCopiedNorMoved) {
    // A copy's current buffer would still be its source's main buffer.
    EXPECT_FALSE(std::is_copy_constructible_v<TextGenerator>);
    EXPECT_FALSE(std::is_move_constructible_v<TextGenerator>);
    EXPECT_FALSE(std::is_copy_assignable_v<TextGenerator>);
}

TEST(TextGeneratorTest, EmptyResult) {
    TestGenerator generator;
    EXPECT_EQ(generator.Result(), "");
}

TEST(TextGeneratorTest, ScopedIndentKeepsItsBuffer) {
    TestGenerator generator;
    TextBuffer side;
    {
        TextGenerator::ScopedIndent indent(&generator);
        EXPECT_EQ(generator.main_buffer_.current_indent, 2u);
        // Switches buffers while `indent` is alive. Its destructor must still step back the buffer
        // it indented; going by the current buffer, it would leave the main one at 2. The check on
        // `side` could not reveal that, since a decrement at 0 stays at 0.
        generator.current_buffer_ = &side;
        generator.Line() << "side";
    }
    EXPECT_EQ(generator.main_buffer_.current_indent, 0u);
    EXPECT_EQ(side.current_indent, 0u);
    EXPECT_EQ(LinesOf(side), (std::vector<LineValue>{{0, "side"}}));
    // `side` is destroyed before `generator`, so the pointer is set back before it could dangle.
    generator.current_buffer_ = &generator.main_buffer_;
}

TEST(TextGeneratorTest, LineIntoAnotherBufferAndInsertBack) {
    TestGenerator generator;
    generator.Line() << "main";
    TextBuffer helpers;
    // Names its buffer explicitly and needs no generator object, so the main buffer is untouched.
    TestGenerator::Line(&helpers) << "helper";
    {
        TextGenerator::ScopedIndent indent(&helpers);
        TestGenerator::Line(&helpers) << "body";
    }
    // Puts the helper lines before "main" although they were written later. The added indent of 0
    // keeps their own indents, 0 and 2.
    generator.main_buffer_.Insert(helpers, 0, 0);
    EXPECT_EQ(generator.Result(), "helper\n  body\nmain\n");
}

}  // namespace
}  // namespace kest
