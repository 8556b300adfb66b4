// raise::MergeReturn: every function returns only at the end of its top-level block, as SPIR-V's
// structured control flow needs.

#include "kest/lang/spirv/writer/raise/merge_return.h"

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"

namespace kest::spirv::writer::raise {
namespace {

using namespace core::ir;  // NOLINT(build/namespaces)

/// The rewrite of one function.
struct State {
    Module& ir;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    Var* continue_execution = nullptr;
    Var* return_value = nullptr;
    Return* final_return = nullptr;
    /// The control instructions that hold a return at any depth.
    Hashset<ControlInstruction*, 8> holds_return{};
    /// How many of them each block held when they were found.
    Hashmap<const Block*, uint32_t, 8> returning_in{};
    /// The ifs this pass made to skip code once the function has returned.
    Hashset<If*, 8> guards{};

    void Process(Function* func) {
        // The marking changes no use, so the uses are read where they are.
        for (const Usage& use : func->Usages()) {
            auto* ret = use.instruction->As<Return>();
            if (ret == nullptr || !IsExactly<Return>(ret) || ret->Block() == nullptr) {
                continue;
            }
            for (ControlInstruction* ctrl = ret->Block()->Parent(); ctrl != nullptr;) {
                if (!holds_return.Add(ctrl)) {
                    break;
                }
                if (ctrl->Block() != nullptr) {
                    returning_in.GetOrCreate(ctrl->Block(), [] { return 0u; })++;
                }
                ctrl = ctrl->Block() != nullptr ? ctrl->Block()->Parent() : nullptr;
            }
        }
        if (holds_return.IsEmpty()) {
            return;
        }

        Block* top = func->Block();
        continue_execution =
            b.Var("continue_execution",
                  ty.GetPtr(core::AddressSpace::kFunction, ty.GetBool(), core::Access::kReadWrite));
        continue_execution->SetInitializer(b.Constant(true));
        top->Prepend(continue_execution);
        if (!func->ReturnType()->Is<core::type::Void>()) {
            return_value =
                b.Var("return_value", ty.GetPtr(core::AddressSpace::kFunction, func->ReturnType(),
                                                core::Access::kReadWrite));
            top->Prepend(return_value);
        }
        final_return = top->Back() != nullptr && IsExactly<Return>(top->Back())
                           ? top->Back()->As<Return>()
                           : nullptr;

        ProcessBlock(top);

        if (final_return == nullptr) {
            b.Append(top, [&] {
                if (return_value != nullptr) {
                    b.Return(func, b.Load(return_value));
                } else {
                    b.Return(func);
                }
            });
        }
        continue_execution->DestroyIfOnlyStored();
    }

    /// Makes a guard whose load stands where `place` puts it; the if follows the load.
    template <typename PLACE>
    If* MakeGuard(PLACE&& place) {
        Load* load = b.Load(continue_execution);
        If* guard = b.If(load);
        place(load);
        guard->InsertAfter(load);
        guards.Add(guard);
        return guard;
    }

    /// An exit from `ctrl` carrying `values`. Exiting a guard with values gives it results of
    /// their types, so that the guard hands them on.
    Terminator* MakeExit(ControlInstruction* ctrl, VectorRef<Value*> values) {
        if (auto* if_inst = ctrl->As<If>()) {
            if (guards.Contains(if_inst) && if_inst->Results().Length() != values.Length()) {
                GiveResults(if_inst, values);
            }
            return b.ExitIf(if_inst, values);
        }
        if (auto* loop = ctrl->As<Loop>()) {
            return b.ExitLoop(loop, values);
        }
        if (auto* sw = ctrl->As<core::ir::Switch>()) {
            return b.ExitSwitch(sw, values);
        }
        KEST_UNREACHABLE << "unhandled control instruction";
        return nullptr;
    }

    /// New results for `ctrl`, one for each of `values`, of its type.
    void GiveResults(ControlInstruction* ctrl, VectorRef<Value*> values) {
        Vector<InstructionResult*, 2> results;
        for (Value* value : values) {
            results.Push(b.InstructionResult(value != nullptr ? value->Type() : nullptr));
        }
        ctrl->SetResults(results);
    }

    /// One empty value for each result of `ctrl`.
    static Vector<Value*, 2> NoValues(ControlInstruction* ctrl) {
        Vector<Value*, 2> values;
        for (size_t i = 0; i < ctrl->Results().Length(); i++) {
            values.Push(nullptr);
        }
        return values;
    }

