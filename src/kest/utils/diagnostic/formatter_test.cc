// Tests of Formatter's text, separators, styles and colours, and of StringPrinter.

#include "kest/utils/diagnostic/formatter.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/printer.h"

namespace kest::diag {
namespace {

// Builds small diagnostics over in-memory sources, formats them, and compares the result with
// literal text or with a list of styled runs. Tests of the text take the string that Format
// returns, while tests of styles pass a printer that records each Write it gets. A diagnostic
// keeps only a pointer to its file, so each test declares its Source::File before the diagnostics
// and keeps it alive until the formatting is done. Expected texts spell out each newline, since
// separators and the optional final newline are part of what is checked.
Diagnostic Make(Severity severity,
                std::string message,
                const Source::File* file = nullptr,
                Source::Range range = {}) {
    Diagnostic diagnostic;
    diagnostic.severity = severity;
    // Formatter reads the severity, the source and the message but not the system, so one fixed
    // value serves all tests.
    diagnostic.system = System::Reader;
    diagnostic.message = std::move(message);
    diagnostic.source = Source{range, file};
    return diagnostic;
}

List ListOf(Diagnostic diagnostic) {
    List list;
    list.Add(std::move(diagnostic));
    return list;
}

// Lines and columns count from 1, and 0 stands for an absent one. The end column is exclusive:
// Range(2, 5, 2, 8) covers columns 5, 6 and 7 and so gets three carets.
Source::Range Range(size_t begin_line, size_t begin_column, size_t end_line, size_t end_column) {
    return {{begin_line, begin_column}, {end_line, end_column}};
}

/// Records every run it is given, with its style.
class RecordingPrinter : public Printer {
  public:
    struct Run {
        std::string text;
        Style style;
        // Compares text and style together, which lets a whole vector of runs be checked with one
        // EXPECT_EQ.
        bool operator==(const Run&) const = default;
    };

    // The text has to be copied: the view points into the formatter's own buffer, which is cleared
    // and refilled right after this call returns.
    void Write(std::string_view text, const Style& style) override {
        runs.push_back({std::string(text), style});
    }

