// ir::transform::DirectVariableAccess: functions taking pointers get one variant per shape of
// access chain that their callers pass, so that no call passes a derived pointer.

#include "kest/lang/core/ir/transform/direct_variable_access.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::core::ir::transform {
namespace {

/// A dynamic index; its value travels in the indices parameter.
struct IndexStep {
    bool operator==(const IndexStep&) const { return true; }
};
/// One step from the root outward: a structure member or a dynamic index.
using AccessStep = std::variant<const core::type::StructMember*, IndexStep>;

/// A module-scope variable, referenced directly by the variant.
struct ModuleVarRoot {
    Var* var = nullptr;
    bool operator==(const ModuleVarRoot&) const = default;
};
/// A root handed over as a pointer of this type.
struct PointerParamRoot {
    const core::type::Pointer* type = nullptr;
    bool operator==(const PointerParamRoot&) const = default;
};
using AccessRoot = std::variant<ModuleVarRoot, PointerParamRoot>;

/// The root of a pointer argument and the steps applied to it.
struct AccessShape {
    AccessRoot root;
    Vector<AccessStep, 8> steps;

    bool operator==(const AccessShape& other) const {
        if (!(root == other.root) || steps.Length() != other.steps.Length()) {
            return false;
        }
        for (size_t i = 0; i < steps.Length(); i++) {
            if (!(steps[i] == other.steps[i])) {
                return false;
            }
        }
        return true;
    }

    uint64_t HashCode() const {
        auto* var_root = std::get_if<ModuleVarRoot>(&root);
        uint64_t hash =
            var_root != nullptr ? Hash(var_root->var) : Hash(std::get<PointerParamRoot>(root).type);
        hash = HashCombine(hash, steps.Length());
        for (const AccessStep& step : steps) {
            auto* member = std::get_if<const core::type::StructMember*>(&step);
            hash = HashCombine(hash, member != nullptr ? Hash(*member) : uint64_t{42});
        }
        return hash;
    }

    uint32_t NumIndices() const {
        uint32_t n = 0;
        for (const AccessStep& step : steps) {
            n += std::holds_alternative<IndexStep>(step) ? 1 : 0;
        }
        return n;
    }
};

/// One analysed pointer argument.
struct AccessChain {
    AccessShape shape;
    Value* root_value = nullptr;
    Vector<Value*, 8> indices;
};

/// The shape of each qualifying parameter of a callee, by parameter index, in the order of the
/// indices. A call has a few such parameters at most, so the shapes sit in a short list rather
/// than in the nodes of a map.
class ParamShapes {
  public:
    using Entry = std::pair<size_t, AccessShape>;

    /// The shape of parameter `index`, made empty when it has none yet.
    AccessShape& operator[](size_t index) {
        size_t at = 0;
        while (at < entries_.Length() && entries_[at].first < index) {
            at++;
        }
        if (at < entries_.Length() && entries_[at].first == index) {
            return entries_[at].second;
        }
        entries_.Push(Entry{index, AccessShape{}});
        for (size_t i = entries_.Length() - 1; i > at; i--) {
            std::swap(entries_[i], entries_[i - 1]);
        }
        return entries_[at].second;
    }

    /// The entry of parameter `index`, or end().
    const Entry* find(size_t index) const {
        for (const Entry& entry : entries_) {
            if (entry.first == index) {
                return &entry;
            }
        }
        return end();
    }
    const Entry* begin() const { return entries_.begin(); }
    const Entry* end() const { return entries_.end(); }

    /// The entries are kept in the order of their indices, so equal shapes hash alike.
    uint64_t HashCode() const {
        uint64_t hash = Hash(entries_.Length());
        for (const Entry& entry : entries_) {
            hash = HashCombine(hash, entry.first, entry.second.HashCode());
        }
        return hash;
    }

    bool operator==(const ParamShapes& other) const {
        if (entries_.Length() != other.entries_.Length()) {
            return false;
        }
        for (size_t i = 0; i < entries_.Length(); i++) {
            if (entries_[i].first != other.entries_[i].first ||
                !(entries_[i].second == other.entries_[i].second)) {
                return false;
            }
        }
        return true;
    }

