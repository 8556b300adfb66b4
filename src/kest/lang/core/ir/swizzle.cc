// ir::Swizzle: construction checks and copying.

#include "kest/lang/core/ir/swizzle.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

// Builds a swizzle from one object and one to four component indices, keeping its own list of
// them, which Clone passes on unchanged.
Swizzle::Swizzle(ResultArg result, Value* object, VectorRef<uint32_t> indices) : indices_(indices) {
    KEST_ASSERT(!indices.IsEmpty());
    KEST_ASSERT(indices.Length() <= 4);
    static_assert(kObjectOperandOffset == 0);
    AddFirstOperands(object);
    AddResult(result);
    // Each index must be 0 to 3, repeats allowed: {3, 3, 0} passes, {0, 4} asserts.
    for (uint32_t idx : indices_) {
        KEST_ASSERT(idx < 4);
    }
}

Swizzle* Swizzle::Clone(CloneContext& ctx) {
    // The result is cloned because the copy defines its own; the object is only used, so it is
    // remapped.
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Swizzle>(new_result, ctx.Remap(Object()), indices_);
}

}  // namespace kest::core::ir
