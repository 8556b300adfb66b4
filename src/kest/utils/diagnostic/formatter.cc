// Formatter: writes each diagnostic's header and covered source lines with carets in styled runs.

#include "kest/utils/diagnostic/formatter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/printer.h"
#include "kest/utils/text/string_stream.h"

namespace kest::diag {
namespace {

/// The state of one Format call. Text is buffered with the style it was written in and handed to
/// the printer only when text of another style follows, so that each run of one style reaches the
/// printer in a single Write, and a style that receives no text never splits a run. The call
/// flushes the last run itself: a State destroyed by an exception (the text ran out of memory)
/// hands nothing over, since writing allocates.
class State {
  public:
    explicit State(Printer& printer) : printer_(printer) {}

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// Makes `style` the style of the text appended next.
    void SetStyle(const Style& style) { next_style_ = style; }

    /// Hands the buffered text to the printer.
    void Flush() {
        if (buffer_.empty()) {
            return;
        }
        printer_.Write(buffer_, buffer_style_);
        buffer_.clear();
    }

    void Append(std::string_view text) {
        if (text.empty()) {
            return;
        }
        Restyle();
        buffer_ += text;
    }

    void Repeat(char c, size_t count) {
        if (count == 0) {
            return;
        }
        Restyle();
        buffer_.append(count, c);
    }

    void Newline() { Append("\n"); }

  private:
    void Restyle() {
        if (next_style_ == buffer_style_) {
            return;
        }
        Flush();
        buffer_style_ = next_style_;
    }

    Printer& printer_;
    Style buffer_style_{};
    Style next_style_{};
    std::string buffer_;
};

constexpr Style kPlain{Color::Default, false};
constexpr Style kBold{Color::Default, true};
constexpr Style kCaret{Color::Cyan, false};

struct SeverityAppearance {
    std::string_view name;
    Color color;
};

SeverityAppearance AppearanceOf(Severity severity) {
    switch (severity) {
        case Severity::Note:
            return {"note", Color::Default};
        case Severity::Warning:
            return {"warning", Color::Yellow};
        case Severity::Error:
            return {"error", Color::Red};
        case Severity::InternalCompilerError:
            return {"internal compiler error", Color::Magenta};
        case Severity::Fatal:
            return {"fatal", Color::Magenta};
    }
    // A value outside the enumeration still prints as the worst case rather than nothing.
    return {"fatal", Color::Magenta};
}

/// The width of bytes [from, to) of `line` on screen, with the range cut at the line's end.
size_t Width(std::string_view line, size_t from, size_t to, size_t tab_width) {
    to = std::min(to, line.size());
    size_t width = 0;
    for (size_t i = from; i < to; ++i) {
        width += line[i] == '\t' ? tab_width : 1;
    }
    return width;
}

void WriteCaretRow(State& state,
                   std::string_view line,
                   bool is_begin_line,
                   bool is_end_line,
                   const Source::Range& range,
                   size_t tab_width) {
    const size_t begin_column = range.begin.column;
    const size_t end_column = range.end.column;
    const size_t begin_offset = begin_column > 0 ? begin_column - 1 : 0;

    if (is_begin_line && begin_column >= 2) {
        state.Repeat(' ', Width(line, 0, begin_offset, tab_width));
    }
    if (is_begin_line && is_end_line) {
        size_t carets = 0;
        if (end_column != 0 && end_column - 1 > begin_offset) {
            carets = Width(line, begin_offset, end_column - 1, tab_width);
        }
        state.Repeat('^', std::max<size_t>(carets, 1));
    } else if (is_begin_line) {
        state.Repeat('^', Width(line, begin_offset, line.size(), tab_width));
    } else if (is_end_line) {
        if (end_column >= 2) {
            state.Repeat('^', Width(line, 0, end_column - 1, tab_width));
        }
    } else {
        state.Repeat('^', Width(line, 0, line.size(), tab_width));
    }
}

struct HeaderPiece {
    std::string text;
    Style style;
};

/// What the source lines of one Format call may still print.
struct ExcerptBudget {
    size_t left = 0;
    size_t limit = 0;
    /// The diagnostics whose lines were left out.
    size_t left_out = 0;
};

/// The bytes from the start of line `first` to the end of line `last` of `lines` (1-based, `first`
/// at most `last`), with one line break for each: what printing them costs, without reading them.
size_t LineBytes(const std::vector<std::string_view>& lines, size_t first, size_t last) {
    const auto begin = reinterpret_cast<uintptr_t>(lines[first - 1].data());
    const auto end = reinterpret_cast<uintptr_t>(lines[last - 1].data()) + lines[last - 1].size();
    return static_cast<size_t>(end - begin) + (last - first + 1);
}

void FormatDiagnostic(State& state,
                      const Diagnostic& diagnostic,
                      const Formatter::Style& format,
                      ExcerptBudget& budget) {
    state.SetStyle(kBold);

    const Source& source = diagnostic.source;
    const size_t line_number = source.range.begin.line;
    const size_t column = source.range.begin.column;

    HeaderPiece pieces[2];
    size_t piece_count = 0;

    StringStream position;
    if (line_number != 0) {
        position << line_number;
        if (column != 0) {
            position << ":" << column;
        }
    }
    if (format.print_file && source.file) {
        std::string text = source.file->path;
        if (line_number != 0) {
            text += ":" + position.str();
        }
        pieces[piece_count++] = {std::move(text), kPlain};
    } else if (line_number != 0) {
        pieces[piece_count++] = {position.str(), kPlain};
    }
    if (format.print_severity) {
        SeverityAppearance appearance = AppearanceOf(diagnostic.severity);
        pieces[piece_count++] = {std::string(appearance.name), Style{appearance.color, true}};
    }

    for (size_t i = 0; i < piece_count; ++i) {
        if (i > 0) {
            state.Append(" ");
        }
        state.SetStyle(pieces[i].style);
        state.Append(pieces[i].text);
    }

    state.SetStyle(kBold);
    if (piece_count > 0) {
        state.Append(": ");
    }
    state.Append(diagnostic.message);

    if (!format.print_line || !source.file || line_number == 0) {
        return;
    }

    const auto& lines = source.file->content.lines;
    const size_t last_line = std::min<size_t>(source.range.end.line, lines.size());
    if (line_number <= last_line) {
        // Each line is printed, and under it a caret row as wide at most.
        const size_t cost = 2 * LineBytes(lines, line_number, last_line);
        if (cost > budget.left) {
            budget.left = 0;
            budget.left_out++;
            state.SetStyle(kPlain);
            return;
        }
        budget.left -= cost;
    }

    state.Newline();
    state.SetStyle(kPlain);
    for (size_t n = line_number; n <= last_line; ++n) {
        std::string_view line = lines[n - 1];

        state.SetStyle(kPlain);
        bool is_ascii = true;
        size_t run_start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                state.Append(line.substr(run_start, i - run_start));
                state.Repeat(' ', format.tab_width);
                run_start = i + 1;
            }
            is_ascii = is_ascii && static_cast<unsigned char>(line[i]) < 0x80;
        }
        state.Append(line.substr(run_start));
        state.Newline();

