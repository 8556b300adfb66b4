// ir::CoreBuiltinCall: construction checks, copying and the core dialect's table.

#include "kest/lang/core/ir/core_builtin_call.h"

#include "kest/lang/core/intrinsic/core_table.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

CoreBuiltinCall::CoreBuiltinCall(ResultArg result, core::BuiltinFn func, VectorRef<Value*> args)
    : Base(result, args), func_(func) {
    KEST_ASSERT(func != core::BuiltinFn::kNone);
    KEST_ASSERT(func != core::BuiltinFn::kKestMaterialize);
}

CoreBuiltinCall::CoreBuiltinCall(InstructionResult* result, core::BuiltinFn func, BuiltinCall& from)
    : Base(result, from), func_(func) {
    KEST_ASSERT(func != core::BuiltinFn::kNone);
    KEST_ASSERT(func != core::BuiltinFn::kKestMaterialize);
}

CoreBuiltinCall* CoreBuiltinCall::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    auto args = ctx.Remap<Value, 4>(Args());
    return ctx.ir.instruction_arena.Create<CoreBuiltinCall>(new_result, func_, args);
}

const core::intrinsic::DialectTable& CoreBuiltinCall::TableData() const {
    return core::intrinsic::CoreTable;
}

}  // namespace kest::core::ir