  private:
    Vector<Entry, 1> entries_;
};

/// The variants of one function with a qualifying parameter.
struct SpecialisedFn {
    Hashmap<ParamShapes, Function*, 4> variants;
    Vector<Function*, 4> variant_order;
};

/// A qualifying argument of a call as the body of the calling function gives it.
struct PlannedArg {
    /// The argument's position.
    size_t index = 0;
    /// Its shape, whose steps follow, in a variant, that variant's shape of `replaced`.
    AccessShape shape;
    /// The position of the calling function's parameter at the argument's root, when that is a
    /// parameter that the caller's variants replace.
    std::optional<size_t> replaced;
};

/// A call of a function to specialise, with its qualifying arguments.
struct PlannedCall {
    Function* target = nullptr;
    Vector<PlannedArg, 1> args;

    /// Whether the call passes the same shapes in every variant of the calling function: none of
    /// its arguments is rooted at a parameter that the variants replace. It then makes one
    /// variant at most, however often its function is copied.
    bool PassesOwnShapes() const {
        for (const PlannedArg& arg : args) {
            if (arg.replaced) {
                return false;
            }
        }
        return true;
    }
};

/// One variant that the transform would make: the function and the shapes of its parameters.
struct PlannedVariant {
    Function* fn = nullptr;
    ParamShapes shapes;

    uint64_t HashCode() const { return HashCombine(Hash(fn), shapes.HashCode()); }
    bool operator==(const PlannedVariant& other) const {
        return fn == other.fn && shapes == other.shapes;
    }
};

/// A variant created and not yet rewritten.
struct PendingVariant {
    ParamShapes shapes;
    Function* fn = nullptr;
    SpecialisedFn* origin = nullptr;
};

/// One run of the transform.
struct State {
    Module& ir;
    const DirectVariableAccessConfig& config;
    /// The error of a module whose variants would copy too much.
    diag::List& diagnostics;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    Hashmap<Function*, SpecialisedFn*, 8> specialised{};
    std::vector<std::unique_ptr<SpecialisedFn>> records;
    Vector<PendingVariant, 2> pending;

    /// The array<u32, N> types of the index lists made so far: one or two counts, each asked
    /// for at every call rewritten.
    Hashmap<uint32_t, const core::type::Type*, 4> indices_types{};

    /// array<u32, `count`>, the type of a list of `count` dynamic indices.
    const core::type::Type* IndicesType(uint32_t count) {
        return indices_types.GetOrCreate(count, [&] { return ty.array(ty.GetU32(), count); });
    }

    bool NeedsSpecialising(const core::type::Type* type) const {
        auto* ptr = type != nullptr ? type->As<core::type::Pointer>() : nullptr;
        if (ptr == nullptr) {
            return false;
        }
        switch (ptr->AddressSpace()) {
            case core::AddressSpace::kStorage:
            case core::AddressSpace::kUniform:
            case core::AddressSpace::kWorkgroup:
                return true;
            case core::AddressSpace::kPrivate:
                return config.include_private;
            case core::AddressSpace::kFunction:
                return config.include_function;
            default:
                return false;
        }
    }

