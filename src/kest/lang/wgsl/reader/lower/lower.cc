// Lower: one pass over the module's instructions that replaces each WGSL-dialect builtin call.

#include "kest/lang/wgsl/reader/lower/lower.h"

#include <optional>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::reader {

namespace {

/// Whether a value stands at two places of `args`.
bool HasRepeatedArg(Slice<core::ir::Value* const> args) {
    for (size_t i = 1; i < args.Length(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (args[i] != nullptr && args[i] == args[j]) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<core::BuiltinFn> CoreFunctionOf(wgsl::BuiltinFn fn) {
    const auto value = static_cast<uint32_t>(fn);
    const auto uniform_load = static_cast<uint32_t>(wgsl::BuiltinFn::kWorkgroupUniformLoad);
    if (value < uniform_load) {
        return static_cast<core::BuiltinFn>(value);
    }
    if (value > uniform_load &&
        value <= static_cast<uint32_t>(wgsl::BuiltinFn::kSubgroupBroadcast)) {
        return static_cast<core::BuiltinFn>(value - 1);
    }
    return std::nullopt;
}

Result<SuccessType> Lower(core::ir::Module& mod) {
    if (auto valid = core::ir::ValidateAndDump(mod, "lowering from WGSL"); valid != Success) {
        return Failure{valid.Failure().reason};
    }
    core::ir::Builder b(mod);
    // Instructions created on the way are core ones; the walk passes over them.
    for (core::ir::Instruction* inst : mod.instruction_arena.Objects()) {
        auto* call = inst->As<wgsl::ir::BuiltinCall>();
        if (call == nullptr || !call->Alive()) {
            continue;
        }
        if (call->Func() == wgsl::BuiltinFn::kWorkgroupUniformLoad) {
            auto args = call->Args();
            if (args.Length() < 1 || call->Block() == nullptr) {
                KEST_ASSERT(args.Length() >= 1);
                continue;
            }
            b.InsertBefore(call, [&] {
                b.Call(mod.Types().GetVoid(), core::BuiltinFn::kWorkgroupBarrier);
                core::ir::Load* load = b.Load(args[0]);
                call->Result()->ReplaceAllUsesWith(load->Result());
                b.Call(mod.Types().GetVoid(), core::BuiltinFn::kWorkgroupBarrier);
            });
            call->Destroy();
            continue;
        }
        std::optional<core::BuiltinFn> fn = CoreFunctionOf(call->Func());
        if (!fn.has_value()) {
            KEST_ICE << "unhandled builtin function: " << wgsl::ToString(call->Func());
            continue;
        }
        if (call->Block() == nullptr) {
            continue;
        }
        // The result moves to the new call: detach it first, then the new call takes it over.
        core::ir::InstructionResult* result = call->Result();
        call->SetResults(VectorRef<core::ir::InstructionResult*>{});
        core::ir::CoreBuiltinCall* core_call = nullptr;
        if (!HasRepeatedArg(call->Args())) {
            // The core call takes over the operand slots: each use keeps its place in its
            // value's use list.
            core_call = mod.instruction_arena.Create<core::ir::CoreBuiltinCall>(result, *fn, *call);
        } else {
            // A value passed twice would see its two uses swap places if the slots were taken
            // over, so such a call is rebuilt, which the order of the lists stays true to.
            Vector<core::ir::Value*, 8> args;
            for (core::ir::Value* arg : call->Args()) {
                args.Push(arg);
            }
            core_call = mod.instruction_arena.Create<core::ir::CoreBuiltinCall>(result, *fn, args);
        }
        call->ReplaceWith(core_call);
        call->Destroy();
    }
    return Success;
}

}  // namespace kest::wgsl::reader
