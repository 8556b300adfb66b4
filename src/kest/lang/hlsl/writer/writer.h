// Generate: the HLSL writer's entry, from a resolved program to HLSL text.

#ifndef SRC_KEST_LANG_HLSL_WRITER_WRITER_H_
#define SRC_KEST_LANG_HLSL_WRITER_WRITER_H_

#include "kest/lang/hlsl/writer/options.h"
#include "kest/lang/hlsl/writer/output.h"
#include "kest/utils/result/result.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::hlsl::writer {

/// Writes `program` as HLSL for the Direct3D compilers. Every failure is a Failure with the
/// diagnostics that explain it: an invalid program, a transform that failed, input that HLSL
/// cannot express, and a step that raised an internal compiler error. The program is not
/// changed and nothing is kept between calls.
Result<Output> Generate(const Program& program, const Options& options);

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_WRITER_H_
