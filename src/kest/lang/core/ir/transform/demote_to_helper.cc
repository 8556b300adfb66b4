// ir::transform::DemoteToHelper: gives discard in fragment shaders demote-to-helper behaviour.

#include "kest/lang/core/ir/transform/demote_to_helper.h"

#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// Whether a core builtin writes memory or a texture.
bool CoreHasSideEffects(core::BuiltinFn fn) {
    switch (fn) {
        case core::BuiltinFn::kTextureStore:
        case core::BuiltinFn::kAtomicStore:
        case core::BuiltinFn::kAtomicAdd:
        case core::BuiltinFn::kAtomicSub:
        case core::BuiltinFn::kAtomicMax:
        case core::BuiltinFn::kAtomicMin:
        case core::BuiltinFn::kAtomicAnd:
        case core::BuiltinFn::kAtomicOr:
        case core::BuiltinFn::kAtomicXor:
        case core::BuiltinFn::kAtomicExchange:
        case core::BuiltinFn::kAtomicCompareExchangeWeak:
            return true;
        default:
            return false;
    }
}

/// Whether a SPIR-V dialect builtin writes memory or an image.
bool SpirvHasSideEffects(kest::spirv::BuiltinFn fn) {
    switch (fn) {
        case kest::spirv::BuiltinFn::kAtomicAnd:
        case kest::spirv::BuiltinFn::kAtomicCompareExchange:
        case kest::spirv::BuiltinFn::kAtomicExchange:
        case kest::spirv::BuiltinFn::kAtomicIadd:
        case kest::spirv::BuiltinFn::kAtomicIsub:
        case kest::spirv::BuiltinFn::kAtomicOr:
        case kest::spirv::BuiltinFn::kAtomicSmax:
        case kest::spirv::BuiltinFn::kAtomicSmin:
        case kest::spirv::BuiltinFn::kAtomicStore:
        case kest::spirv::BuiltinFn::kAtomicUmax:
        case kest::spirv::BuiltinFn::kAtomicUmin:
        case kest::spirv::BuiltinFn::kAtomicXor:
        case kest::spirv::BuiltinFn::kImageWrite:
            return true;
        default:
            return false;
    }
}

/// Whether `value` is a pointer into storage memory.
bool IsStoragePointer(Value* value) {
    if (value == nullptr) {
        return false;
    }
    auto* ptr = value->Type()->As<core::type::Pointer>();
    return ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kStorage;
}

/// One run of the transform.
struct State {
    Module& ir;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    Var* continue_execution = nullptr;
    Hashmap<Function*, bool, 8> function_discard_status{};
    Hashset<Function*, 8> processed_functions{};

    void Process() {
        Vector<Function*, 4> entry_points;
        for (Function* func : ir.functions) {
            if (func->Stage() == Function::PipelineStage::kFragment && HasDiscard(func)) {
                entry_points.Push(func);
            }
        }
        if (entry_points.IsEmpty()) {
            return;
        }
        b.Append(ir.root_block, [&] {
            continue_execution = b.Var(
                "continue_execution",
                ty.GetPtr(core::AddressSpace::kPrivate, ty.GetBool(), core::Access::kReadWrite));
            continue_execution->SetInitializer(b.Constant(true));
        });
        for (Function* ep : entry_points) {
            if (processed_functions.Add(ep)) {
                ProcessBlock(ep->Block());
            }
        }
    }

    bool HasDiscard(Function* func) {
        if (auto known = function_discard_status.Get(func)) {
            return *known;
        }
        // A call cycle is not valid input; the placeholder keeps it from recursing forever.
        function_discard_status.Add(func, false);
        const bool result = HasDiscard(func->Block());
        function_discard_status.Replace(func, result);
        return result;
    }

    bool HasDiscard(Block* block) {
        for (Instruction* inst : *block) {
            if (inst->Is<Discard>()) {
                return true;
            }
            if (auto* call = inst->As<UserCall>()) {
                if (auto* callee = call->Operands()[0]->As<Function>();
                    callee && HasDiscard(callee)) {
                    return true;
                }
            } else if (auto* ctrl = inst->As<ControlInstruction>()) {
                bool found = false;
                ctrl->ForeachBlock([&](Block* inner) {
                    if (!found) {
                        found = HasDiscard(inner);
                    }
                });
                if (found) {
                    return true;
                }
            }
        }
        return false;
    }

    void ProcessBlock(Block* block) {
        Instruction* next = nullptr;
        for (Instruction* inst = block->Front(); inst != nullptr; inst = next) {
            next = inst->next;
            if (inst->Is<Discard>()) {
                Store* store = Builder(ir).Store(continue_execution, false);
                inst->ReplaceWith(store);
                inst->Destroy();
            } else if (auto* call = inst->As<UserCall>()) {
                if (auto* callee = call->Operands()[0]->As<Function>()) {
                    if (processed_functions.Add(callee)) {
                        ProcessBlock(callee->Block());
                    }
                }
            } else if (auto* store = inst->As<Store>()) {
                if (IsStoragePointer(store->To())) {
                    Conditionalize(store);
                }
            } else if (auto* sve = inst->As<StoreVectorElement>()) {
                if (IsStoragePointer(sve->To())) {
                    Conditionalize(sve);
                }
            } else if (auto* core_call = inst->As<CoreBuiltinCall>()) {
                if (CoreHasSideEffects(core_call->Func())) {
                    Conditionalize(core_call);
                }
            } else if (auto* spirv_call = inst->As<kest::spirv::ir::BuiltinCall>()) {
                if (SpirvHasSideEffects(spirv_call->Func())) {
                    Conditionalize(spirv_call);
                }
            } else if (auto* ret = inst->As<Return>()) {
                if (ret->Func() != nullptr &&
                    ret->Func()->Stage() == Function::PipelineStage::kFragment) {
                    b.InsertBefore(ret, [&] {
                        Load* flag = b.Load(continue_execution);
                        Binary* discarded = b.Equal(ty.GetBool(), flag, false);
                        If* if_ = b.If(discarded);
                        b.Append(if_->True(), [&] { b.TerminateInvocation(); });
                    });
                }
            } else if (auto* ctrl = inst->As<ControlInstruction>()) {
                ctrl->ForeachBlock([&](Block* inner) { ProcessBlock(inner); });
            }
        }
    }

    void Conditionalize(Instruction* inst) {
        Builder unplaced(ir);
        Load* flag = unplaced.Load(continue_execution);
        If* if_ = unplaced.If(flag);
        flag->InsertBefore(inst);
        inst->ReplaceWith(if_);
        if_->True()->Append(inst);
        if (inst->HasMultiResults()) {
            KEST_ASSERT(!inst->HasMultiResults());
        }
        InstructionResult* result = inst->Result();
        if (result != nullptr && !result->Type()->Is<core::type::Void>()) {
            InstructionResult* if_result = b.InstructionResult(result->Type());
            if_->SetResults(Vector<InstructionResult*, 1>{if_result});
            result->ReplaceAllUsesWith(if_result);
            b.Append(if_->True(), [&] { b.ExitIf(if_, result); });
        } else {
            b.Append(if_->True(), [&] { b.ExitIf(if_); });
        }
    }
};

}  // namespace

Result<SuccessType> DemoteToHelper(Module& mod) {
    return RunTransform(mod, "DemoteToHelper transform", [&] { State{mod}.Process(); });
}

}  // namespace kest::core::ir::transform
