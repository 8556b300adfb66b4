// ir::MultiInBlock: block parameters, inbound branches and copying.

#include "kest/lang/core/ir/multi_in_block.h"

#include "kest/lang/core/ir/block_param.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Holds a block's parameters and the terminators that enter it from sibling blocks. Setting
// parameters replaces the list, while inbound branches are appended one by one. Copying goes
// through CloneInto, which carries over the parameters but not the branches: a cloned branch
// registers itself when constructed.
MultiInBlock::MultiInBlock() = default;

MultiInBlock::~MultiInBlock() = default;

MultiInBlock* MultiInBlock::Clone(CloneContext&) {
    KEST_UNREACHABLE << "blocks must be cloned with CloneInto";
    return nullptr;
}

void MultiInBlock::CloneParamsInto(CloneContext& ctx, Block* out) {
    auto* multi_out = out != nullptr ? out->As<MultiInBlock>() : nullptr;
    if (multi_out == nullptr) {
        ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,
                                            "KEST_ASSERT(out->Is<MultiInBlock>())");
    }
    // Control can come back from the report above, so a null or wrong kind of block is left
    // untouched.
    if (multi_out != nullptr) {
        multi_out->SetParams(ctx.Clone(params_.View()));
    }
}

void MultiInBlock::SetParams(VectorRef<BlockParam*> params) {
    params_.Assign(ListView<BlockParam*>(params.begin(), params.Length()));
}

void MultiInBlock::SetParams(std::initializer_list<BlockParam*> params) {
    params_.Assign(ListView<BlockParam*>(params.begin(), params.size()));
}

// A null node is reported and not stored, so readers of the list need no null test.
void MultiInBlock::AddInboundSiblingBranch(ir::Terminator* node) {
    if (node == nullptr) {
        KEST_ASSERT(node != nullptr);
        return;
    }
    inbound_sibling_branches_.Push(node);
}

}  // namespace kest::core::ir
