// ir::Load: construction checks and copying.

#include "kest/lang/core/ir/load.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/pointer.h"

namespace kest::core::ir {

Load::Load(ResultArg result, Value* from) {
    SetFlag(kSequenced);
    const core::type::Type* from_type = from != nullptr ? from->Type() : nullptr;
    if (from_type == nullptr || !from_type->Is<core::type::Pointer>()) {
        ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,
                                            "KEST_ASSERT(from->Type()->Is<core::type::Pointer>())");
    }
    if (from_type == nullptr || result.IsNull() || from_type->UnwrapPtr() != result.Type()) {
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
