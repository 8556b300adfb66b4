// ir::Switch: construction, block walk and copying.

#include "kest/lang/core/ir/switch.h"

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a switch on a non-null condition, with no cases until they are pushed through Cases(),
// and walks or deep-copies the blocks those cases own.
Switch::Switch(Value* cond) {
    KEST_ASSERT(cond);
    static_assert(kConditionOperandOffset == 0);
    AddFirstOperands(cond);
}

Switch::~Switch() = default;

void Switch::ForeachBlock(const std::function<void(ir::Block*)>& fn) const {
    for (const Case& c : cases_) {
        if (c.block != nullptr) {
            fn(c.block);
        }
    }
}

Switch* Switch::Clone(CloneContext& ctx) {
    auto* copy = ctx.ir.instruction_arena.Create<Switch>(ctx.Remap(Condition()));
    // Recorded before the case blocks are cloned, so that references to this switch from inside
    // them can map to the copy.
    ctx.Replace(this, copy);
    copy->cases_.Reserve(cases_.Length());
    for (const Case& c : cases_) {
        // A case without a block still gets an empty one in the copy, so ForeachBlock on the copy
        // visits every case, though it skips that case here.
        auto* block = ctx.ir.block_arena.Create<ir::Block>();
        if (c.block != nullptr) {
            c.block->CloneInto(ctx, block);
        }
        block->SetParent(copy);
        Case new_case;
        new_case.block = block;
        for (const CaseSelector& selector : c.selectors) {
            new_case.selectors.Push(CaseSelector{ctx.Clone(selector.value)});
        }
        copy->cases_.Push(std::move(new_case));
    }
    copy->SetResults(ctx.Clone(Results()));
    return copy;
}

}  // namespace kest::core::ir
