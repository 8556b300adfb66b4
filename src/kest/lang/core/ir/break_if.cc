// ir::BreakIf: construction, registration with the loop's body, and copying.

#include "kest/lang/core/ir/break_if.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"

namespace kest::core::ir {

// Stores the condition as operand 0 and the arguments from operand 1, then registers with the
// loop's body as a branch into it, because not leaving the loop means iterating. Cloning uses the
// same constructor, so the copy registers with the body of the remapped loop.
BreakIf::BreakIf(Value* condition, ir::Loop* loop, VectorRef<Value*> args) : loop_(loop) {
    KEST_ASSERT(loop_);
    static_assert(kConditionOperandOffset == 0);
    AddFirstOperands(condition);
    AddOperands(kArgsOperandOffset, args);
    if (loop_ != nullptr && loop_->Body() != nullptr) {
        loop_->Body()->AddInboundSiblingBranch(this);
    }
}

BreakIf* BreakIf::Clone(CloneContext& ctx) {
    auto* loop = ctx.Remap(loop_);
    Value* condition = ctx.Remap(Condition());
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<BreakIf>(condition, loop, args);
}

}  // namespace kest::core::ir