        // A byte of a multi-byte character need not be one column on screen, so carets could
        // only point at the wrong place.
        if (!is_ascii) {
            continue;
        }

        state.SetStyle(kCaret);
        WriteCaretRow(state, line, n == line_number, n == source.range.end.line, source.range,
                      format.tab_width);
        state.Newline();
    }

    state.SetStyle(kPlain);
}

}  // namespace

Formatter::Formatter() = default;

Formatter::Formatter(const Style& style) : style_(style) {}

Formatter::~Formatter() = default;

void Formatter::Format(const List& list, Printer& printer) const {
    State state(printer);
    size_t largest_file = 0;
    for (const Diagnostic& diagnostic : list) {
        if (diagnostic.source.file != nullptr) {
            largest_file = std::max(largest_file, diagnostic.source.file->content.data.size());
        }
    }
    ExcerptBudget budget;
    budget.limit = std::max(kMinExcerptBytes, kExcerptBytesPerSourceByte * largest_file);
    budget.left = budget.limit;
    bool first = true;
    for (const Diagnostic& diagnostic : list) {
        state.SetStyle(kPlain);
        if (!first) {
            state.Newline();
        }
        first = false;
        FormatDiagnostic(state, diagnostic, style_, budget);
    }
    if (budget.left_out > 0) {
        state.SetStyle(kPlain);
        state.Newline();
        state.Append("the source lines of " + std::to_string(budget.left_out) +
                     " diagnostics are left out, past the " + std::to_string(budget.limit) +
                     " bytes of source lines that one report prints (" +
                     std::to_string(kExcerptBytesPerSourceByte) +
                     " per byte of its largest file, and never below " +
                     std::to_string(kMinExcerptBytes) + ")");
    }
    if (style_.print_newline_at_end) {
        state.Newline();
    }
    state.Flush();
}

std::string Formatter::Format(const List& list) const {
    StringPrinter printer;
    Format(list, printer);
    return printer.Str();
}

}  // namespace kest::diag
