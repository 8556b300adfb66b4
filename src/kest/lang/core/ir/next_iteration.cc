// ir::NextIteration: construction, registration with the loop's body, and copying.

#include "kest/lang/core/ir/next_iteration.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"

namespace kest::core::ir {

// Ends a block by branching to a loop's body with arguments as operands. Construction also lists
// the terminator among the body's inbound branches, when there is a body.
NextIteration::NextIteration(ir::Loop* loop, VectorRef<Value*> args) : loop_(loop) {
    KEST_ASSERT(loop_);
    AddOperands(0, args);
    if (loop_ != nullptr && loop_->Body() != nullptr) {
        loop_->Body()->AddInboundSiblingBranch(this);
    }
}

// The constructor registers the copy, so the cloned loop needs its body by then.
NextIteration* NextIteration::Clone(CloneContext& ctx) {
    auto* loop = loop_ != nullptr ? ctx.Clone(loop_) : nullptr;
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<NextIteration>(loop, args);
}

}  // namespace kest::core::ir