    void Process() {
        const Vector<Function*, 8> input(ir.functions);
        for (Function* func : input) {
            for (FunctionParam* param : func->Params()) {
                if (NeedsSpecialising(param->Type())) {
                    records.push_back(std::make_unique<SpecialisedFn>());
                    specialised.Add(func, records.back().get());
                    break;
                }
            }
        }
        // Without a function to specialise no call changes, and the module stays as it is.
        if (specialised.IsEmpty()) {
            return;
        }
        // The calls of the functions to specialise, by the function that makes them. A function
        // that makes none is left as it is; one that makes a single one has it transformed
        // without a walk of its body; the others are walked, which keeps their calls in program
        // order.
        Hashmap<const Block*, Function*, 8> function_of_body;
        for (Function* func : input) {
            function_of_body.Add(func->Block(), func);
        }
        Hashmap<Function*, Vector<UserCall*, 1>, 8> calls_in;
        for (Function* func : input) {
            if (!specialised.Contains(func)) {
                continue;
            }
            for (const Usage& use : func->Usages()) {
                auto* call = use.instruction != nullptr ? use.instruction->As<UserCall>() : nullptr;
                if (call == nullptr || use.operand_index != UserCall::kFunctionOperandOffset) {
                    continue;
                }
                if (Function* caller = CallerOf(call, function_of_body)) {
                    calls_in.GetOrCreate(caller, [] { return Vector<UserCall*, 1>{}; }).Push(call);
                }
            }
        }
        if (std::optional<Refusal> refusal = RefusalPastTheBudget(input, calls_in)) {
            const Symbol name = ir.NameOf(refusal->root);
            diagnostics.AddError(diag::System::Transform,
                                 "direct variable access of '" +
                                     std::string(name.IsValid() ? name.NameView() : "") +
                                     "' copies more than " + std::to_string(refusal->limit) +
                                     std::string(refusal->parts) + " into function variants" +
                                     refusal->note + refusal->scope);
            return;
        }
        for (Function* func : input) {
            if (specialised.Contains(func)) {
                continue;
            }
            if (auto calls = calls_in.Get(func)) {
                if (calls->Length() == 1) {
                    TransformCall((*calls)[0]);
                } else {
                    TransformCalls(func);
                }
            }
        }
        while (!pending.IsEmpty()) {
            PendingVariant variant = pending.Back();
            pending.Pop();
            BuildVariant(variant);
        }
        ir.functions.Clear();
        for (Function* func : input) {
            if (auto found = specialised.Get(func)) {
                func->Destroy();
                for (Function* variant : (*found)->variant_order) {
                    ir.functions.Push(variant);
                }
            } else {
                ir.functions.Push(func);
            }
        }
    }

    /// The function among `function_of_body` whose body holds `call`, or null.
    static Function* CallerOf(const UserCall* call,
                              const Hashmap<const Block*, Function*, 8>& function_of_body) {
        const Block* block = call->Block();
        while (block != nullptr && block->Parent() != nullptr) {
            block = block->Parent()->Block();
        }
        if (block == nullptr) {
            return nullptr;
        }
        auto found = function_of_body.Get(block);
        return found ? *found : nullptr;
    }

    /// Gives every user call of the function's body, depth first in program order, to
    /// TransformCall.
    void TransformCalls(Function* func) {
        ForEachUserCall(func, [&](UserCall* call) { TransformCall(call); });
    }

    /// Gives every user call of the function's body, depth first in program order, to
    /// `callback`, which must not remove it.
    template <typename F>
    static void ForEachUserCall(Function* func, F&& callback) {
        Vector<Instruction*, 8> stack;
        if (func->Block()->Front() != nullptr) {
            stack.Push(func->Block()->Front());
        }
        while (!stack.IsEmpty()) {
            Instruction* inst = stack.Back();
            stack.Pop();
            while (inst != nullptr) {
                if (auto* call = inst->As<UserCall>()) {
                    callback(call);
                }
                Instruction* next = inst->next;
                if (auto* ctrl = inst->As<ControlInstruction>()) {
                    if (next != nullptr) {
                        stack.Push(next);
                    }
                    Vector<Instruction*, 4> firsts;
                    ctrl->ForeachBlock([&](Block* block) {
                        if (block->Front() != nullptr) {
                            firsts.Push(block->Front());
                        }
                    });
                    for (size_t i = firsts.Length(); i-- > 0;) {
                        stack.Push(firsts[i]);
                    }
                    break;
                }
                inst = next;
            }
        }
    }

    // Each distinct set of shapes along which a function is called makes a variant, a copy of
    // its body. A call that passes shapes of its own (PassesOwnShapes) asks for one variant, and
    // along its shapes for the first variant of each function that it reaches: those copies grow
    // with the calls of the module times the functions they reach, as a helper called for many
    // variables does. Any other variant is made because a function already copied for those
    // shapes passes them on along several paths, a copy of a copy: functions that pass on
    // pointers to each member of what they receive make exponentially many. Before anything
    // changes, the variants are found as TransformCall and BuildVariant would make them, from
    // shapes alone, and the module is refused when those beyond the first of each function copy
    // more than one of two budgets: a wide one for every copy, and a narrow one for the copies of
    // copies.