    void ProcessBlock(Block* block) {
        If* guard = nullptr;
        Instruction* next = nullptr;
        // Once the block's last construct that holds a return is behind, only the instruction
        // that ends the walk, the last one, is left to look at.
        uint32_t returning_left = returning_in.Get(block).value_or(0);
        Instruction* first = returning_left != 0 ? block->Front() : block->Back();
        for (Instruction* inst = first; inst != nullptr; inst = next) {
            next = inst->next;
            if (IsExactly<Return>(inst)) {
                auto* ret = inst->As<Return>();
                if (ret == final_return) {
                    // The final return moved into the guards with the rest of the block; it
                    // ends the top-level block.
                    if (ret->Block() != block) {
                        ret->Remove();
                        block->Append(ret);
                    }
                    if (return_value != nullptr) {
                        if (guard == nullptr) {
                            guard = MakeGuard([&](Load* load) { load->InsertBefore(ret); });
                        }
                        guard->True()->Append(b.Store(return_value, ret->Value()));
                        guard->True()->Append(b.ExitIf(guard));
                        Load* load = b.Load(return_value);
                        load->InsertBefore(ret);
                        ret->SetOperand(Return::kArgsOperandOffset, load->Result());
                    }
                } else {
                    Block* target = guard != nullptr ? guard->True() : block;
                    target->Append(b.Store(continue_execution, b.Constant(false)));
                    if (return_value != nullptr) {
                        target->Append(b.Store(return_value, ret->Value()));
                    }
                    if (ControlInstruction* parent = target->Parent()) {
                        if (Terminator* exit = MakeExit(parent, NoValues(parent))) {
                            target->Append(exit);
                        }
                    }
                    ret->Destroy();
                }
                break;
            }
            if (IsExactly<Unreachable>(inst)) {
                inst->Destroy();
                break;
            }
            auto* ctrl = inst->As<ControlInstruction>();
            if (ctrl != nullptr && holds_return.Contains(ctrl)) {
                returning_left--;
                ctrl->ForeachBlock([&](Block* inner) { ProcessBlock(inner); });
                if (next == nullptr) {
                    break;
                }
                const bool plain_final_return =
                    next == final_return && final_return->Value() == nullptr;
                if (!plain_final_return && !next->Is<Exit>() && !IsExactly<Unreachable>(next)) {
                    guard = MakeGuard([&](Load* load) { load->InsertAfter(ctrl); });
                    // What follows runs only while the function goes on; the walk goes on
                    // through it in the guard.
                    guard->Block()->MoveTailTo(guard, guard->True());
                }
                if (returning_left == 0) {
                    next = next->Block()->Back();
                }
            }
        }
        if (guard != nullptr) {
            CloseGuard(guard, block);
        }
    }

    /// Ends the guards of `block`, the innermost being `guard`, and gives every block between
    /// it and `block` the exit it lost when its terminator moved into the guard. Blocks outside
    /// `block` belong to a walk still under way, which ends them itself.
    void CloseGuard(If* guard, Block* block) {
        Block* body = guard->True();
        Instruction* last = body->Back();
        if (last == nullptr || !last->Is<Terminator>()) {
            body->Append(b.ExitIf(guard));
        } else if (IsExactly<ExitIf>(last)) {
            auto* exit = last->As<ExitIf>();
            exit->SetControlInstruction(guard);
            if (!exit->Args().IsEmpty()) {
                Vector<Value*, 2> values;
                for (Value* value : exit->Args()) {
                    values.Push(value);
                }
                GiveResults(guard, values);
            }
        }
        for (ControlInstruction* held = guard; held != nullptr;) {
            Block* holder = held->Block();
            if (holder == nullptr) {
                break;
            }
            ControlInstruction* parent = holder->Parent();
            if (holder->Terminator() == nullptr && parent != nullptr) {
                Vector<Value*, 2> values;
                for (InstructionResult* result : held->Results()) {
                    values.Push(result);
                }
                if (Terminator* exit = MakeExit(parent, values)) {
                    holder->Append(exit);
                }
            }
            if (holder == block) {
                break;
            }
            held = parent != nullptr && IsExactly<If>(parent) ? parent : nullptr;
        }
    }
};

/// Whether a return of `func` lies in a block nested in its top-level block: without one the
/// function is left as it is, and no state is made for it.
bool ReturnsFromNestedBlock(const Function* func) {
    for (const Usage& use : func->Usages()) {
        const Instruction* inst = use.instruction;
        if (IsExactly<Return>(inst) && inst->Block() != nullptr &&
            inst->Block()->Parent() != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<SuccessType> MergeReturn(core::ir::Module& mod) {
    return core::ir::transform::RunTransform(mod, "MergeReturn transform", [&] {
        const Vector<core::ir::Function*, 8> functions(mod.functions);
        for (core::ir::Function* func : functions) {
            if (ReturnsFromNestedBlock(func)) {
                State state{mod};
                state.Process(func);
            }
        }
    });
}

}  // namespace kest::spirv::writer::raise
