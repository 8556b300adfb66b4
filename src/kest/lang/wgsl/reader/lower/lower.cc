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

/// The core function of the same name as `fn`; none for workgroupUniformLoad, which core IR
/// lacks, and for the internal entries after the last function.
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
        // The core call takes over the operand slots: each use keeps its place in its value's
        // use list. A value passed twice would see its two uses swap places when rebuilt, so
        // such a call is rebuilt as before, which the order of the lists stays true to.
        if (!HasRepeatedArg(call->Args())) {
            core::ir::InstructionResult* result = call->Result();
            call->SetResults(VectorRef<core::ir::InstructionResult*>{});
            auto* core_call =
                mod.instruction_arena.Create<core::ir::CoreBuiltinCall>(result, *fn, *call);
            call->ReplaceWith(core_call);
            call->Destroy();
            continue;
        }
        Vector<core::ir::Value*, 8> args;
        const size_t arg_count = call->Args().Length();
        for (size_t i = 0; i < arg_count; i++) {
            core::ir::Value* arg = call->Args()[i];
            // An argument used by this call alone is let go first: the new call's use then
            // takes the value's one place in its use list, with no list on the heap for the
            // moment both calls use it. The use of a shared value stays until the old call goes,
            // so that the new use takes the old one's place among the others.
            if (arg != nullptr && arg->Usages().Length() == 1) {
                call->SetOperand(i, nullptr);
            }
            args.Push(arg);
        }
        // The result moves to the new call: detach it first, then the new call takes it over.
        core::ir::InstructionResult* result = call->Result();
        call->SetResults(VectorRef<core::ir::InstructionResult*>{});
        auto* core_call =
            mod.instruction_arena.Create<core::ir::CoreBuiltinCall>(result, *fn, args);
        call->ReplaceWith(core_call);
        call->Destroy();
    }
    return Success;
}

}  // namespace kest::wgsl::reader
