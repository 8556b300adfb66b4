// ir::Load: construction checks and copying.

#include "kest/lang/core/ir/load.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/pointer.h"

namespace kest::core::ir {

// Builds a load after checking that the result's type is what the pointer leads to, and copies one
// through the same constructor, so that a copy is checked again.
Load::Load(ResultArg result, Value* from) {
    SetFlag(kSequenced);
    const core::type::Type* from_type = from != nullptr ? from->Type() : nullptr;
    // The pointee, as UnwrapPtr finds it, without a call for the usual pointer to a non-pointer.
    const core::type::Type* pointee = from_type;
    if (const auto* ptr = from_type != nullptr ? from_type->As<core::type::Pointer>() : nullptr) {
        pointee = ptr->StoreType();
        // For a pointer to a pointer to f32, StoreType() still gives a pointer, and unwrapping
        // that gives f32.
        if (pointee != nullptr && pointee->Is<core::type::Pointer>()) [[unlikely]] {
            pointee = pointee->UnwrapPtr();
        }
    } else {
        ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,
                                            "KEST_ASSERT(from->Type()->Is<core::type::Pointer>())");
    }
    // With no source value and no result, both types are null and would compare equal, hence the
    // two tests ahead of the comparison. Types are compared by address, not by structure.
    if (from_type == nullptr || result.IsNull() || pointee != result.Type()) {
        ::kest::ice_detail::AssertionFailed(
            __FILE__, __LINE__, "KEST_ASSERT(from && from->Type()->UnwrapPtr() == result->Type())");
    }
    static_assert(kFromOperandOffset == 0);
    AddFirstOperands(from);
    AddResult(result);
}

Load* Load::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Load>(new_result, ctx.Remap(From()));
}

}  // namespace kest::core::ir
