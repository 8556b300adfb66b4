// ir::transform::ZeroInitWorkgroupMemory: compute entry points zero the workgroup memory they
// reach before their own code runs.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Makes every compute entry point begin by zeroing each workgroup variable that it reaches,
/// directly or through the functions it calls, shared out over the invocations of the workgroup,
/// and then wait at one workgroup barrier.
Result<SuccessType> ZeroInitWorkgroupMemory(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_