    std::vector<Run> runs;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a mismatch shows the run's text and style. The colour appears as its enumerator's number.
void PrintTo(const RecordingPrinter::Run& run, std::ostream* out) {
    *out << "{\"" << run.text << "\", color " << static_cast<int>(run.style.color)
         << (run.style.bold ? ", bold}" : "}");
}

// One row of the OneDiagnostic table: `diagnostic` is formatted alone with `style` and must give
// exactly `text`; `name` only labels a failure.
struct Case {
    const char* name;
    Formatter::Style style;
    Diagnostic diagnostic;
    std::string text;
};

Formatter::Style DefaultStyle() {
    return Formatter::Style{};
}

// Without the final newline the text ends where the last diagnostic ends, so an expectation shows
// exactly what the diagnostic itself wrote.
Formatter::Style ListStyle() {
    Formatter::Style style;
    style.print_newline_at_end = false;
    return style;
}

TEST(FormatterTest, OneDiagnostic) {
    // The cases address these seven lines by number: 1 and 2 are plain text, 3 starts with a tab,
    // 4 has a tab in the middle, 5 holds a two-byte character, 6 is empty and 7 has no line break
    // after it. Changing a line means reworking the cases that point at it.
    const Source::File file("file.wgsl", "line one\n0123456789\n\tab\na\tb\n\xC3\xA9 x\n\nlast");

    Formatter::Style no_file = DefaultStyle();
    no_file.print_file = false;
    Formatter::Style no_severity = DefaultStyle();
    no_severity.print_severity = false;
    Formatter::Style no_header = DefaultStyle();
    no_header.print_file = false;
    no_header.print_severity = false;
    Formatter::Style no_line = DefaultStyle();
    no_line.print_line = false;
    Formatter::Style wide_tabs = DefaultStyle();
    wide_tabs.tab_width = 4;

    // Most excerpts end in two newlines: one closes the caret row, the other is the style's final
    // newline. A tab counts tab_width under the carets, so columns 1 to 3 of "a\tb" give 1 + 2 + 1
    // = 4 carets. Columns past the end are cut at the line's end: on "last", columns 10 to 20 give
    // four blanks and the minimum of one caret. An end line before the begin line prints no source
    // line, yet the newline after the header stays. The huge column's digits assume a 64-bit
    // size_t.
    const Case cases[] = {
        {"no source, list style", ListStyle(), Make(Severity::Error, "msg"), "error: msg"},
        {"no source", DefaultStyle(), Make(Severity::Error, "msg"), "error: msg\n"},
        {"note", ListStyle(), Make(Severity::Note, "msg"), "note: msg"},
        {"warning", ListStyle(), Make(Severity::Warning, "msg"), "warning: msg"},
        {"internal compiler error", ListStyle(), Make(Severity::InternalCompilerError, "msg"),
         "internal compiler error: msg"},
        {"fatal", ListStyle(), Make(Severity::Fatal, "msg"), "fatal: msg"},
        {"one line", DefaultStyle(), Make(Severity::Error, "M", &file, Range(2, 5, 2, 8)),
         "file.wgsl:2:5 error: M\n0123456789\n    ^^^\n\n"},
        {"one line, list style", ListStyle(), Make(Severity::Error, "M", &file, Range(2, 5, 2, 8)),
         "file.wgsl:2:5 error: M\n0123456789\n    ^^^\n"},
        {"file without a line", DefaultStyle(),
         Make(Severity::Warning, "M", &file, Range(0, 0, 0, 0)), "file.wgsl warning: M\n"},
        {"line without a column or file", DefaultStyle(),
         Make(Severity::Error, "M", nullptr, Range(3, 0, 3, 0)), "3 error: M\n"},
        {"line and column without a file", DefaultStyle(),
         Make(Severity::Error, "M", nullptr, Range(3, 7, 3, 9)), "3:7 error: M\n"},
        {"no file printed", no_file, Make(Severity::Error, "M", &file, Range(2, 5, 2, 8)),
         "2:5 error: M\n0123456789\n    ^^^\n\n"},
        {"no severity printed", no_severity, Make(Severity::Error, "M", &file, Range(2, 5, 2, 8)),
         "file.wgsl:2:5: M\n0123456789\n    ^^^\n\n"},
        {"no header", no_header, Make(Severity::Error, "M"), "M\n"},
        {"no source lines", no_line, Make(Severity::Error, "M", &file, Range(2, 5, 2, 8)),
         "file.wgsl:2:5 error: M\n"},
        {"empty range gets one caret", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(2, 5, 2, 5)),
         "file.wgsl:2:5 error: M\n0123456789\n    ^\n\n"},
        {"tab before the range", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(3, 2, 3, 4)),
         "file.wgsl:3:2 error: M\n  ab\n  ^^\n\n"},
        {"tab before the range, width 4", wide_tabs,
         Make(Severity::Error, "M", &file, Range(3, 2, 3, 4)),
         "file.wgsl:3:2 error: M\n    ab\n    ^^\n\n"},
        {"tab inside the range", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(4, 1, 4, 4)),
         "file.wgsl:4:1 error: M\na  b\n^^^^\n\n"},
        {"non-ASCII line has no carets", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(5, 1, 5, 3)),
         "file.wgsl:5:1 error: M\n\xC3\xA9 x\n\n"},
        {"three lines", DefaultStyle(), Make(Severity::Error, "M", &file, Range(1, 6, 3, 3)),
         "file.wgsl:1:6 error: M\nline one\n     ^^^\n0123456789\n^^^^^^^^^^\n  ab\n^^^\n\n"},
        {"empty line inside the range", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(5, 3, 7, 2)),
         "file.wgsl:5:3 error: M\n\xC3\xA9 x\n\n\nlast\n^\n\n"},
        {"range past the last line", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(7, 2, 12, 1)),
         "file.wgsl:7:2 error: M\nlast\n ^^^\n\n"},
        {"end line before begin line", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(3, 1, 2, 1)), "file.wgsl:3:1 error: M\n\n"},
        {"end column before begin column", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(2, 5, 2, 2)),
         "file.wgsl:2:5 error: M\n0123456789\n    ^\n\n"},
        {"begin column 0", DefaultStyle(), Make(Severity::Error, "M", &file, Range(2, 0, 2, 3)),
         "file.wgsl:2 error: M\n0123456789\n^^\n\n"},
        {"end column 0", DefaultStyle(), Make(Severity::Error, "M", &file, Range(2, 3, 2, 0)),
         "file.wgsl:2:3 error: M\n0123456789\n  ^\n\n"},
        {"columns past the end of the line", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(7, 10, 7, 20)),
         "file.wgsl:7:10 error: M\nlast\n    ^\n\n"},
        {"huge columns", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(2, SIZE_MAX, 2, SIZE_MAX)),
         "file.wgsl:2:18446744073709551615 error: M\n0123456789\n          ^\n\n"},
        {"huge end column on a later line", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(6, 1, 7, SIZE_MAX)),
         "file.wgsl:6:1 error: M\n\n\nlast\n^^^^\n\n"},
        {"huge end line", DefaultStyle(),
         Make(Severity::Error, "M", &file, Range(7, 1, SIZE_MAX, 1)),
         "file.wgsl:7:1 error: M\nlast\n^^^^\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatter(c.style).Format(ListOf(c.diagnostic)), c.text);
    }
}

