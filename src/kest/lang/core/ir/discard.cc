// ir::Discard: construction and copying.

#include "kest/lang/core/ir/discard.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a discard flagged as sequenced; cloning creates a fresh one, with no operands or result
// to remap.
Discard::Discard() {
    SetFlag(kSequenced);
}

Discard* Discard::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<Discard>();
}

}  // namespace kest::core::ir
