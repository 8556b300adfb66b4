// Raise: one walk over the module's instructions in creation order.

#include "kest/lang/wgsl/writer/raise/raise.h"

#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::writer::raise {

namespace {

namespace ir = core::ir;

/// The WGSL function of the same name as `fn`; kNone (after an internal error) for the core
/// entries that have none.
wgsl::BuiltinFn WgslFunctionOf(core::BuiltinFn fn) {
    const auto value = static_cast<uint32_t>(fn);
    if (value <= static_cast<uint32_t>(core::BuiltinFn::kWorkgroupBarrier)) {
        return static_cast<wgsl::BuiltinFn>(value);
    }
    if (value <= static_cast<uint32_t>(core::BuiltinFn::kSubgroupBroadcast)) {
        return static_cast<wgsl::BuiltinFn>(value + 1);
    }
    KEST_ICE << "unhandled builtin function: " << core::ToString(fn);
    return wgsl::BuiltinFn::kNone;
}

bool IsBarrier(ir::Instruction* inst) {
    auto* call = inst != nullptr ? inst->As<ir::CoreBuiltinCall>() : nullptr;
    return call != nullptr && call->Func() == core::BuiltinFn::kWorkgroupBarrier;
}

/// Moves `from`'s single result (if any) to a new WGSL call of `fn` with `args`, which takes
/// `from`'s place; `from` is destroyed.
void ReplaceWithCall(ir::Module& mod,
                     ir::Instruction* from,
                     wgsl::BuiltinFn fn,
                     VectorRef<ir::Value*> args) {
    ir::InstructionResult* result =
        from->HasResults() && !from->HasMultiResults() ? from->Result() : nullptr;
    // Detach the result first: the new call becomes its source.
    if (auto* call = from->As<ir::Call>()) {
        call->SetResults(VectorRef<ir::InstructionResult*>{});
        call->ClearOperands();
    } else if (auto* load = from->As<ir::Load>()) {
        load->SetResults(VectorRef<ir::InstructionResult*>{});
        load->ClearOperands();
    }
    auto* replacement = mod.instruction_arena.Create<wgsl::ir::BuiltinCall>(result, fn, args);
    from->ReplaceWith(replacement);
    from->Destroy();
}

}  // namespace

Result<SuccessType> Raise(core::ir::Module& mod) {
    for (ir::Instruction* inst : mod.instruction_arena.Objects()) {
        auto* call = inst->As<ir::CoreBuiltinCall>();
        if (call == nullptr || !call->Alive() || call->Block() == nullptr) {
            continue;
        }
        if (call->Func() == core::BuiltinFn::kWorkgroupBarrier) {
            ir::Instruction* next = call->next;
            auto* load = next != nullptr ? next->As<ir::Load>() : nullptr;
            ir::Value* from = load != nullptr ? load->Operands()[0] : nullptr;
            auto* ptr = from != nullptr && from->Type() != nullptr
                            ? from->Type()->As<core::type::Pointer>()
                            : nullptr;
            if (ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kWorkgroup &&
                IsBarrier(load->next)) {
                auto* second = load->next->As<ir::CoreBuiltinCall>();
                second->ClearOperands();
                second->Destroy();
                call->ClearOperands();
                call->Destroy();
                ReplaceWithCall(mod, load, wgsl::BuiltinFn::kWorkgroupUniformLoad,
                                Vector<ir::Value*, 1>{from});
                continue;
            }
        }
        Vector<ir::Value*, 8> args;
        for (ir::Value* arg : call->Args()) {
            args.Push(arg);
        }
        ReplaceWithCall(mod, call, WgslFunctionOf(call->Func()), args);
    }
    return Success;
}

}  // namespace kest::wgsl::writer::raise
