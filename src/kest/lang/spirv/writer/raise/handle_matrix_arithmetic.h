// raise::HandleMatrixArithmetic: matrix products become SPIR-V's matrix instructions, and matrix
// sums, differences and conversions are done column by column.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_HANDLE_MATRIX_ARITHMETIC_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_HANDLE_MATRIX_ARITHMETIC_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {
class InstructionCensus;
}  // namespace kest::core::ir::transform

namespace kest::spirv::writer::raise {

/// Rewrites every binary instruction with a matrix operand and every conversion to a matrix.
/// `census`, when given, is the raise chain's census of `mod`.
Result<SuccessType> HandleMatrixArithmetic(
    core::ir::Module& mod,
    core::ir::transform::InstructionCensus* census = nullptr);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_HANDLE_MATRIX_ARITHMETIC_H_
