// ir::BlockParam: a parameter of a multi-in block, supplied by the branches into it.

#ifndef SRC_KEST_LANG_CORE_IR_BLOCK_PARAM_H_
#define SRC_KEST_LANG_CORE_IR_BLOCK_PARAM_H_

#include "kest/lang/core/ir/value.h"

namespace kest::core::ir {

/// A parameter of a multi-in block.
class BlockParam : public Castable<BlockParam, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::BlockParam);

    explicit BlockParam(const core::type::Type* type);
    ~BlockParam();

    BlockParam* Clone(CloneContext& ctx);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BLOCK_PARAM_H_
