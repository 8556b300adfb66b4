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

/// Which of a set of ids a pass has met, each marked with the pass's number: a new pass starts
/// with none met, without clearing the marks.
class PassMarks {
  public:
    explicit PassMarks(size_t ids) { marks_.Resize(ids); }
    /// Starts a pass, and gives its number.
    uint32_t Begin() { return ++pass_; }
    /// Whether the current pass had not met `id` yet; it has now.
    bool Meet(uint32_t id) {
        if (marks_[id] == pass_) {
            return false;
        }
        marks_[id] = pass_;
        return true;
    }

  private:
    uint32_t pass_ = 0;
    Vector<uint32_t, 0> marks_;
};

/// The workgroup variables that each compute entry point reaches, itself or through the functions
/// it calls, found by a walk of its calls for each entry point. Functions are numbered in module
/// order and variables by declaration.
///
/// A walk passes over the functions that only lead on to one other (WalkFrom), and takes the
/// variables of a function that an earlier walk met again from its summary, where it has one, in
/// place of walking below it. A function gets a summary when a second walk meets it: a walk of its
/// own, as long as at most twice what the earlier walk spent inside it, so that E entry points
/// over one function that calls F others cost E + F, not E * F. A summary that runs out of steps is
/// given up on, and tried again only once a walk spends more inside the function; one is kept only
/// when it holds at most half as many variables as its walk took steps. Summaries take no more
/// steps in all than the walks before them have taken.
class EntryPointReach {
  public:
    /// `own_vars[f]` holds the variables that function f names in its own blocks and `callees[f]`
    /// the functions it calls, each once.
    EntryPointReach(uint32_t variables,
                    Vector<Vector<uint32_t, 4>, 8> own_vars,
                    Vector<Vector<uint32_t, 4>, 8> callees)
        : var_walked_(variables),
          var_summarised_(variables),
          node_walked_(own_vars.Length()),
          node_summarised_(own_vars.Length()),
          node_targets_(own_vars.Length()) {
        nodes_.Resize(own_vars.Length());
        for (size_t f = 0; f < nodes_.Length(); ++f) {
            nodes_[f].vars = std::move(own_vars[f]);
            nodes_[f].callees = std::move(callees[f]);
        }
    }

    /// The variables that the entry point `entry` reaches, ascending.
    Vector<uint32_t, 8> Reached(uint32_t entry) {
        Vector<uint32_t, 8> reached;
        const uint32_t start = WalkFrom(entry);
        if (start == kNone) {
            return reached;
        }
        const uint32_t walk = var_walked_.Begin();
        node_walked_.Begin();
        uint64_t steps = 0;
        // The function being walked, its next callee and the steps when it was entered.
        struct Frame {
            uint32_t node;
            size_t next;
            uint64_t entered;
        };
        Vector<Frame, 16> frames;
        const auto add = [&](uint32_t var) {
            ++steps;
            if (var_walked_.Meet(var)) {
                reached.Push(var);
            }
        };
        const auto enter = [&](uint32_t n) {
            ++steps;
            if (!node_walked_.Meet(n)) {
                return;
            }
            Node& node = nodes_[n];
            if (!node.summarised && node.walked != 0 && 2 * node.steps > node.refused &&
                credit_ >= 2 * node.steps) {
                Summarise(n, 2 * node.steps);
            }
            if (node.summarised) {
                for (uint32_t var : node.summary) {
                    add(var);
                }
                return;
            }
            node.walked = walk;
            for (uint32_t var : node.vars) {
                add(var);
            }
            frames.Push(Frame{.node = n, .next = 0, .entered = steps});
        };
        enter(start);
        while (!frames.IsEmpty()) {
            Frame& frame = frames.Back();
            const Vector<uint32_t, 4>& targets = Targets(frame.node);
            if (frame.next < targets.Length()) {
                enter(targets[frame.next++]);
                continue;
            }
            nodes_[frame.node].steps = steps - frame.entered;
            frames.Pop();
        }
        credit_ += steps;
        std::sort(reached.begin(), reached.end());
        return reached;
    }