    /// Why the module is refused.
    struct Refusal {
        /// The function called from outside the variants along whose shapes the budget passed.
        Function* root = nullptr;
        /// The budget's limit.
        uint64_t limit = 0;
        /// What the budget counts, after the limit (" instructions and operands"), and what the
        /// refusal says of it after "into function variants".
        std::string_view parts;
        std::string note;
        /// What the refusal adds after its text.
        std::string scope;
    };

    /// One count of the parts copied into variants, against its budget.
    struct CopyCount {
        uint64_t floor = 0;
        uint64_t factor = 0;
        /// What a variant counts for beyond its body's instructions and operands, and what each
        /// function of the module counts for in its size.
        uint64_t per_function = 0;
        /// The unit of the budget, for its refusal; the name of the parts, and what the refusal
        /// says of them.
        std::string_view unit;
        std::string_view parts;
        std::string note;
        uint64_t copied = 0;
        /// What was copied before the current call from outside the variants.
        uint64_t before_root = 0;
        /// Made once the count passes the floor: most modules copy little, and no module below
        /// the floors needs to be measured.
        std::optional<core::UnfoldingBudget> budget;
    };

    /// The refusal of a module whose variants copy more than its budgets, at the first call from
    /// outside the variants along whose shapes they pass one, those calls taken in the order of
    /// the module's functions and of their bodies; none when the variants stay within them.
    std::optional<Refusal> RefusalPastTheBudget(
        const Vector<Function*, 8>& input,
        const Hashmap<Function*, Vector<UserCall*, 1>, 8>& calls_in) {
        Hashmap<Function*, Vector<PlannedCall, 1>, 8> planned;
        for (Function* func : input) {
            if (calls_in.Contains(func)) {
                planned.Add(func, PlanCalls(func));
            }
        }
        Hashset<PlannedVariant, 8> made;
        // For each function with variants, its instructions and operands.
        Hashmap<Function*, uint64_t, 8> sizes;
        // For each call that passes its own shapes, the functions reached along them.
        Hashset<std::pair<const PlannedCall*, Function*>, 8> reached;
        CopyCount every{.floor = core::kMaxCopiedParts,
                        .factor = core::kCopiedPartsPerModulePart,
                        .per_function = core::kPartsPerCopiedFunction,
                        .unit = "part",
                        .parts = " parts",
                        .note = " (an instruction or operand each, and " +
                                std::to_string(core::kPartsPerCopiedFunction) + " for a function)"};
        CopyCount of_copies{.floor = core::kMaxCopiedInstructionsAndOperands,
                            .factor = core::kCopiesPerModulePart,
                            .unit = "instruction or operand",
                            .parts = " instructions and operands"};
        std::optional<uint64_t> module_size;
        // The count that passed its budget, once one does.
        CopyCount* passed = nullptr;
        auto spend = [&](CopyCount& count, uint64_t size) {
            count.copied += size + count.per_function;
            if (count.copied <= count.floor) {
                return true;
            }
            if (!count.budget) {
                if (!module_size) {
                    module_size = ModuleInstructionsAndOperands();
                }
                count.budget.emplace(count.floor, count.factor,
                                     *module_size + count.per_function * input.Length(),
                                     count.unit);
            }
            if (count.copied <= count.budget->Limit()) {
                return true;
            }
            passed = &count;
            return false;
        };
        // A variant to walk, with the call that passes the shapes it was made along.
        struct Reached {
            PlannedVariant variant;
            const PlannedCall* origin = nullptr;
        };
        Vector<Reached, 8> stack;
        // Adds the variant of `call` made in a variant of `shapes` (none outside the variants),
        // which was made along the shapes of `origin`; false past a budget.
        auto make = [&](const PlannedCall& call, const ParamShapes* shapes,
                        const PlannedCall* origin) {
            PlannedVariant variant{call.target, ShapesOf(call, shapes)};
            if (made.Contains(variant)) {
                return true;
            }
            if (call.PassesOwnShapes()) {
                origin = &call;
            }
            const bool asked_for = reached.Add(std::make_pair(origin, call.target));
            // A function's first variant takes its place; only the others are copies.
            bool first = false;
            const uint64_t size = sizes.GetOrCreate(call.target, [&] {
                first = true;
                return InstructionsAndOperands(call.target);
            });
            made.Add(variant);
            stack.Push(Reached{std::move(variant), origin});
            if (first) {
                return true;
            }
            // The copies of copies are checked first, so that a copy that passes both budgets
            // is refused with their text, as the trees of calls were before every copy had a
            // budget.
            return (asked_for || spend(of_copies, size)) && spend(every, size);
        };
        auto refuse = [&](Function* root) {
            return Refusal{root, passed->budget->Limit(), passed->parts, passed->note,
                           passed->budget->Scope(passed->copied - passed->before_root)};
        };
        for (Function* func : input) {
            auto calls = planned.Find(func);
            if (specialised.Contains(func) || !calls) {
                continue;
            }
            for (const PlannedCall& root : *calls) {
                every.before_root = every.copied;
                of_copies.before_root = of_copies.copied;
                if (!make(root, nullptr, &root)) {
                    return refuse(root.target);
                }
                while (!stack.IsEmpty()) {
                    const Reached next = stack.Back();
                    stack.Pop();
                    if (auto inner = planned.Find(next.variant.fn)) {
                        for (const PlannedCall& call : *inner) {
                            if (!make(call, &next.variant.shapes, next.origin)) {
                                return refuse(root.target);
                            }
                        }
                    }
                }
            }
        }
        return std::nullopt;
    }

