// ir::Continue: construction, registration with the loop's continuing block, and copying.

#include "kest/lang/core/ir/continue.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"

namespace kest::core::ir {

Continue::Continue(ir::Loop* loop, VectorRef<Value*> args) : loop_(loop) {
    KEST_ASSERT(loop_);
    AddOperands(0, args);
    if (loop_ != nullptr && loop_->Continuing() != nullptr) {
        loop_->Continuing()->AddInboundSiblingBranch(this);
    }
}

Continue* Continue::Clone(CloneContext& ctx) {
    auto* loop = ctx.Remap(loop_);
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<Continue>(loop, args);
}

}  // namespace kest::core::ir
