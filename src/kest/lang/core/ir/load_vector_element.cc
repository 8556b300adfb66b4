// ir::LoadVectorElement: construction and copying.

#include "kest/lang/core/ir/load_vector_element.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds the read of one vector element from a pointer and an index, without the type check that
// Load makes, and copies it with both operands remapped.
LoadVectorElement::LoadVectorElement(ResultArg result, Value* from, Value* index) {
    SetFlag(kSequenced);
    // Operands are added by position, so the argument order below has to match these offsets.
    static_assert(kFromOperandOffset == 0 && kIndexOperandOffset == 1);
    AddFirstOperands(from, index);
    AddResult(result);
}

LoadVectorElement* LoadVectorElement::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<LoadVectorElement>(new_result, ctx.Remap(From()),
                                                              ctx.Remap(Index()));
}

}  // namespace kest::core::ir
