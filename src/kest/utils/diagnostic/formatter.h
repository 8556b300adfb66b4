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
class Formatter {
  public:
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
