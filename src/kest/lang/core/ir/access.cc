// ir::Access: construction and copying.

#include "kest/lang/core/ir/access.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

Access::Access(ResultArg result, Value* object, VectorRef<Value*> indices) {
    // These tie the offsets to the call below: the object is operand 0 and the indices follow from
    // operand 1.
    static_assert(kObjectOperandOffset == 0);
    static_assert(kIndicesOperandOffset == 1);
    AddFirstOperandsAndList(indices, object);
    AddResult(result);
}

Access* Access::Clone(CloneContext& ctx) {
    // The copy gets a result of its own, while the object and indices are remapped through the
    // context.
    auto* new_result = ctx.Clone(Result());
    Value* object = ctx.Remap(Object());
    auto indices = ctx.Remap<Value, 3>(Indices());
    return ctx.ir.instruction_arena.Create<Access>(new_result, object, indices);
}

}  // namespace kest::core::ir
