// ir::transform::CombineAccessInstructions: merges chains of access instructions into one.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_

#include <cstddef>

#include "kest/lang/core/ir/transform/noted_instructions.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Access;
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// What CombineAccessInstructions notes for a later pass of the chain that looks for accesses of
/// values: the accesses whose results are values, not pointers, left after the joining.
using ValueAccesses = NotedInstructions<Access>;

/// The most indices that one access copies into each of several accesses that start from it. A
/// path as deep as the types it reaches into (hundreds of members) copied into each of its many
/// uses made an index list of the whole path at each: 48,000 stores through a pointer 250 members
/// deep took 577 MB. In the project's shaders an access that several start from holds 3 indices
/// at most, and any access 9.
inline constexpr size_t kMaxSharedIndices = 16;

/// Makes every access whose object is another access's result start from that access's object,
/// with both index lists joined, and removes the accesses left without uses; an access of more
/// than kMaxSharedIndices indices whose result has several uses is left for them to start from.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus); `value_accesses`,
/// when given with it, receives the accesses of values.
Result<SuccessType> CombineAccessInstructions(Module& mod,
                                              InstructionCensus* census = nullptr,
                                              ValueAccesses* value_accesses = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_COMBINE_ACCESS_INSTRUCTIONS_H_
