// ir::StoreVectorElement: construction and copying.

#include "kest/lang/core/ir/store_vector_element.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

StoreVectorElement::StoreVectorElement(ir::Value* to, ir::Value* index, ir::Value* value) {
    SetFlag(kSequenced);
    AddOperand(kToOperandOffset, to);
    AddOperand(kIndexOperandOffset, index);
    AddOperand(kValueOperandOffset, value);
}

StoreVectorElement* StoreVectorElement::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<StoreVectorElement>(ctx.Remap(To()), ctx.Remap(Index()),
                                                               ctx.Remap(Value()));
}

}  // namespace kest::core::ir
