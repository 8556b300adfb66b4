// Formatter: turns a diagnostic list into text with positions, severities, source lines and carets.

#ifndef SRC_KEST_UTILS_DIAGNOSTIC_FORMATTER_H_
#define SRC_KEST_UTILS_DIAGNOSTIC_FORMATTER_H_

#include <cstddef>
#include <string>

namespace kest::diag {

class List;
class Printer;

/// Turns a diagnostic list into text: for each diagnostic a header with its position, severity and
/// message, then the source lines its range covers with a row of carets under the range.
///
/// Each diagnostic prints its lines again, so a module of one long line, or of long ranges, with
/// a diagnostic for every few bytes would print its text once per diagnostic: a report that grows
/// with the square of the module. So one Format call prints at most kMinExcerptBytes of source
/// lines and caret rows, or kExcerptBytesPerSourceByte for each byte of the largest file its
/// diagnostics name, whichever is more, counted as twice the bytes of the lines printed; the
/// diagnostics past that keep their header, and a last line says how many left their lines out.
/// A module with a diagnostic on every line of it prints each line once, well within.
class Formatter {
  public:
    /// The bytes of source lines that one Format call may print whatever its files' sizes.
    static constexpr size_t kMinExcerptBytes = size_t{1} << 20;
    /// The bytes of source lines that it may print for each byte of the largest file, beyond.
    static constexpr size_t kExcerptBytesPerSourceByte = 4;

    /// How the formatter lays text out.
    struct Style {
        /// Show the file's path before the line and column.
        bool print_file = true;
        /// Show the severity's name.
        bool print_severity = true;
        /// Show the covered source lines and their caret rows.
        bool print_line = true;
        /// End the whole text with a newline.
        bool print_newline_at_end = true;
        /// Blanks written for each tab of a source line, and the width a tab counts for under the
        /// carets.
        size_t tab_width = 2;
    };

    /// A formatter with the default style.
    Formatter();
    explicit Formatter(const Style& style);
    ~Formatter();

    /// Writes the text of every diagnostic of `list` to `printer`.
    void Format(const List& list, Printer& printer) const;

    /// The text of every diagnostic of `list`.
    std::string Format(const List& list) const;

  private:
    Style style_;
};

}  // namespace kest::diag

#endif  // SRC_KEST_UTILS_DIAGNOSTIC_FORMATTER_H_