    /// The instructions and operands of the module: those of its functions' bodies and of its
    /// root block.
    uint64_t ModuleInstructionsAndOperands() const {
        uint64_t count = 0;
        for (Instruction* inst = ir.root_block->Front(); inst != nullptr; inst = inst->next) {
            count += 1 + inst->Operands().Length();
        }
        for (Function* func : ir.functions) {
            count += InstructionsAndOperands(func);
        }
        return count;
    }

    /// The instructions of the body of `func`, with those of the blocks nested in it, and their
    /// operands.
    static uint64_t InstructionsAndOperands(Function* func) {
        uint64_t count = 0;
        Vector<Block*, 8> blocks;
        blocks.Push(func->Block());
        while (!blocks.IsEmpty()) {
            Block* block = blocks.Back();
            blocks.Pop();
            for (Instruction* inst = block->Front(); inst != nullptr; inst = inst->next) {
                count += 1 + inst->Operands().Length();
                if (auto* ctrl = inst->As<ControlInstruction>()) {
                    ctrl->ForeachBlock([&](Block* nested) { blocks.Push(nested); });
                }
            }
        }
        return count;
    }

    /// The calls of functions to specialise in the body of `func`, in program order.
    Vector<PlannedCall, 1> PlanCalls(Function* func) {
        const bool replaces_params = specialised.Contains(func);
        Vector<PlannedCall, 1> calls;
        ForEachUserCall(func, [&](UserCall* call) {
            Function* target = call->Target();
            if (target == nullptr || !specialised.Contains(target)) {
                return;
            }
            PlannedCall planned{target, {}};
            const auto args = call->Args();
            for (size_t i = 0; i < args.Length(); i++) {
                FunctionParam* param =
                    i < target->Params().Length() ? target->Params()[i] : nullptr;
                if (param == nullptr || !NeedsSpecialising(param->Type()) || args[i] == nullptr) {
                    continue;
                }
                PlannedArg arg{i, {}, std::nullopt};
                arg.shape = PlannedShapeOf(args[i], func, replaces_params, arg.replaced);
                planned.args.Push(std::move(arg));
            }
            calls.Push(std::move(planned));
        });
        return calls;
    }

