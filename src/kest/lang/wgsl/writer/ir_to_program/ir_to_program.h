// ConvertIrToProgram: raises an IR module back into a resolved WGSL program.

#ifndef SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_IR_TO_PROGRAM_H_
#define SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_IR_TO_PROGRAM_H_

#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::wgsl::writer {

/// Rebuilds a program from `mod`, whose builtin calls must be WGSL-dialect calls. Names that
/// would clash in WGSL are renamed in the module first. Entry points keep their stage, workgroup
/// size and interface attributes. The program is resolved: when something could not be raised,
/// it is invalid and its diagnostics say why.
Program ConvertIrToProgram(core::ir::Module& mod);

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_IR_TO_PROGRAM_H_