TEST(FormatterTest, EmptyList) {
    EXPECT_EQ(Formatter(ListStyle()).Format(List{}), "");
    // With no diagnostics, the only text left is the newline that the default style puts at the
    // end.
    EXPECT_EQ(Formatter().Format(List{}), "\n");
}

TEST(FormatterTest, DiagnosticsAreSeparatedByOneNewline) {
    const Source::File file("f", "abc");
    List list;
    list.Add(Make(Severity::Error, "first", &file, Range(1, 2, 1, 3)));
    list.Add(Make(Severity::Note, "second"));
    list.Add(Make(Severity::Warning, "third"));
    // An excerpt already ends with a newline, so the separator after it shows as a blank line. A
    // header without source lines has no newline of its own, so "third" follows "second" directly.
    EXPECT_EQ(Formatter().Format(list),
              "f:1:2 error: first\nabc\n ^\n\nnote: second\nwarning: third\n");
    // List::Str gives the same text without the final newline.
    EXPECT_EQ(list.Str(), "f:1:2 error: first\nabc\n ^\n\nnote: second\nwarning: third");
}

TEST(FormatterTest, StylesOfTheRuns) {
    const Source::File file("file.wgsl", "x\n0123456789");
    RecordingPrinter printer;
    Formatter().Format(ListOf(Make(Severity::Error, "M", &file, Range(2, 5, 2, 8))), printer);

    const Style plain{Color::Default, false};
    const Style bold{Color::Default, true};
    // The space after the position is written before the severity's style is set, so it stays in
    // the plain run. Likewise the newline after the message is still bold, and the last newline is
    // plain because the style is reset after the carets.
    const std::vector<RecordingPrinter::Run> expected = {
        {"file.wgsl:2:5 ", plain}, {"error", {Color::Red, true}},       {": M\n", bold},
        {"0123456789\n", plain},   {"    ^^^\n", {Color::Cyan, false}}, {"\n", plain},
    };
    EXPECT_EQ(printer.runs, expected);
}

TEST(FormatterTest, SeverityColours) {
    struct ColourCase {
        Severity severity;
        Color color;
    };
    const ColourCase cases[] = {
        {Severity::Note, Color::Default},  {Severity::Warning, Color::Yellow},
        {Severity::Error, Color::Red},     {Severity::InternalCompilerError, Color::Magenta},
        {Severity::Fatal, Color::Magenta},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.severity));
        RecordingPrinter printer;
        // The list style keeps a final newline from joining the message's run, so that run is
        // exactly ": M".
        Formatter(ListStyle()).Format(ListOf(Make(c.severity, "M")), printer);
        // The name and the message are bold; the note's name shares the message's style and so
        // goes out in the same run.
        if (c.color == Color::Default) {
            // ASSERT rather than EXPECT, because the next lines index into the runs and must not
            // be reached with too few of them.
            ASSERT_EQ(printer.runs.size(), 1u);
            EXPECT_EQ(printer.runs[0].style, (Style{Color::Default, true}));
        } else {
            ASSERT_EQ(printer.runs.size(), 2u);
            EXPECT_EQ(printer.runs[0].style, (Style{c.color, true}));
            EXPECT_EQ(printer.runs[1].text, ": M");
            EXPECT_EQ(printer.runs[1].style, (Style{Color::Default, true}));
        }
    }
}

