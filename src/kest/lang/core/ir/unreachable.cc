// ir::Unreachable: construction and copying.

#include "kest/lang/core/ir/unreachable.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Makes a block ending that carries no data, so Clone needs only the arena and has nothing to
// remap.
Unreachable::Unreachable() = default;

Unreachable* Unreachable::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<Unreachable>();
}

}  // namespace kest::core::ir
