// ir::Let: construction and copying, names included.

#include "kest/lang/core/ir/let.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a let from its bound value and result, and copies one by cloning the result, remapping
// the value and carrying over the name, which the module keeps outside the result.
Let::Let(ResultArg result, ir::Value* value) {
    static_assert(kValueOperandOffset == 0);
    AddFirstOperands(value);
    AddResult(result);
}

Let* Let::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    auto* copy = ctx.ir.instruction_arena.Create<Let>(new_result, ctx.Remap(Value()));
    if (Result() != nullptr) {
        const Symbol name = ctx.ir.NameOf(Result());
        // SetName asserts a valid symbol, so an unnamed let is skipped.
        if (name.IsValid() && new_result != nullptr) {
            ctx.ir.SetName(new_result, name);
        }
    }
    return copy;
}

}  // namespace kest::core::ir
