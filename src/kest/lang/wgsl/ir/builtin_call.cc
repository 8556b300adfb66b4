// wgsl::ir::BuiltinCall: construction checks, name, copying and the WGSL dialect's table.

#include "kest/lang/wgsl/ir/builtin_call.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/wgsl/intrinsic/table.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::ir {

BuiltinCall::BuiltinCall(core::ir::ResultArg result,
                         wgsl::BuiltinFn fn,
                         VectorRef<core::ir::Value*> args)
    : Base(result, args), fn_(fn) {
    // A failed check need not end construction: under a test capture the call still exists,
    // holding kNone.
    KEST_ASSERT(fn != BuiltinFn::kNone);
}

BuiltinCall::~BuiltinCall() = default;

std::string BuiltinCall::FriendlyName() const {
    return std::string("wgsl.") + wgsl::ToString(fn_);
}

BuiltinCall* BuiltinCall::Clone(core::ir::CloneContext& ctx) {
    // A result names the instruction that makes it, so the copy needs a new one.
    auto* new_result = ctx.Clone(Result());
    auto args = ctx.Remap<core::ir::Value, 4>(Args());
    // The copy belongs to no block yet; the caller has to insert it.
    return ctx.ir.instruction_arena.Create<BuiltinCall>(new_result, fn_, args);
}

// FuncNumber gives a wgsl::BuiltinFn value, so it has to be looked up in this table.
const core::intrinsic::DialectTable& BuiltinCall::TableData() const {
    return wgsl::intrinsic::WgslTable;
}

}  // namespace kest::wgsl::ir
