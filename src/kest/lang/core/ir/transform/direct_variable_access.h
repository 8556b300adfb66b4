// ir::transform::DirectVariableAccess: functions taking pointers get one variant per shape of
// access chain that their callers pass, so that no call passes a derived pointer.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// The address spaces whose pointer parameters are specialised besides storage, uniform and
/// workgroup.
struct DirectVariableAccessConfig {
    bool include_private = false;
    bool include_function = false;
};

/// Replaces every function with a pointer parameter of a selected address space by variants, one
/// per combination of access shapes its callers pass: a module-scope root is referenced
/// directly, a root that arrives as a pointer is passed whole, and the dynamic indices are passed
/// as one array of u32.
Result<SuccessType> DirectVariableAccess(Module& mod, const DirectVariableAccessConfig& config);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_
