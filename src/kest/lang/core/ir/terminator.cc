// ir::Terminator: the shared base of the terminators.

#include "kest/lang/core/ir/terminator.h"

namespace kest::core::ir {

Terminator::Terminator() = default;

}  // namespace kest::core::ir
