// The console printer of diagnostics: text to a C stream, coloured with ANSI escape sequences
// when the stream is the standard output or error and that is a terminal.
#ifndef TOOLS_STAGE_REPEATER_CONSOLE_PRINTER_H_
#define TOOLS_STAGE_REPEATER_CONSOLE_PRINTER_H_

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kest/utils/diagnostic/printer.h"

namespace kest::diag {

class PrinterPosix final : public Printer {
  public:
    // Writes to `file`, which it never closes. Colours only when `use_colors` is set, `file` is
    // the standard output or error, and that stream is a terminal.
    PrinterPosix(FILE* file, bool use_colors);
    ~PrinterPosix() override;

    // Writes the text's bytes unchanged; on a terminal, the style's sequence goes before them
    // and the reset to the terminal's own colours after them.
    void Write(std::string_view text, const Style& style) override;

    bool colors() const { return colors_; }

  private:
    FILE* file_;
    bool colors_ = false;
};

// The sequence that sets `style` on a terminal: the colour as foreground, bright when bold.
// Default is the terminal's own colours, bold or not.
std::string ColorSequence(const Style& style);
// The sequence that returns to the terminal's own colours.
inline constexpr char kResetSequence[] = "\x1b[0m";

// A printer for `file` (which may be null: nothing is written then).
std::unique_ptr<Printer> CreateConsolePrinter(FILE* file, bool use_colors);

}  // namespace kest::diag

#endif  // TOOLS_STAGE_REPEATER_CONSOLE_PRINTER_H_
