// ir::transform::PreservePadding: stores of padded values into storage memory leave the padding
// bytes untouched.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

class InstructionCensus;

/// Turns every store of a whole value with padding bytes into storage memory into a call of a
/// helper that stores it member by member, element by element and column by column.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus).
Result<SuccessType> PreservePadding(Module& mod, InstructionCensus* census = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_
