// ir::Call: the shared base of the call kinds.

#include "kest/lang/core/ir/call.h"

namespace kest::core::ir {

Call::Call() = default;

}  // namespace kest::core::ir
