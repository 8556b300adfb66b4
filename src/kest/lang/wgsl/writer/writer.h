// The entry of the WGSL writer: a program in, its WGSL text out.
#ifndef SRC_KEST_LANG_WGSL_WRITER_WRITER_H_
#define SRC_KEST_LANG_WGSL_WRITER_WRITER_H_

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

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_WRITER_H_
