// ir::UserCall: construction, argument replacement and copying.

#include "kest/lang/core/ir/user_call.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Keeps the called function and its arguments in one operand list, function first, which Target,
// SetArgs and Clone all read or rebuild in that order.
UserCall::UserCall(ResultArg result, Function* function, VectorRef<Value*> args) {
    SetFlag(kSequenced);
    static_assert(kFunctionOperandOffset == 0 && kArgsOperandOffset == 1);
    AddFirstOperandsAndList(args, function);
    AddResult(result);
}

Function* UserCall::Target() const {
    return kest::As<Function>(OperandAt(kFunctionOperandOffset));
}

void UserCall::SetArgs(VectorRef<Value*> args) {
    // Must be read before ClearOperands, since Target() looks at operand 0 of the list being
    // emptied.
    Function* target = Target();
    ClearOperands();
    AddOperand(kFunctionOperandOffset, target);
    AddOperands(kArgsOperandOffset, args);
}

UserCall* UserCall::Clone(CloneContext& ctx) {
    // The result is defined by this call and so gets its own copy; the target and the arguments
    // are only remapped.
    auto* new_result = ctx.Clone(Result());
    Function* target = ctx.Remap(Target());
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<UserCall>(new_result, target, args);
}

}  // namespace kest::core::ir