TEST(FormatterTest, NoEmptyRunsAreWritten) {
    const Source::File file("f", "abc\ndef");
    List list;
    // The first range spans two lines, so plain and caret runs alternate before the second
    // diagnostic begins. The separator and the second position are both plain and must arrive as
    // one run, "\nf:2:2 ".
    list.Add(Make(Severity::Error, "one", &file, Range(1, 1, 2, 2)));
    list.Add(Make(Severity::Warning, "two", &file, Range(2, 2, 2, 3)));
    RecordingPrinter printer;
    Formatter().Format(list, printer);
    std::string joined;
    for (const RecordingPrinter::Run& run : printer.runs) {
        EXPECT_FALSE(run.text.empty());
        joined += run.text;
    }
    // A string printer gives the same text, whatever the styles were.
    EXPECT_EQ(joined, Formatter().Format(list));
    // Consecutive runs never share a style: each would have been one Write.
    for (size_t i = 1; i < printer.runs.size(); ++i) {
        EXPECT_FALSE(printer.runs[i].style == printer.runs[i - 1].style) << i;
    }
}

// Diagnostics on one long line print it once each until the report has printed its budget of
// source lines, twice the bytes of each line printed: the floor for a small file, four bytes for
// each of a large one. The diagnostics past it print their header alone, and a last line counts
// them.
TEST(FormatterTest, SourceLinesWithinTheReportsBudget) {
    // `with_lines` is how many of the leading diagnostics still print the line; the others print
    // their header alone.
    struct BudgetCase {
        size_t line_bytes;
        size_t diagnostics;
        size_t with_lines;
    };
    // A line and its break of 64 KiB cost 128 KiB: eight fill the floor of 1 MiB. A line of
    // 512 KiB costs just over 1 MiB, of a budget of 2 MiB.
    const BudgetCase cases[] = {
        {65535, 8, 8}, {65535, 9, 8}, {65535, 12, 8}, {524288, 1, 1}, {524288, 2, 1},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.line_bytes) + " bytes, " + std::to_string(c.diagnostics));
        const std::string line(c.line_bytes, 'x');
        const Source::File file("f", line);
        List list;
        for (size_t i = 0; i < c.diagnostics; ++i) {
            list.Add(Make(Severity::Warning, "w", &file, Range(1, 2, 1, 3)));
        }
        // Ends with the caret row's own newline, which a header without source lines does not
        // have.
        const std::string with_line = "f:1:2 warning: w\n" + line + "\n ^\n";
        std::string expected;
        for (size_t i = 0; i < c.diagnostics; ++i) {
            expected += i < c.with_lines ? with_line : "f:1:2 warning: w";
            // This newline separates diagnostics; after the last one it either precedes the
            // closing count or is the text's final newline.
            expected += "\n";
        }
        if (c.with_lines < c.diagnostics) {
            expected += "the source lines of " + std::to_string(c.diagnostics - c.with_lines) +
                        " diagnostics are left out, past the " +
                        std::to_string(std::max<size_t>(1 << 20, 4 * c.line_bytes)) +
                        " bytes of source lines that one report prints (4 per byte of its " +
                        "largest file, and never below 1048576)\n";
        }
        EXPECT_EQ(Formatter().Format(list), expected);
    }
}

TEST(StringPrinterTest, CollectsTextAndIgnoresStyles) {
    StringPrinter printer;
    EXPECT_EQ(printer.Str(), "");
    printer.Write("a", Style{Color::Red, true});
    printer.Write("b", Style{});
    // Formatter itself never writes an empty text, so a direct call is what covers it.
    printer.Write("", Style{Color::Cyan, false});
    printer.Write("c\n", Style{Color::Green, false});
    EXPECT_EQ(printer.Str(), "abc\n");
}

// A printer that runs out of memory throws out of the formatting, which hands it nothing more
// while the exception unwinds.
TEST(FormatterTest, APrinterThatThrowsIsGivenNothingMore) {
    class ThrowingPrinter : public Printer {
      public:
        void Write(std::string_view, const Style&) override {
            // Counted before the throw, so that a failed attempt is counted too.
            writes++;
            throw std::bad_alloc();
        }
        int writes = 0;
    };
    List list = ListOf(Make(Severity::Error, "first"));
    list.Add(Make(Severity::Warning, "second"));
    ThrowingPrinter printer;
    // The first Write comes in the middle of the first header: "error" is handed over once ": "
    // arrives in another style. Text is still to come at that point, so a flush during unwinding
    // would show as a second write, or end the program if the exception left a destructor.
    EXPECT_THROW(Formatter().Format(list, printer), std::bad_alloc);
    EXPECT_EQ(printer.writes, 1);
}

}  // namespace
}  // namespace kest::diag
