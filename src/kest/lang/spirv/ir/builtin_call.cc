// spirv::ir::BuiltinCall: construction check, name, copying and the SPIR-V dialect's table.

#include "kest/lang/spirv/ir/builtin_call.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/spirv/intrinsic/table.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::ir {

// Ties a call to one function of the SPIR-V dialect: the value kept at construction supplies the
// printed name and is carried into copies, and TableData names the table that the call is checked
// against.
BuiltinCall::BuiltinCall(core::ir::ResultArg result,
                         spirv::BuiltinFn func,
                         VectorRef<core::ir::Value*> args)
    : Base(result, args), func_(func) {
    KEST_ASSERT(func != BuiltinFn::kNone);
}

BuiltinCall::~BuiltinCall() = default;

std::string BuiltinCall::FriendlyName() const {
    return std::string("spirv.") + spirv::ToString(func_);
}

BuiltinCall* BuiltinCall::Clone(core::ir::CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    auto args = ctx.Remap<core::ir::Value, 4>(Args());
    // The function value is copied as it is, and the copy is allocated in the arena of the
    // context's module.
    return ctx.ir.instruction_arena.Create<BuiltinCall>(new_result, func_, args);
}

const core::intrinsic::DialectTable& BuiltinCall::TableData() const {
    return spirv::intrinsic::SpirvTable;
}

}  // namespace kest::spirv::ir
