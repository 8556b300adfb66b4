// ir::Construct: construction and copying.

#include "kest/lang/core/ir/construct.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

Construct::Construct(ResultArg result, VectorRef<Value*> args) {
    AddFirstOperandsAndList(args);
    AddResult(result);
}

Construct* Construct::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<Construct>(new_result, args);
}

}  // namespace kest::core::ir
