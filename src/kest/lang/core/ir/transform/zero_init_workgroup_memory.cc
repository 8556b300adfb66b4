// ir::transform::ZeroInitWorkgroupMemory: compute entry points zero the workgroup memory they
// reach before their own code runs.

#include "kest/lang/core/ir/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

using VarSet = Hashset<Var*, 8>;

/// A step into an array whose index comes from the linear index; the count is at least 2.
struct ArraySpread {
    uint32_t count = 0;
};

/// One step from a composite value to one of its parts: a fixed index or an array spread.
using PathStep = std::variant<uint32_t, ArraySpread>;

/// What one store zeroes: a part of a variable, reached by a path (outermost step first).
struct ZeroTarget {
    Var* var = nullptr;
    const core::type::Type* type = nullptr;
    Vector<PathStep, 4> path;
};

/// The targets by iteration count, smallest count first.
using TargetGroups = std::map<uint32_t, Vector<ZeroTarget, 8>>;

/// Whether `v` is a workgroup variable.
bool IsWorkgroupVar(Instruction* inst) {
    auto* var = inst->As<Var>();
    if (var == nullptr || var->Result() == nullptr) {
        return false;
    }
    auto* ptr = var->Result()->Type()->As<core::type::Pointer>();
    return ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kWorkgroup;
}

/// One run of the transform.
struct State {
    Module& ir;
    /// The error of a module whose stores pass its budget.
    diag::List& diagnostics;
    /// The stores of every entry point and variable, counted before any is made.
    core::UnfoldingBudget& budget;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    Hashmap<Var*, uint32_t, 8> var_sort_id{};
    Hashmap<Block*, VarSet, 64> block_vars{};

    /// The workgroup variables that a function uses in its own blocks, and the functions it
    /// calls, each once.
    struct FunctionUses {
        Vector<Var*, 4> vars;
        Vector<Function*, 4> callees;
    };
    /// The uses of every function, found before any entry point's walk.
    Hashmap<Function*, FunctionUses, 8> function_uses{};
    /// WalkFrom of the functions asked about.
    Hashmap<Function*, Function*, 8> walk_from{};
    /// Which types one store zeroes, and the targets CollectTargets finds in each, counted ahead.
    core::ZeroingStoreCount zeroing{budget.Limit()};

    /// A compute entry point and the workgroup variables it reaches, in declaration order.
    struct EntryPointVars {
        Function* func = nullptr;
        Vector<Var*, 8> vars;
    };

    void Process() {
        if (ir.root_block == nullptr || ir.root_block->IsEmpty()) {
            return;
        }
        uint32_t next_id = 0;
        for (Instruction* inst : *ir.root_block) {
            if (!IsWorkgroupVar(inst)) {
                continue;
            }
            auto* var = static_cast<Var*>(inst);
            for (const Usage& use : var->Result()->Usages()) {
                if (Block* block = use.instruction->Block()) {
                    block_vars.GetOrCreate(block, [] { return VarSet{}; }).Add(var);
                }
            }
            var_sort_id.Add(var, next_id++);
        }
        if (next_id == 0) {
            return;
        }
        // The stores of every entry point are counted before any is made, so that a module past
        // its budget costs no more than the count and is left as it was.
        Vector<EntryPointVars, 4> entry_points;
        for (Function* func : ir.functions) {
            FunctionUses uses;
            VarSet vars;
            Hashset<Function*, 4> callees;
            FindUses(func->Block(), uses, vars, callees);
            function_uses.Add(func, std::move(uses));
        }
        for (Function* func : ir.functions) {
            if (func->Stage() != Function::PipelineStage::kCompute) {
                continue;
            }
            VarSet reached = ReferencedVars(func);
            if (reached.Count() == 0) {
                continue;
            }
            entry_points.Push(EntryPointVars{.func = func});
            EntryPointVars& entry_point = entry_points.Back();
            for (Var* var : reached) {
                entry_point.vars.Push(var);
            }
            std::sort(entry_point.vars.begin(), entry_point.vars.end(),
                      [&](Var* a, Var* c) { return *var_sort_id.Get(a) < *var_sort_id.Get(c); });
            for (Var* var : entry_point.vars) {
                const uint64_t stores = zeroing.Stores(var->Result()->Type()->UnwrapPtr());
                if (!budget.Spend(stores)) {
                    Refuse(var, stores);
                    return;
                }
            }
        }
        for (const EntryPointVars& entry_point : entry_points) {
            ProcessEntryPoint(entry_point.func, entry_point.vars);
        }
    }

