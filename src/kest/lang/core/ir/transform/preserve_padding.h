// ir::transform::PreservePadding: stores of padded values into storage memory leave the padding
// bytes untouched.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Turns every store of a whole value with padding bytes into storage memory into a call of a
/// helper that stores it member by member, element by element and column by column.
Result<SuccessType> PreservePadding(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_PRESERVE_PADDING_H_
