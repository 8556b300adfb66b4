// ir::Return: construction and copying.

#include "kest/lang/core/ir/return.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a return whose operand 0 is the function and whose operand 1 is added only by the
// constructor that takes a value; cloning remaps what is there.
Return::Return(Function* func) {
    static_assert(kFunctionOperandOffset == 0);
    AddFirstOperands(func);
}

Return::Return(Function* func, ir::Value* value) {
    static_assert(kFunctionOperandOffset == 0);
    AddFirstOperands(func);
    AddOperand(kArgsOperandOffset, value);
}

Function* Return::Func() const {
    return kest::As<Function>(OperandAt(kFunctionOperandOffset));
}

Return* Return::Clone(CloneContext& ctx) {
    Function* func = ctx.Remap(Func());
    // Picking the constructor by the value keeps the copy of a bare return at one operand, so its
    // Args() stays empty.
    if (ir::Value* value = Value()) {
        return ctx.ir.instruction_arena.Create<Return>(func, ctx.Remap(value));
    }
    return ctx.ir.instruction_arena.Create<Return>(func);
}

}  // namespace kest::core::ir
