// ir::Unary: construction and copying.

#include "kest/lang/core/ir/unary.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a one-operand instruction and copies it, with Clone passing new or remapped parts back
// through the constructor.
Unary::Unary(ResultArg result, enum Kind kind, ir::Value* value) : kind_(kind) {
    // AddFirstOperands fills the list from operand 0, which is where Value() reads.
    static_assert(kValueOperandOffset == 0);
    AddFirstOperands(value);
    AddResult(result);
}

Unary* Unary::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Unary>(new_result, kind_, ctx.Remap(Value()));
}

}  // namespace kest::core::ir
