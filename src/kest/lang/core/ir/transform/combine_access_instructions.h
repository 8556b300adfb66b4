// ir::transform::CombineAccessInstructions: merges chains of access instructions into one.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

class InstructionCensus;

/// Makes every access whose object is another access's result start from that access's object,
/// with both index lists joined, and removes the accesses left without uses.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus).
Result<SuccessType> CombineAccessInstructions(Module& mod, InstructionCensus* census = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_