  private:
    static constexpr uint32_t kNone = ~0u;
    static constexpr uint32_t kUnknown = ~0u - 1;
    /// The `refused` of a function never to summarise.
    static constexpr uint64_t kNever = ~uint64_t{0};

    struct Node {
        /// The variables named in the function's own blocks, and the functions it calls.
        Vector<uint32_t, 4> vars;
        Vector<uint32_t, 4> callees;
        /// WalkFrom's answer, once known.
        uint32_t walk_from = kUnknown;
        /// The functions that WalkFrom leads the callees to, each once, other than this one; made
        /// when a walk first meets it.
        Vector<uint32_t, 4> targets;
        bool targets_made = false;
        /// The last walk that went below the function (0 for none), and the steps it spent there.
        uint32_t walked = 0;
        uint64_t steps = 0;
        /// The steps of the last summary that ran out of them.
        uint64_t refused = 0;
        /// The variables the function reaches, once summarised.
        bool summarised = false;
        Vector<uint32_t, 0> summary;
    };

    /// The function whose walk finds the variables that `f` reaches: `f` when it names one itself
    /// or its callees lead to more than one such function, else the one they lead to; kNone when
    /// it reaches none. So a chain of calls that only passes on to the next is walked once,
    /// however many entry points call it. Worked out for every function below `f` at once.
    uint32_t WalkFrom(uint32_t f) {
        if (nodes_[f].walk_from != kUnknown) {
            return nodes_[f].walk_from;
        }
        Vector<std::pair<uint32_t, size_t>, 16> stack;
        // A function being worked out leads nowhere to a call back into it, which is not valid
        // input.
        nodes_[f].walk_from = kNone;
        stack.Push({f, 0});
        while (!stack.IsEmpty()) {
            auto& [n, next] = stack.Back();
            Node& node = nodes_[n];
            if (next < node.callees.Length()) {
                const uint32_t callee = node.callees[next++];
                if (nodes_[callee].walk_from == kUnknown) {
                    nodes_[callee].walk_from = kNone;
                    stack.Push({callee, 0});
                }
                continue;
            }
            uint32_t from = node.vars.IsEmpty() ? kNone : n;
            for (uint32_t callee : node.callees) {
                const uint32_t target = nodes_[callee].walk_from;
                if (target != kNone && from != target) {
                    from = from == kNone ? target : n;
                }
            }
            node.walk_from = from;
            stack.Pop();
        }
        return nodes_[f].walk_from;
    }

    /// The functions that a walk goes on to from `n`, made on first ask.
    const Vector<uint32_t, 4>& Targets(uint32_t n) {
        Node& node = nodes_[n];
        if (!node.targets_made) {
            node.targets_made = true;
            node_targets_.Begin();
            node_targets_.Meet(n);
            for (uint32_t callee : node.callees) {
                const uint32_t target = WalkFrom(callee);
                if (target != kNone && node_targets_.Meet(target)) {
                    node.targets.Push(target);
                }
            }
        }
        return node.targets;
    }

    /// Gives `n` its summary by a walk of its own of at most `budget` steps, or notes that it
    /// ran out.
    void Summarise(uint32_t n, uint64_t budget) {
        var_summarised_.Begin();
        node_summarised_.Begin();
        uint64_t steps = 0;
        Vector<uint32_t, 0> vars;
        const auto add = [&](uint32_t var) {
            ++steps;
            if (var_summarised_.Meet(var)) {
                vars.Push(var);
            }
        };
        Vector<uint32_t, 16> pending;
        node_summarised_.Meet(n);
        pending.Push(n);
        while (!pending.IsEmpty() && steps <= budget) {
            const uint32_t next = pending.Pop();
            const Node& node = nodes_[next];
            if (node.summarised) {
                for (uint32_t var : node.summary) {
                    add(var);
                }
                continue;
            }
            for (uint32_t var : node.vars) {
                add(var);
            }
            for (uint32_t target : Targets(next)) {
                ++steps;
                if (node_summarised_.Meet(target)) {
                    pending.Push(target);
                }
            }
        }
        credit_ -= std::min(credit_, steps);
        Node& node = nodes_[n];
        if (steps > budget) {
            node.refused = budget;
            return;
        }
        // A summary of about as many variables as its walk took steps saves later walks little,
        // and reading it can cost more than the walk below the function would where that walk
        // meets functions walked already; later summaries below the function only make its own
        // walk shorter.
        if (2 * vars.Length() > steps) {
            node.refused = kNever;
            return;
        }
        node.summarised = true;
        node.summary = std::move(vars);
    }

