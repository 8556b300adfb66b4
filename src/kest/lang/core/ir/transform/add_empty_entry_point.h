// ir::transform::AddEmptyEntryPoint: gives a module without entry points an empty one.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Adds the compute entry point "unused_entry_point" (workgroup size 1, 1, 1, an empty body) when
/// no function of the module is an entry point, so that a backend always has one to emit.
Result<SuccessType> AddEmptyEntryPoint(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_
