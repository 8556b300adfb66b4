// ir::Convert: construction and copying.

#include "kest/lang/core/ir/convert.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

Convert::Convert(ResultArg result, Value* value) {
    AddFirstOperands(value);
    AddResult(result);
}

Convert* Convert::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Convert>(new_result, ctx.Remap(OperandAt(0)));
}

}  // namespace kest::core::ir