    /// The shape that AccessChainOf finds for `value` in the body of `func`, found without a
    /// change to the module; when the root is a parameter that the variants of `func` replace
    /// (with `replaces_params`), its position in `replaced`.
    AccessShape PlannedShapeOf(Value* value,
                               Function* func,
                               bool replaces_params,
                               std::optional<size_t>& replaced) {
        AccessShape shape;
        while (value != nullptr && value->Alive()) {
            if (auto* param = value->As<FunctionParam>()) {
                shape.root = PointerParamRoot{param->Type()->As<core::type::Pointer>()};
                if (replaces_params && NeedsSpecialising(param->Type())) {
                    const auto params = func->Params();
                    for (size_t i = 0; i < params.Length(); i++) {
                        if (params[i] == param) {
                            replaced = i;
                        }
                    }
                }
                break;
            }
            auto* result = value->As<InstructionResult>();
            Instruction* source = result != nullptr ? result->Source() : nullptr;
            if (source == nullptr) {
                break;
            }
            if (auto* access = source->As<Access>()) {
                const core::type::Type* obj_ty = access->Object()->Type()->UnwrapPtr();
                Vector<AccessStep, 8> steps;
                for (Value* idx : access->Indices()) {
                    if (auto* str =
                            obj_ty != nullptr ? obj_ty->As<core::type::Struct>() : nullptr) {
                        auto* constant = idx->As<Constant>();
                        const uint32_t i =
                            constant != nullptr ? constant->Value()->ValueAs<core::u32>().value : 0;
                        if (constant == nullptr || i >= str->Members().Length()) {
                            break;
                        }
                        steps.Push(str->Members()[i]);
                        obj_ty = str->Members()[i]->Type();
                    } else {
                        steps.Push(IndexStep{});
                        obj_ty = obj_ty != nullptr ? obj_ty->Elements().type : nullptr;
                    }
                }
                for (size_t i = steps.Length(); i-- > 0;) {
                    shape.steps.Push(steps[i]);
                }
                value = access->Object();
            } else if (auto* var = source->As<Var>()) {
                if (var->Block() == ir.root_block) {
                    shape.root = ModuleVarRoot{var};
                } else {
                    shape.root = PointerParamRoot{var->Result()->Type()->As<core::type::Pointer>()};
                }
                break;
            } else if (auto* let = source->As<Let>()) {
                value = let->Operands()[0];
            } else {
                break;
            }
        }
        std::reverse(shape.steps.begin(), shape.steps.end());
        return shape;
    }

    /// The shapes that `call` passes in a variant of `shapes`, or outside the variants.
    static ParamShapes ShapesOf(const PlannedCall& call, const ParamShapes* shapes) {
        ParamShapes result;
        for (const PlannedArg& arg : call.args) {
            AccessShape& shape = result[arg.index];
            const ParamShapes::Entry* incoming =
                shapes != nullptr && arg.replaced ? shapes->find(*arg.replaced) : nullptr;
            if (incoming == nullptr || incoming == shapes->end()) {
                shape = arg.shape;
                continue;
            }
            shape.root = incoming->second.root;
            shape.steps = incoming->second.steps;
            for (const AccessStep& step : arg.shape.steps) {
                shape.steps.Push(step);
            }
        }
        return result;
    }

