// ProgramToIR: lowers a resolved WGSL program into a new IR module.

#ifndef SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_H_
#define SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_H_

#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/utils/result/result.h"

namespace kest::wgsl::reader {

/// Lowers `program` into a new module that owns copies of every type and constant it uses, so
/// the module outlives the program. Calls of WGSL builtin functions stay WGSL-dialect calls
/// (kest::wgsl::ir::BuiltinCall). An invalid program gives a failure with a copy of its
/// diagnostics; a program that cannot be lowered (an `override`, for one) gives the errors that
/// say why, followed by a note holding the program's text. The program is never changed.
Result<core::ir::Module> ProgramToIR(const Program& program);

/// ProgramToIR followed by Lower, the road WgslToIR takes, in one walk: the calls that Lower maps
/// one to one to core calls are made as core calls, and Lower runs only when the module holds
/// calls it expands or reports (workgroupUniformLoad, for one). The module is the one that the
/// two steps give; a failure is the failure of whichever step failed.
Result<core::ir::Module> ProgramToCoreIR(const Program& program);

}  // namespace kest::wgsl::reader

#endif  // SRC_KEST_LANG_WGSL_READER_PROGRAM_TO_IR_PROGRAM_TO_IR_H_
