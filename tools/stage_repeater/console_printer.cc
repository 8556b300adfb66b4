// The console printer on POSIX terminals.
#include "tools/stage_repeater/console_printer.h"

#include <unistd.h>

namespace kest::diag {

PrinterPosix::PrinterPosix(FILE* file, bool use_colors) : file_(file) {
    if (file_ == nullptr || !use_colors) {
        return;
    }
    int descriptor = -1;
    if (file_ == stdout) {
        descriptor = STDOUT_FILENO;
    } else if (file_ == stderr) {
        descriptor = STDERR_FILENO;
    } else {
        return;
    }
    // A stream redirected to a file or a pipe gets the bare text.
    colors_ = isatty(descriptor) == 1;
}

PrinterPosix::~PrinterPosix() = default;

std::string ColorSequence(const Style& style) {
    // The foreground colours 30 to 37, in the order of Color from Black on.
    switch (style.color) {
        case Color::Default:
            return kResetSequence;
        case Color::Black:
            return "\x1b[30m";
        case Color::Red:
        case Color::Green:
        case Color::Yellow:
        case Color::Blue:
        case Color::Magenta:
        case Color::Cyan:
        case Color::White: {
            // The enumeration runs in the terminal's order: red 31 to white 37.
            int code = 31 + static_cast<int>(style.color) - static_cast<int>(Color::Red);
            return std::string(style.bold ? "\x1b[1;" : "\x1b[") + std::to_string(code) + "m";
        }
    }
    // Any other value is black, as on the Windows console.
    return "\x1b[30m";
}

void PrinterPosix::Write(std::string_view text, const Style& style) {
    if (file_ == nullptr) {
        return;
    }
    if (colors_) {
        std::string sequence = ColorSequence(style);
        std::fwrite(sequence.data(), 1, sequence.size(), file_);
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    if (colors_) {
        std::fwrite(kResetSequence, 1, sizeof(kResetSequence) - 1, file_);
        std::fflush(file_);
    }
}

std::unique_ptr<Printer> CreateConsolePrinter(FILE* file, bool use_colors) {
    return std::make_unique<PrinterPosix>(file, use_colors);
}

}  // namespace kest::diag