    void TransformCall(UserCall* call) {
        Function* target = call->Target();
        if (target == nullptr) {
            return;
        }
        auto found = specialised.Get(target);
        if (!found) {
            return;
        }
        SpecialisedFn* spec = *found;
        Vector<Value*, 8> args;
        for (Value* arg : call->Args()) {
            args.Push(arg);
        }
        ParamShapes shapes;
        Vector<Value*, 8> new_args;
        Vector<Value*, 8> replaced;
        for (size_t i = 0; i < args.Length(); i++) {
            FunctionParam* param = i < target->Params().Length() ? target->Params()[i] : nullptr;
            if (param == nullptr || !NeedsSpecialising(param->Type()) || args[i] == nullptr) {
                new_args.Push(args[i]);
                continue;
            }
            b.InsertBefore(call, [&] {
                AccessChain chain = AccessChainOf(args[i]);
                if (std::holds_alternative<PointerParamRoot>(chain.shape.root) &&
                    chain.root_value != nullptr) {
                    new_args.Push(chain.root_value);
                }
                if (!chain.indices.IsEmpty()) {
                    const auto* arr = IndicesType(uint32_t(chain.indices.Length()));
                    new_args.Push(b.Construct(arr, chain.indices)->Result());
                }
                shapes[i] = std::move(chain.shape);
            });
            replaced.Push(args[i]);
        }
        call->SetArgs(new_args);
        for (Value* v : replaced) {
            while (v != nullptr && !v->IsUsed()) {
                auto* result = v->As<InstructionResult>();
                Instruction* source = result != nullptr ? result->Source() : nullptr;
                if (source == nullptr || !source->IsAnyOf<Access, Let>()) {
                    break;
                }
                v = source->Operands()[0];
                source->Destroy();
            }
        }
        Function* variant =
            spec->variants.GetOrCreate(shapes, [&] { return CreateVariant(target, spec, shapes); });
        call->SetOperand(UserCall::kFunctionOperandOffset, variant);
    }

    AccessChain AccessChainOf(Value* value) {
        AccessChain chain;
        while (value != nullptr) {
            if (!value->Alive()) {
                KEST_ASSERT(value->Alive());
            }
            if (auto* result = value->As<InstructionResult>()) {
                Instruction* source = result->Source();
                if (source == nullptr) {
                    KEST_ICE << "unhandled instruction type: <null>";
                    break;
                }
                if (auto* access = source->As<Access>()) {
                    const core::type::Type* obj_ty = access->Object()->Type()->UnwrapPtr();
                    Vector<AccessStep, 8> steps;
                    Vector<Value*, 8> indices;
                    for (Value* idx : access->Indices()) {
                        if (auto* str =
                                obj_ty != nullptr ? obj_ty->As<core::type::Struct>() : nullptr) {
                            auto* constant = idx->As<Constant>();
                            if (constant == nullptr) {
                                KEST_ASSERT(idx->Is<Constant>());
                                break;
                            }
                            const uint32_t i = constant->Value()->ValueAs<core::u32>().value;
                            if (i >= str->Members().Length()) {
                                break;
                            }
                            const core::type::StructMember* member = str->Members()[i];
                            steps.Push(member);
                            obj_ty = member->Type();
                        } else {
                            if (!idx->Type()->Is<core::type::U32>()) {
                                idx = b.Convert(ty.GetU32(), idx)->Result();
                            }
                            steps.Push(IndexStep{});
                            indices.Push(idx);
                            obj_ty = obj_ty != nullptr ? obj_ty->Elements().type : nullptr;
                        }
                    }
                    for (size_t i = steps.Length(); i-- > 0;) {
                        chain.shape.steps.Push(steps[i]);
                    }
                    for (size_t i = indices.Length(); i-- > 0;) {
                        chain.indices.Push(indices[i]);
                    }
                    if (obj_ty != access->Result()->Type()->UnwrapPtr()) {
                        KEST_ASSERT(obj_ty == access->Result()->Type()->UnwrapPtr());
                    }
                    value = access->Object();
                } else if (auto* var = source->As<Var>()) {
                    if (var->Block() == ir.root_block) {
                        chain.shape.root = ModuleVarRoot{var};
                    } else {
                        chain.shape.root =
                            PointerParamRoot{var->Result()->Type()->As<core::type::Pointer>()};
                    }
                    chain.root_value = var->Result();
                    break;
                } else if (auto* let = source->As<Let>()) {
                    value = let->Operands()[0];
                } else {
                    KEST_ICE << "unhandled instruction type: " << source->ClassRecord().name;
                    break;
                }
            } else if (auto* param = value->As<FunctionParam>()) {
                chain.shape.root = PointerParamRoot{param->Type()->As<core::type::Pointer>()};
                chain.root_value = param;
                break;
            } else {
                KEST_ICE << "unhandled value type: " << value->ClassRecord().name;
                break;
            }
        }
        std::reverse(chain.shape.steps.begin(), chain.shape.steps.end());
        std::reverse(chain.indices.begin(), chain.indices.end());
        return chain;
    }

