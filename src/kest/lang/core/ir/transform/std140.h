// ir::transform::Std140: decomposes the matrices of uniform buffers whose columns are not
// 16-byte aligned into one member per column.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_STD140_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_STD140_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Rewrites every uniform variable whose type holds, as a structure member, a matrix whose column
/// alignment is not a multiple of 16: the matrix becomes one member per column at the same
/// offsets, and every use of the variable reassembles and converts back to the declared types.
Result<SuccessType> Std140(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_STD140_H_
