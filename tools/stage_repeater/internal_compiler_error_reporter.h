// The command-line tools' reporter of internal compiler errors: the error and a banner asking
// for a bug report, in red on a terminal, then the end of the process.
#ifndef TOOLS_STAGE_REPEATER_INTERNAL_COMPILER_ERROR_REPORTER_H_
#define TOOLS_STAGE_REPEATER_INTERNAL_COMPILER_ERROR_REPORTER_H_

#include "kest/utils/ice/ice.h"

namespace kest::cmd {

// The banner after the error's text: a line break, then six framed lines of 68 characters.
extern const char kInternalCompilerErrorBanner[];

// Prints the error and the banner on the standard error and ends the process with status 1.
// Installed with InternalCompilerError::SetReporter.
[[noreturn]] void OnInternalCompilerError(const InternalCompilerError& error);

}  // namespace kest::cmd

#endif  // TOOLS_STAGE_REPEATER_INTERNAL_COMPILER_ERROR_REPORTER_H_
