// ir::StoreVectorElement: construction and copying.

#include "kest/lang/core/ir/store_vector_element.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a write to one vector element, adding pointer, index and value in the order the
// accessors' offsets expect.
StoreVectorElement::StoreVectorElement(ir::Value* to, ir::Value* index, ir::Value* value) {
    SetFlag(kSequenced);
    static_assert(kToOperandOffset == 0 && kIndexOperandOffset == 1 && kValueOperandOffset == 2);
    AddFirstOperands(to, index, value);
}

// All three operands are remapped through the context, and the constructor sets kSequenced again,
// so the flag is not copied here.
StoreVectorElement* StoreVectorElement::Clone(CloneContext& ctx) {
    return ctx.ir.instruction_arena.Create<StoreVectorElement>(ctx.Remap(To()), ctx.Remap(Index()),
                                                               ctx.Remap(Value()));
}

}  // namespace kest::core::ir
