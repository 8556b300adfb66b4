// ir::Loop: construction, block walk and copying.

#include "kest/lang/core/ir/loop.h"

#include <initializer_list>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"

namespace kest::core::ir {

// Ties three blocks to a loop instruction and copies the loop together with them. The constructor
// makes the loop the parent of each block, and both ForeachBlock and Clone take the blocks in the
// order initializer, body, continuing.
Loop::Loop(ir::Block* initializer, MultiInBlock* body, MultiInBlock* continuing)
    : initializer_(initializer), body_(body), continuing_(continuing) {
    KEST_ASSERT(initializer_);
    KEST_ASSERT(body_);
    KEST_ASSERT(continuing_);
    // Directly, not through ForeachBlock: a loop is made for every loop statement.
    for (ir::Block* block :
         {initializer_, static_cast<ir::Block*>(body_), static_cast<ir::Block*>(continuing_)}) {
        if (block != nullptr) {
            block->SetParent(this);
        }
    }
}

bool Loop::HasInitializer() const {
    // An initializer block that is present but has no terminator counts as no initializer, so
    // testing the pointer alone would not be enough.
    return initializer_ != nullptr && initializer_->Terminator() != nullptr;
}

void Loop::ForeachBlock(const std::function<void(ir::Block*)>& fn) const {
    if (initializer_ != nullptr) {
        fn(initializer_);
    }
    if (body_ != nullptr) {
        fn(body_);
    }
    if (continuing_ != nullptr) {
        fn(continuing_);
    }
}

Loop* Loop::Clone(CloneContext& ctx) {
    auto* copy = ctx.ir.instruction_arena.Create<Loop>(ctx.ir.block_arena.Create<MultiInBlock>(),
                                                       ctx.ir.block_arena.Create<MultiInBlock>(),
                                                       ctx.ir.block_arena.Create<MultiInBlock>());
    // Recorded before the blocks are filled, so that instructions cloned inside them that refer to
    // this loop can be pointed at the copy.
    ctx.Replace(this, copy);
    if (initializer_ != nullptr) {
        initializer_->CloneInto(ctx, copy->Initializer());
    }
    if (body_ != nullptr) {
        body_->CloneInto(ctx, copy->Body());
    }
    if (continuing_ != nullptr) {
        continuing_->CloneInto(ctx, copy->Continuing());
    }
    // The constructor takes blocks only, so the cloned results are attached separately.
    copy->SetResults(ctx.Clone(Results()));
    return copy;
}

}  // namespace kest::core::ir
