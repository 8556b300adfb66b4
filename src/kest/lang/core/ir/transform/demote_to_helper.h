// ir::transform::DemoteToHelper: gives discard in fragment shaders demote-to-helper behaviour.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_DEMOTE_TO_HELPER_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_DEMOTE_TO_HELPER_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// A discarding fragment invocation clears the module-scope flag "continue_execution" and runs
/// on: its writes to storage memory, its atomics and its texture stores are guarded by the flag,
/// and it is terminated just before its entry point returns.
Result<SuccessType> DemoteToHelper(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_DEMOTE_TO_HELPER_H_
