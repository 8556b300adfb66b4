// ir::Bitcast: construction and copying.

#include "kest/lang/core/ir/bitcast.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Stores the value as operand 0 before adding the result; a copy clones the result first, then
// takes operand 0 as remapped by the context.
Bitcast::Bitcast(ResultArg result, Value* value) {
    AddFirstOperands(value);
    AddResult(result);
}

Bitcast* Bitcast::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Bitcast>(new_result, ctx.Remap(OperandAt(0)));
}

}  // namespace kest::core::ir
