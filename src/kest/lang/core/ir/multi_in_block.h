// ir::MultiInBlock: a block entered by several branches, each supplying its parameters.

#ifndef SRC_KEST_LANG_CORE_IR_MULTI_IN_BLOCK_H_
#define SRC_KEST_LANG_CORE_IR_MULTI_IN_BLOCK_H_

#include <initializer_list>

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/inline_list.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::ir {

class BlockParam;

/// The body and the continuing block of a loop.
class MultiInBlock : public Castable<MultiInBlock, Block> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::MultiInBlock);

    MultiInBlock();
    ~MultiInBlock();

    MultiInBlock* Clone(CloneContext& ctx);

    ListView<BlockParam*> Params() const { return params_; }
    void SetParams(VectorRef<BlockParam*> params);
    void SetParams(std::initializer_list<BlockParam*> params);

    /// The terminators that branch into this block from a sibling block of the same loop.
    ListView<ir::Terminator*> InboundSiblingBranches() const { return inbound_sibling_branches_; }
    void AddInboundSiblingBranch(ir::Terminator* node);

  private:
    friend class Block;

    /// For Block::CloneInto: copies the parameters to `out`, which must be a multi-in block.
    void CloneParamsInto(CloneContext& ctx, Block* out);

    InlineList<BlockParam*, 1> params_;
    InlineList<ir::Terminator*, 1> inbound_sibling_branches_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_MULTI_IN_BLOCK_H_
