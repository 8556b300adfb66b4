// Parse and WgslToIR: the entry points that read the WGSL text of a file into a program or into
// a core IR module.

#ifndef SRC_KEST_LANG_WGSL_READER_READER_H_
#define SRC_KEST_LANG_WGSL_READER_READER_H_

#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/result/result.h"

namespace kest::wgsl::reader {

/// Reads the WGSL text of `file` into a program. The program always comes back: when the text
/// has errors it is invalid and its diagnostics say why. `file` stays the caller's and must
/// outlive the program, whose nodes and diagnostics point into it. Safe to call on several
/// threads at once, each with its own file.
Program Parse(const Source::File* file);

/// Reads `file` as Parse does, lowers the program to IR and rewrites the WGSL dialect's calls
/// into core IR. A failure carries the diagnostics of whichever step failed.
Result<core::ir::Module> WgslToIR(const Source::File* file);

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_READER_H_