    Vector<Node, 8> nodes_;
    /// The steps that walks have taken, less those of summaries.
    uint64_t credit_ = 0;
    /// The variables and functions that the current walk and summary have met, and the targets
    /// that Targets has found.
    PassMarks var_walked_;
    PassMarks var_summarised_;
    PassMarks node_walked_;
    PassMarks node_summarised_;
    PassMarks node_targets_;
};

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

    /// The workgroup variables by sort id.
    Vector<Var*, 8> vars_by_id{};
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
            vars_by_id.Push(var);
        }
        if (next_id == 0) {
            return;
        }
        // The stores of every entry point are counted before any is made, so that a module past
        // its budget costs no more than the count and is left as it was.
        Vector<EntryPointVars, 4> entry_points;
        EntryPointReach reach = FindUses();
        for (uint32_t f = 0; f < ir.functions.Length(); ++f) {
            Function* func = ir.functions[f];
            if (func->Stage() != Function::PipelineStage::kCompute) {
                continue;
            }
            const Vector<uint32_t, 8> reached = reach.Reached(f);
            if (reached.IsEmpty()) {
                continue;
            }
            entry_points.Push(EntryPointVars{.func = func});
            EntryPointVars& entry_point = entry_points.Back();
            for (uint32_t id : reached) {
                entry_point.vars.Push(vars_by_id[id]);
            }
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

    /// The variables that each function names in its own blocks and the functions it calls,
    /// each once, for the walks of EntryPointReach.
    EntryPointReach FindUses() {
        Hashmap<Function*, uint32_t, 8> index;
        for (uint32_t f = 0; f < ir.functions.Length(); ++f) {
            index.Add(ir.functions[f], f);
        }
        Vector<Vector<uint32_t, 4>, 8> vars;
        Vector<Vector<uint32_t, 4>, 8> callees;
        vars.Resize(ir.functions.Length());
        callees.Resize(ir.functions.Length());
        for (uint32_t f = 0; f < ir.functions.Length(); ++f) {
            Hashset<Var*, 4> own;
            Hashset<Function*, 4> called;
            FindUses(
                ir.functions[f]->Block(),
                [&](Var* var) {
                    if (own.Add(var)) {
                        vars[f].Push(*var_sort_id.Get(var));
                    }
                },
                [&](Function* callee) {
                    auto callee_index = index.Get(callee);
                    if (callee_index && called.Add(callee)) {
                        callees[f].Push(*callee_index);
                    }
                });
        }
        return EntryPointReach(static_cast<uint32_t>(vars_by_id.Length()), std::move(vars),
                               std::move(callees));
    }

    /// Calls `var` with each variable that `block` and the blocks in it use, and `call` with each
    /// function they call.
    template <typename VAR, typename CALL>
    void FindUses(Block* block, VAR&& var, CALL&& call) {
        if (auto found = block_vars.Get(block)) {
            for (Var* used : *found) {
                var(used);
            }
        }
        for (Instruction* inst : *block) {
            if (auto* user_call = inst->As<UserCall>()) {
                if (auto* callee = user_call->Operands()[0]->As<Function>()) {
                    call(callee);
                }
            } else if (auto* ctrl = inst->As<ControlInstruction>()) {
                ctrl->ForeachBlock([&](Block* inner) { FindUses(inner, var, call); });
            }
        }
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
