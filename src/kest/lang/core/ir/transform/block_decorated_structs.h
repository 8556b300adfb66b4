// ir::transform::BlockDecoratedStructs: gives every buffer variable a block structure as its
// store type.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// How the uses of a wrapped variable reach its member.
struct BlockDecoratedStructsConfig {
    /// An access whose object is a wrapped variable takes the member index as its first index,
    /// where it would otherwise index the result of an access of the member: the one access that
    /// CombineAccessInstructions makes of the two, for a chain that runs it next. Other uses get
    /// an access of the member either way.
    bool join_accesses = false;
};

/// Flags as a block the structure of every uniform, storage and push-constant variable that
/// ends in a runtime-sized array; every other such variable is replaced by one whose store type
/// is a new one-member block structure wrapping the old type.
Result<SuccessType> BlockDecoratedStructs(Module& mod,
                                          const BlockDecoratedStructsConfig& config = {});

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_
