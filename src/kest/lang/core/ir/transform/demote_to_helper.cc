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

/// A place in a walk that follows calls and nested blocks on a stack of its own rather than the
/// machine's: a chain of calls is as long as the module has functions.
struct Cursor {
    /// The instruction to visit next, or null at the end of its block.
    Instruction* next = nullptr;
    /// The function whose body the block is; null for a block nested in one.
    Function* body_of = nullptr;
};

using WalkStack = Vector<Cursor, 16>;

/// The next instruction of the walk on `stack`, null once it is done. The cursor moves past it
/// first: handling it may put instructions before it or move it, and the walk goes on with the
/// one that follows it now.
Instruction* Next(WalkStack& stack) {
    while (!stack.IsEmpty()) {
        Cursor& top = stack.Back();
        if (Instruction* inst = top.next) {
            top.next = inst->next;
            return inst;
        }
        stack.Pop();
    }
    return nullptr;
}

/// Pushes a cursor at the start of each of `ctrl`'s blocks, so that they are walked in their
/// order, before what follows `ctrl`. Walking one block rewrites only that block and the bodies of
/// functions, so the starts read here are still the starts when each block's turn comes.
void PushBlocks(ControlInstruction* ctrl, WalkStack& stack) {
    Vector<Block*, 4> blocks;
    ctrl->ForeachBlock([&](Block* inner) { blocks.Push(inner); });
    for (size_t i = blocks.Length(); i-- > 0;) {
        stack.Push(Cursor{.next = blocks[i]->Front()});
    }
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

    /// Whether `func` reaches a discard, through its blocks and the functions it calls. Each
    /// function's answer is kept, and a function is walked once, where it is first called.
    bool HasDiscard(Function* func) {
        if (auto known = function_discard_status.Get(func)) {
            return *known;
        }
        WalkStack stack;
        auto enter = [&](Function* body_of) {
            // A call cycle is not valid input; the placeholder keeps it from being walked forever.
            // A body walked to its end keeps it as its answer.
            function_discard_status.Add(body_of, false);
            stack.Push(Cursor{.next = body_of->Block()->Front(), .body_of = body_of});
        };
        enter(func);
        while (Instruction* inst = Next(stack)) {
            bool found = inst->Is<Discard>();
            if (auto* call = inst->As<UserCall>()) {
                if (auto* callee = call->Operands()[0]->As<Function>()) {
                    if (auto known = function_discard_status.Get(callee)) {
                        found = *known;
                    } else {
                        enter(callee);
                    }
                }
            } else if (auto* ctrl = inst->As<ControlInstruction>()) {
                PushBlocks(ctrl, stack);
            }
            if (found) {
                // Every function on the way down to it reaches it too.
                for (const Cursor& cursor : stack) {
                    if (cursor.body_of != nullptr) {
                        function_discard_status.Replace(cursor.body_of, true);
                    }
                }
                return true;
            }
        }
        return false;
    }

    /// Rewrites `block`, the blocks it holds and the bodies of the functions they call that are
    /// not rewritten yet, each in the order of a walk that enters every block and callee where it
    /// is met.
    void ProcessBlock(Block* block) {
        WalkStack stack;
        stack.Push(Cursor{.next = block->Front()});
        while (Instruction* inst = Next(stack)) {
            if (inst->Is<Discard>()) {
                Store* store = Builder(ir).Store(continue_execution, false);
                inst->ReplaceWith(store);
                inst->Destroy();
            } else if (auto* call = inst->As<UserCall>()) {
                if (auto* callee = call->Operands()[0]->As<Function>()) {
                    if (processed_functions.Add(callee)) {
                        stack.Push(Cursor{.next = callee->Block()->Front()});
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
                PushBlocks(ctrl, stack);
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
