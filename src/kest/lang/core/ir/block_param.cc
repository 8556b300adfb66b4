// ir::BlockParam: construction and copying of block parameters.

#include "kest/lang/core/ir/block_param.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Checks that a parameter has a type. Cloning creates a new parameter of the same type in the
// context's module and passes on the original's name only when that name is valid.
BlockParam::BlockParam(const core::type::Type* type) : Base(type) {
    KEST_ASSERT(type != nullptr);
}

BlockParam::~BlockParam() = default;

BlockParam* BlockParam::Clone(CloneContext& ctx) {
    auto* copy = ctx.ir.value_arena.Create<BlockParam>(Type());
    const Symbol name = ctx.ir.NameOf(this);
    if (name.IsValid()) {
        ctx.ir.SetName(copy, name.Name());
    }
    return copy;
}

}  // namespace kest::core::ir