    void ProcessEntryPoint(Function* func, const Vector<Var*, 8>& sorted) {
        TargetGroups groups;
        for (Var* var : sorted) {
            CollectTargets(var, var->Result()->Type()->UnwrapPtr(), 1, {}, groups);
        }

        Instruction* start = func->Block()->Front();
        Value* local_index = FindOrAddLocalIndex(func);
        uint32_t size = 1;
        if (func->WorkgroupSize().has_value()) {
            for (uint32_t dim : *func->WorkgroupSize()) {
                size *= dim;
            }
        }

        const auto emit = [&] {
            for (auto& group : groups) {
                // Named, not bound: lambdas below capture them, which clang 14 refuses for
                // structured bindings.
                const uint32_t count = group.first;
                const auto& targets = group.second;
                if (count == 1) {
                    Binary* first = b.Equal(ty.GetBool(), local_index, core::u32(0));
                    If* if_ = b.If(first);
                    b.Append(if_->True(), [&] {
                        for (const ZeroTarget& target : targets) {
                            EmitZeroStore(target, 1, b.Constant(core::u32(0)));
                        }
                        b.ExitIf(if_);
                    });
                    continue;
                }
                Loop* loop = b.Loop();
                BlockParam* idx = b.BlockParam("idx", local_index->Type());
                loop->Body()->SetParams({idx});
                b.Append(loop->Initializer(), [&] { b.NextIteration(loop, local_index); });
                b.Append(loop->Body(), [&] {
                    Binary* done = b.GreaterThanEqual(ty.GetBool(), idx, core::u32(count));
                    If* if_ = b.If(done);
                    b.Append(if_->True(), [&] { b.ExitLoop(loop); });
                    for (const ZeroTarget& target : targets) {
                        EmitZeroStore(target, count, idx);
                    }
                    b.Continue(loop);
                });
                b.Append(loop->Continuing(), [&] {
                    Binary* next = b.Add(idx->Type(), idx, core::u32(size));
                    b.NextIteration(loop, next);
                });
            }
            b.Call(ty.GetVoid(), core::BuiltinFn::kWorkgroupBarrier);
        };
        if (start != nullptr) {
            b.InsertBefore(start, emit);
        } else {
            b.Append(func->Block(), emit);
        }
    }

    /// Adds to `uses` the variables that `block` and the blocks in it use, and the functions
    /// they call, each once: `vars` and `callees` hold those added.
    void FindUses(Block* block, FunctionUses& uses, VarSet& vars, Hashset<Function*, 4>& callees) {
        if (auto found = block_vars.Get(block)) {
            for (Var* var : *found) {
                if (vars.Add(var)) {
                    uses.vars.Push(var);
                }
            }
        }
        for (Instruction* inst : *block) {
            if (auto* call = inst->As<UserCall>()) {
                if (auto* callee = call->Operands()[0]->As<Function>()) {
                    if (callees.Add(callee)) {
                        uses.callees.Push(callee);
                    }
                }
            } else if (auto* ctrl = inst->As<ControlInstruction>()) {
                ctrl->ForeachBlock([&](Block* inner) { FindUses(inner, uses, vars, callees); });
            }
        }
    }

    /// The function whose walk finds the workgroup variables that `func` uses, itself or through
    /// the functions it calls: `func` when it uses one itself or the functions it calls lead to
    /// more than one such function, else the one they lead to; null when it reaches none. So a
    /// chain of calls that only passes on to the next is walked once, however many entry points
    /// call it.
    Function* WalkFrom(Function* func) {
        if (auto known = walk_from.Get(func)) {
            return *known;
        }
        walk_from.Add(func, nullptr);
        Function* from = nullptr;
        if (const FunctionUses* uses = function_uses.Find(func).Get()) {
            if (!uses->vars.IsEmpty()) {
                from = func;
            }
            for (Function* callee : uses->callees) {
                Function* target = WalkFrom(callee);
                if (target != nullptr && from != target) {
                    from = from == nullptr ? target : func;
                }
            }
        }
        walk_from.Replace(func, from);
        return from;
    }

    /// The workgroup variables that the entry point `func` uses, itself or through the functions
    /// it calls. Each function is walked once, and only where WalkFrom leads, so that functions
    /// that call one another do not copy their sets into one another's.
    VarSet ReferencedVars(Function* func) {
        VarSet reached;
        Function* start = WalkFrom(func);
        if (start == nullptr) {
            return reached;
        }
        Hashset<Function*, 8> visited;
        Vector<Function*, 16> pending;
        visited.Add(start);
        pending.Push(start);
        while (!pending.IsEmpty()) {
            const FunctionUses* uses = function_uses.Find(pending.Pop()).Get();
            if (uses == nullptr) {
                continue;
            }
            for (Var* var : uses->vars) {
                reached.Add(var);
            }
            for (Function* callee : uses->callees) {
                Function* target = WalkFrom(callee);
                if (target != nullptr && visited.Add(target)) {
                    pending.Push(target);
                }
            }
        }
        return reached;
    }

    bool IsZeroableInOneStore(const core::type::Type* type) {
        return zeroing.ZeroableInOneStore(type);
    }

    /// Reports that zeroing `var`, in `stores`, passes the module's budget.
    void Refuse(Var* var, uint64_t stores) {
        diagnostics.AddError(
            diag::System::Transform,
            core::ZeroingRefusal(ir.NameOf(var).NameView(),
                                 var->Result()->Type()->UnwrapPtr()->FriendlyName(), budget,
                                 stores));
    }

