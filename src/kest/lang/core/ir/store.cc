// ir::Store: construction and copying.

#include "kest/lang/core/ir/store.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a store flagged kSequenced, its operands in the order To() and From() read them; Clone
// remaps both and gets the flag from this constructor.
Store::Store(Value* to, Value* from) {
    SetFlag(kSequenced);
    static_assert(kToOperandOffset == 0 && kFromOperandOffset == 1);
    AddFirstOperands(to, from);
}

Store* Store::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<Store>(ctx.Remap(To()), ctx.Remap(From()));
}

}  // namespace kest::core::ir
