// The reporter of internal compiler errors for the command-line tools.
#include "tools/stage_repeater/internal_compiler_error_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tools/stage_repeater/console_printer.h"

namespace kest::cmd {

// Writes an internal compiler error and then a banner to the standard error in one style, and ends
// the process with status 1. The banner's leading line break ends the line of the error's text,
// which is written before it.
const char kInternalCompilerErrorBanner[] =
    "\n"
    "********************************************************************\n"
    "*  The Kest shader compiler has encountered an unexpected error.   *\n"
    "*                                                                  *\n"
    "*  Please help us fix this issue by submitting a bug report at     *\n"
    "*  our bug tracker with the source program that triggered the bug. *\n"
    "********************************************************************\n";

void OnInternalCompilerError(const InternalCompilerError& error) {
    std::unique_ptr<diag::Printer> printer = diag::CreateConsolePrinter(stderr, true);
    const diag::Style style{diag::Color::Red, true};
    printer->Write(error.Error(), style);
    printer->Write(kInternalCompilerErrorBanner, style);
    std::fflush(stderr);
    // The header declares this function noreturn, so no path may lead back to the caller; that
    // would be undefined behaviour.
    std::exit(1);
}

}  // namespace kest::cmd
