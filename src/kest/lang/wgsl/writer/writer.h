// The entries of the WGSL writer: a program or an IR module in, its WGSL text out.
#ifndef SRC_KEST_LANG_WGSL_WRITER_WRITER_H_
#define SRC_KEST_LANG_WGSL_WRITER_WRITER_H_

#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/writer/output.h"
#include "kest/utils/result/result.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::wgsl::writer {

/// Prints `program` as WGSL text. Fails with the printer's diagnostics when some node of the
/// program cannot be printed. The program is only read; the same program always gives the same
/// text.
Result<Output> Generate(const Program& program);

/// Prints `mod` as WGSL: raises its core builtin calls to WGSL ones (changing the module), turns
/// it into a program and prints that. Fails with the program's diagnostics when the raised
/// program does not resolve.
Result<Output> GenerateFromIR(core::ir::Module& mod);

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_WRITER_H_
