// ir::transform::BlockDecoratedStructs: gives every buffer variable a block structure as its
// store type.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Flags as a block the structure of every uniform, storage and push-constant variable that
/// ends in a runtime-sized array; every other such variable is replaced by one whose store type
/// is a new one-member block structure wrapping the old type.
Result<SuccessType> BlockDecoratedStructs(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BLOCK_DECORATED_STRUCTS_H_