    std::string ShapeName(const AccessShape& shape) {
        std::string name;
        if (auto* var_root = std::get_if<ModuleVarRoot>(&shape.root)) {
            if (Symbol var_name = ir.NameOf(var_root->var->Result()); var_name.IsValid()) {
                name = var_name.Name();
            }
        } else {
            name = "P";
        }
        for (const AccessStep& step : shape.steps) {
            if (std::holds_alternative<IndexStep>(step)) {
                name += "_X";
            } else {
                name += "_" + std::get<const core::type::StructMember*>(step)->Name().Name();
            }
        }
        return name;
    }

    Function* CreateVariant(Function* target, SpecialisedFn* spec, const ParamShapes& shapes) {
        CloneContext ctx(ir);
        Function* clone = ctx.Clone(target);
        spec->variant_order.Push(clone);
        if (Symbol name = ir.NameOf(clone); name.IsValid()) {
            std::string variant_name = name.Name();
            for (auto& [index, shape] : shapes) {
                variant_name += "_" + ShapeName(shape);
            }
            ir.SetName(clone, variant_name);
        }
        pending.Push(PendingVariant{shapes, clone, spec});
        return clone;
    }

    void BuildVariant(const PendingVariant& variant) {
        Function* fn = variant.fn;
        Instruction* first = fn->Block()->Front();
        if (first == nullptr) {
            return;
        }
        const Vector<FunctionParam*, 8> params(fn->Params());
        Vector<FunctionParam*, 8> new_params;
        b.InsertBefore(first, [&] {
            for (size_t i = 0; i < params.Length(); i++) {
                FunctionParam* p = params[i];
                auto shape_it = variant.shapes.find(i);
                if (!NeedsSpecialising(p->Type()) || shape_it == variant.shapes.end()) {
                    new_params.Push(p);
                    continue;
                }
                const AccessShape& shape = shape_it->second;
                const Symbol name = ir.NameOf(p);
                Value* root = nullptr;
                if (auto* var_root = std::get_if<ModuleVarRoot>(&shape.root)) {
                    root = var_root->var->Result();
                } else {
                    FunctionParam* root_param =
                        b.FunctionParam(std::get<PointerParamRoot>(shape.root).type);
                    if (name.IsValid()) {
                        ir.SetName(root_param, name.Name() + "_root");
                    }
                    new_params.Push(root_param);
                    root = root_param;
                }
                FunctionParam* indices = nullptr;
                if (const uint32_t n = shape.NumIndices(); n >= 1) {
                    indices = b.FunctionParam(IndicesType(n));
                    if (name.IsValid()) {
                        ir.SetName(indices, name.Name() + "_indices");
                    }
                    new_params.Push(indices);
                }
                Vector<Value*, 8> values;
                uint32_t k = 0;
                for (const AccessStep& step : shape.steps) {
                    if (std::holds_alternative<IndexStep>(step)) {
                        values.Push(b.Access(ty.GetU32(), indices, core::u32(k++))->Result());
                    } else {
                        values.Push(b.Constant(
                            core::u32(std::get<const core::type::StructMember*>(step)->Index())));
                    }
                }
                Access* rebuilt = b.Access(p->Type(), root, values);
                p->ReplaceAllUsesWith(rebuilt->Result());
                p->Destroy();
            }
        });
        fn->SetParams(new_params);
        TransformCalls(fn);
    }
};

}  // namespace

Result<SuccessType> DirectVariableAccess(Module& mod, const DirectVariableAccessConfig& config) {
    diag::List diagnostics;
    auto result = RunTransform(mod, "DirectVariableAccess transform", [&] {
        State{mod, config, diagnostics}.Process();
    });
    if (result == Success && diagnostics.ContainsErrors()) {
        return Failure{std::move(diagnostics)};
    }
    return result;
}

}  // namespace kest::core::ir::transform