    void CollectTargets(Var* var,
                        const core::type::Type* type,
                        uint32_t count,
                        Vector<PathStep, 4> path,
                        TargetGroups& groups) {
        if (type == nullptr) {
            KEST_UNREACHABLE;
            return;
        }
        if (IsZeroableInOneStore(type)) {
            groups[count].Push(ZeroTarget{var, type, std::move(path)});
            return;
        }
        if (auto* arr = type->As<core::type::Array>()) {
            if (!arr->ConstantCount()) {
                KEST_ASSERT(arr->ConstantCount());
                return;
            }
            const uint32_t c = *arr->ConstantCount();
            if (c < 2) {
                path.Push(PathStep{uint32_t{0}});
            } else {
                path.Push(PathStep{ArraySpread{c}});
            }
            CollectTargets(var, arr->ElementType(), count * c, std::move(path), groups);
            return;
        }
        if (type->Is<core::type::Atomic>()) {
            groups[count].Push(ZeroTarget{var, type, std::move(path)});
            return;
        }
        if (auto* str = type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : str->Members()) {
                Vector<PathStep, 4> member_path = path;
                member_path.Push(PathStep{member->Index()});
                CollectTargets(var, member->Type(), count, std::move(member_path), groups);
            }
            return;
        }
        KEST_UNREACHABLE;
    }

    Value* FindOrAddLocalIndex(Function* func) {
        for (FunctionParam* param : func->Params()) {
            if (auto* str = param->Type()->As<core::type::Struct>()) {
                for (const core::type::StructMember* member : str->Members()) {
                    if (member->Attributes().builtin == core::BuiltinValue::kLocalInvocationIndex) {
                        Access* access =
                            Builder(ir).Access(ty.GetU32(), param, core::u32(member->Index()));
                        if (func->Block()->IsEmpty()) {
                            func->Block()->Append(access);
                        } else {
                            access->InsertBefore(func->Block()->Front());
                        }
                        return access->Result();
                    }
                }
            } else if (param->GetBuiltin() == FunctionParam::Builtin::kLocalInvocationIndex) {
                return param;
            }
        }
        FunctionParam* index = b.FunctionParam("kest_local_index", ty.GetU32());
        index->SetBuiltin(FunctionParam::Builtin::kLocalInvocationIndex);
        Vector<FunctionParam*, 4> params;
        for (FunctionParam* param : func->Params()) {
            params.Push(param);
        }
        params.Push(index);
        func->SetParams(params);
        return index;
    }

    void EmitZeroStore(const ZeroTarget& target, uint32_t total, Value* linear_index) {
        Value* to = target.var->Result();
        if (!target.path.IsEmpty()) {
            Vector<Value*, 4> indices;
            indices.Resize(target.path.Length());
            uint32_t stride = 1;
            for (size_t i = target.path.Length(); i-- > 0;) {
                const PathStep& step = target.path[i];
                if (auto* spread = std::get_if<ArraySpread>(&step)) {
                    Value* index = linear_index;
                    if (stride >= 2) {
                        index = b.Divide(ty.GetU32(), index, core::u32(stride))->Result();
                    }
                    if (stride * spread->count < total) {
                        index = b.Modulo(ty.GetU32(), index, core::u32(spread->count))->Result();
                    }
                    stride *= spread->count;
                    indices[i] = index;
                } else {
                    indices[i] = b.Constant(core::u32(std::get<uint32_t>(step)));
                }
            }
            auto* ptr =
                ty.GetPtr(core::AddressSpace::kWorkgroup, target.type, core::Access::kReadWrite);
            to = b.Access(ptr, to, indices)->Result();
        }
        if (auto* atomic = target.type->As<core::type::Atomic>()) {
            b.Call(ty.GetVoid(), core::BuiltinFn::kAtomicStore, to,
                   b.Constant(ir.constant_manager.Zero(atomic->ElementType())));
        } else {
            b.Store(to, b.Constant(ir.constant_manager.Zero(target.type)));
        }
    }
};

}  // namespace

Result<SuccessType> ZeroInitWorkgroupMemory(Module& mod) {
    diag::List diagnostics;
    auto result = RunTransform(mod, "ZeroInitWorkgroupMemory transform", [&] {
        // Without a workgroup variable there is nothing to zero, and the rewrite's tables, large
        // enough for a module with many blocks, are not made.
        if (mod.root_block == nullptr) {
            return;
        }
        core::TypeParts parts;
        bool has_workgroup_var = false;
        for (Instruction* inst : *mod.root_block) {
            if (IsWorkgroupVar(inst)) {
                has_workgroup_var = true;
                parts.Add(inst->Result()->Type()->UnwrapPtr());
            }
        }
        if (has_workgroup_var) {
            core::UnfoldingBudget budget(
                core::kMaxZeroingStores, core::kZeroingStoresPerInstructionOrTypePart,
                mod.instruction_arena.Count() + parts.Count(), core::kInstructionsAndTypeParts);
            State{mod, diagnostics, budget}.Process();
        }
    });
    if (result == Success && diagnostics.ContainsErrors()) {
        return Failure{std::move(diagnostics)};
    }
    return result;
}

}  // namespace kest::core::ir::transform
