// ir::If: construction, block walk and copying.

#include "kest/lang/core/ir/if.h"

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Ties two blocks to the instruction that picks between them: construction makes it the parent of
// both, and the walk visits the true block before the false one. Clone starts from two new blocks
// and fills them from the originals, so the copy shares no block with its source.
If::If(Value* condition, ir::Block* true_block, ir::Block* false_block)
    : true_(true_block), false_(false_block) {
    KEST_ASSERT(true_);
    KEST_ASSERT(false_);
    static_assert(kConditionOperandOffset == 0);
    AddFirstOperands(condition);
    if (true_ != nullptr) {
        true_->SetParent(this);
    }
    if (false_ != nullptr) {
        false_->SetParent(this);
    }
}

void If::ForeachBlock(const std::function<void(ir::Block*)>& fn) const {
    if (true_ != nullptr) {
        fn(true_);
    }
    if (false_ != nullptr) {
        fn(false_);
    }
}

If* If::Clone(CloneContext& ctx) {
    Value* condition = ctx.Remap(Condition());
    auto* copy = ctx.ir.instruction_arena.Create<If>(
        condition, ctx.ir.block_arena.Create<ir::Block>(), ctx.ir.block_arena.Create<ir::Block>());
    // Registered before the bodies are copied, so that an instruction inside them that refers to
    // this one can be mapped to the copy.
    ctx.Replace(this, copy);
    if (true_ != nullptr) {
        true_->CloneInto(ctx, copy->True());
    }
    if (false_ != nullptr) {
        false_->CloneInto(ctx, copy->False());
    }
    copy->SetResults(ctx.Clone(Results()));
    return copy;
}

}  // namespace kest::core::ir
