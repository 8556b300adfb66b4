// sem::Function: construction, the lists worked out from the calls and the queries of referenced
// resources.

#include "kest/lang/wgsl/sem/function.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/math/hash.h"

namespace kest::sem {

namespace {

bool HasMustUse(const ast::Function* declaration) {
    if (declaration == nullptr) {
        return false;
    }
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (attribute != nullptr && attribute->Is<ast::MustUseAttribute>()) {
            return true;
        }
    }
    return false;
}

/// The store type of `global`, or null.
const core::type::Type* StoreTypeOf(const GlobalVariable* global) {
    return global->Type() ? global->Type()->UnwrapRef() : nullptr;
}

/// The globals of `globals` that have a binding point and pass `select`, with their bindings.
template <typename SELECT>
VariableBindings BoundGlobals(const UniqueVector<const GlobalVariable*, 0>& globals,
                              SELECT&& select) {
    VariableBindings result;
    for (const GlobalVariable* global : globals) {
        if (global == nullptr || !global->BindingPoint().has_value() || !select(global)) {
            continue;
        }
        result.Push({global, *global->BindingPoint()});
    }
    return result;
}

/// Each global whose declaration carries an attribute of class ATTRIBUTE, with the first one.
template <typename ATTRIBUTE>
Vector<std::pair<const GlobalVariable*, const ATTRIBUTE*>, 4> GlobalsWithAttribute(
    const UniqueVector<const GlobalVariable*, 0>& globals) {
    Vector<std::pair<const GlobalVariable*, const ATTRIBUTE*>, 4> result;
    for (const GlobalVariable* global : globals) {
        const ast::Variable* declaration = global ? global->Declaration() : nullptr;
        if (declaration == nullptr) {
            continue;
        }
        for (const ast::Attribute* attribute : declaration->attributes) {
            if (auto* wanted = As<ATTRIBUTE>(attribute)) {
                result.Push({global, wanted});
                break;
            }
        }
    }
    return result;
}

/// Publishes `list` in `slot` unless another thread was first, and gives the list published: a
/// list worked out from the same program is the same list whichever thread worked it out.
template <typename LIST>
const LIST& Publish(std::atomic<const LIST*>& slot, std::unique_ptr<LIST> list) {
    const LIST* expected = nullptr;
    if (slot.compare_exchange_strong(expected, list.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
        return *list.release();
    }
    return *expected;
}

}  // namespace

Function::Function(const ast::Function* declaration)
    : Base(core::EvaluationStage::kRuntime, HasMustUse(declaration)), declaration_(declaration) {}

Function::~Function() {
    delete transitively_called_functions_.load(std::memory_order_relaxed);
    for (size_t view = 0; view < kViews; view++) {
        delete own_globals_[view].load(std::memory_order_relaxed);
        if (const FewGlobalsList* few =
                few_globals_[view].load(std::memory_order_relaxed).Pointer();
            few != &NoFewGlobals()) {
            delete few;
        }
    }
    delete ancestor_entry_points_.load(std::memory_order_relaxed);
    delete texture_sampler_pairs_.load(std::memory_order_relaxed);
    if (const PairsReach* reach = pairs_reach_.load(std::memory_order_relaxed);
        reach != &NoPairs()) {
        delete reach;
    }
}

const Function::RarelySet& Function::NothingSet() {
    static const RarelySet kNothingSet;
    return kNothingSet;
}

Function::RarelySet& Function::MutableRarely() {
    if (rarely_ == nullptr) {
        rarely_ = std::make_unique<RarelySet>();
    }
    return *rarely_;
}

const Function::UseSet& Function::NoUses() {
    static const UseSet kNoUses;
    return kNoUses;
}

Function::UseSet& Function::MutableUses() {
    if (uses_ == nullptr) {
        uses_ = std::make_unique<UseSet>();
    }
    return *uses_;
}

void Function::AddDirectlyReferencedGlobal(const GlobalVariable* global) {
    UseSet& uses = MutableUses();
    if (uses.directly_referenced_globals.Add(global)) {
        uses.callees_before_global.Push(static_cast<uint32_t>(directly_called_functions_.Length()));
    }
}

void Function::AddDirectCall(const Call* call) {
    direct_calls_.Push(call);
    if (auto* callee = call != nullptr ? kest::As<Function>(call->Target()) : nullptr) {
        directly_called_functions_.Add(callee);
    }
    // A list worked out before this call is short of it. Calls are added only while the program
    // is built, by one thread.
    delete transitively_called_functions_.exchange(nullptr, std::memory_order_relaxed);
}

void Function::FitBodyLists() {
    direct_calls_.ShrinkToFit();
    if (uses_ != nullptr) {
        uses_->directly_called_builtins.ShrinkToFit();
        uses_->directly_referenced_globals.ShrinkToFit();
        uses_->callees_before_global.ShrinkToFit();
    }
    directly_called_functions_.ShrinkToFit();
}

const UniqueVector<const Function*, 8>& Function::TransitivelyCalledFunctions() const {
    using List = UniqueVector<const Function*, 8>;
    if (const List* list = transitively_called_functions_.load(std::memory_order_acquire)) {
        return *list;
    }
    auto list = std::make_unique<List>();
    // The walk keeps its own stack, since call chains can be far longer than the stack is deep.
    // A function already listed has had everything it calls listed with it.
    // The walk takes the user functions among the direct calls, each once, which leaves out
    // the builtin calls and repeats that a function's calls are mostly made of.
    struct Step {
        const Function* function;
        size_t next_callee;
    };
    Vector<Step, 16> stack;
    stack.Push(Step{this, 0});
    while (!stack.IsEmpty()) {
        Step& step = stack.Back();
        const auto& callees = step.function->directly_called_functions_;
        if (step.next_callee == callees.Length()) {
            stack.Pop();
            continue;
        }
        const Function* callee = callees[step.next_callee++];
        if (list->Add(callee)) {
            stack.Push(Step{callee, 0});
        }
    }
    return Publish(transitively_called_functions_, std::move(list));
}

namespace {

/// Calls `finish(function)` for `root` and for every function it reaches whose answer is not
/// `known(function)` yet, each after all the functions it calls: a post-order walk with its own
/// stack, since call chains can be far longer than the stack is deep. Only a broken call graph
/// has a cycle; a callee met again on the way down is passed over.
template <typename KNOWN, typename FINISH>
void PostOrder(const Function* root, KNOWN&& known, FINISH&& finish) {
    struct Step {
        const Function* function;
        size_t next_callee;
    };
    Vector<Step, 16> stack;
    Hashset<const Function*, 16> on_stack;
    on_stack.Add(root);
    stack.Push(Step{root, 0});
    while (!stack.IsEmpty()) {
        Step& step = stack.Back();
        VectorRef<const Function*> callees = step.function->DirectlyCalledFunctions();
        if (step.next_callee < callees.Length()) {
            const Function* callee = callees[step.next_callee++];
            if (!known(callee) && on_stack.Add(callee)) {
                stack.Push(Step{callee, 0});
            }
            continue;
        }
        const Function* function = step.function;
        finish(function);
        on_stack.Remove(function);
        stack.Pop();
    }
}

/// Whether the lists of `view` hold `global`.
bool InView(GlobalsView view, const GlobalVariable* global) {
    switch (view) {
        case GlobalsView::kAll:
            return true;
        case GlobalsView::kPipeline: {
            const ast::Variable* declaration = global->Declaration();
            return !(declaration != nullptr && declaration->Is<ast::Const>()) &&
                   global->AddressSpace() != core::AddressSpace::kPrivate;
        }
        case GlobalsView::kInterface:
            return global->AddressSpace() == core::AddressSpace::kIn ||
                   global->AddressSpace() == core::AddressSpace::kOut;
    }
    return true;
}

/// Whether the lists of `view` hold overrides, which a global the view leaves out may bring.
bool HoldsOverrides(GlobalsView view) {
    return view != GlobalsView::kInterface;
}

/// Whether `global`, named in a body, brings anything to the lists of `view`: itself, or the
/// overrides it refers to.
bool BringsToView(GlobalsView view, const GlobalVariable* global) {
    return InView(view, global) ||
           (HoldsOverrides(view) && !global->ReferencedOverrides().IsEmpty());
}

}  // namespace

const Function* Function::GlobalsRepresentative(GlobalsView view) const {
    using Answer = TaggedPointer<const Function, 1>;
    constexpr uintptr_t kKnown = 1;
    const size_t index = static_cast<size_t>(view);
    if (Answer known = globals_representative_[index].load(std::memory_order_acquire);
        known.Has(kKnown)) {
        return known.Pointer();
    }
    // A function answers for itself when it brings globals to the view itself or its callees
    // reach two different lists; otherwise it shares the one list its callees reach, or has none.
    auto answer_of = [index](const Function* function) {
        return function->globals_representative_[index].load(std::memory_order_acquire);
    };
    PostOrder(
        this, [&](const Function* function) { return answer_of(function).Has(kKnown); },
        [&](const Function* function) {
            bool own = false;
            for (const GlobalVariable* global : function->DirectlyReferencedGlobals()) {
                own = own || BringsToView(view, global);
            }
            const Function* shared = nullptr;
            for (const Function* callee : function->DirectlyCalledFunctions()) {
                const Answer answer = answer_of(callee);
                if (const Function* reached = answer.Pointer(); reached != nullptr && !own) {
                    own = shared != nullptr && shared != reached;
                    shared = reached;
                }
            }
            // Every thread that works the answer out finds the same one.
            function->globals_representative_[index].store(Answer(own ? function : shared, kKnown),
                                                           std::memory_order_release);
        });
    return globals_representative_[index].load(std::memory_order_acquire).Pointer();
}

const Function::FewGlobalsList& Function::NoFewGlobals() {
    static const FewGlobalsList kNone;
    return kNone;
}

namespace {

/// Calls `add` with `global` and, when `add` says it is new, with each override it refers to,
/// depth first, each before those it refers to; an override that is not new came with those it
/// refers to, which are passed over. The order of TransitivelyReferencedGlobals.
template <typename ADD>
void AddWithOverrides(const GlobalVariable* global, ADD&& add) {
    if (!add(global)) {
        return;
    }
    struct Pending {
        const UniqueVector<const GlobalVariable*, 0>* overrides;
        size_t next;
    };
    Vector<Pending, 8> pending;
    pending.Push(Pending{&global->ReferencedOverrides(), 0});
    while (!pending.IsEmpty()) {
        Pending& top = pending.Back();
        if (top.next == top.overrides->Length()) {
            pending.Pop();
            continue;
        }
        const GlobalVariable* override = (*top.overrides)[top.next++];
        if (add(override)) {
            pending.Push(Pending{&override->ReferencedOverrides(), 0});
        }
    }
}

}  // namespace

const Function::FewGlobalsList* Function::FewGlobals(GlobalsView view) const {
    using Answer = TaggedPointer<const FewGlobalsList, 1>;
    constexpr uintptr_t kKnown = 1;
    const size_t index = static_cast<size_t>(view);
    if (Answer known = few_globals_[index].load(std::memory_order_acquire); known.Has(kKnown)) {
        return known.Pointer();
    }
    // Each function's list is made from its own globals and its callees' short lists, in order.
    PostOrder(
        this,
        [&](const Function* function) {
            return function->few_globals_[index].load(std::memory_order_acquire).Has(kKnown);
        },
        [&](const Function* function) {
            const auto& callees = function->directly_called_functions_;
            FewGlobalsList few;
            bool many = false;
            // A global the view leaves out is followed to the overrides it refers to.
            auto add = [&](const GlobalVariable* global) {
                if (many || std::find(few.begin(), few.end(), global) != few.end()) {
                    return false;
                }
                if (!InView(view, global)) {
                    return HoldsOverrides(view);
                }
                few.Push(global);
                many = few.Length() > kFewGlobals;
                return !many;
            };
            const UseSet& uses = function->Uses();
            const auto& globals = uses.directly_referenced_globals;
            size_t next_global = 0;
            for (size_t next_callee = 0; next_callee <= callees.Length() && !many; next_callee++) {
                // The globals first named before this callee's first call, then its list.
                while (next_global < globals.Length() &&
                       (next_callee == callees.Length() ||
                        uses.callees_before_global[next_global] <= next_callee)) {
                    AddWithOverrides(globals[next_global++], add);
                }
                if (next_callee == callees.Length()) {
                    break;
                }
                const Answer answer =
                    callees[next_callee]->few_globals_[index].load(std::memory_order_acquire);
                if (!answer.Has(kKnown)) {
                    continue;  // a cycle, in a broken call graph only
                }
                if (answer.Pointer() == nullptr) {
                    many = true;
                    break;
                }
                for (const GlobalVariable* global : *answer.Pointer()) {
                    add(global);
                }
            }
            std::unique_ptr<FewGlobalsList> made;
            const FewGlobalsList* answer = nullptr;
            if (!many) {
                if (few.IsEmpty()) {
                    answer = &NoFewGlobals();
                } else {
                    made = std::make_unique<FewGlobalsList>(std::move(few));
                    answer = made.get();
                }
            }
            // Another thread may have been first; its answer is the same.
            Answer expected;
            if (function->few_globals_[index].compare_exchange_strong(
                    expected, Answer(answer, kKnown), std::memory_order_acq_rel,
                    std::memory_order_acquire)) {
                made.release();
            }
        });
    return few_globals_[index].load(std::memory_order_acquire).Pointer();
}

const Function::GlobalList& Function::OwnGlobals(GlobalsView view) const {
    const size_t index = static_cast<size_t>(view);
    if (const GlobalList* list = own_globals_[index].load(std::memory_order_acquire)) {
        return *list;
    }
    auto list = std::make_unique<GlobalList>();
    // The globals the view leaves out are followed to the overrides they refer to, once each.
    Hashset<const GlobalVariable*, 8> left_out;
    auto add = [&](const GlobalVariable* global) {
        if (InView(view, global)) {
            return list->Add(global);
        }
        return HoldsOverrides(view) && left_out.Add(global);
    };
    // A callee is walked as the representative whose list it shares, once: what a second walk
    // would add is listed already. A callee whose list is short adds it whole, unwalked.
    WalkDirectlyReferencedGlobals(
        [&](const Function* callee) -> const Function* {
            const Function* shared = callee->GlobalsRepresentative(view);
            if (shared == nullptr) {
                return nullptr;
            }
            if (const FewGlobalsList* few = shared->FewGlobals(view)) {
                for (const GlobalVariable* global : *few) {
                    list->Add(global);
                }
                return nullptr;
            }
            return shared;
        },
        [&](const GlobalVariable* global) {
            AddWithOverrides(global, add);
            return true;
        });
    list->ShrinkToFit();
    return Publish(own_globals_[index], std::move(list));
}

const UniqueVector<const GlobalVariable*, 0>& Function::TransitivelyReferencedGlobals() const {
    static const GlobalList kNoGlobals;
    const Function* representative = GlobalsRepresentative(GlobalsView::kAll);
    return representative != nullptr ? representative->OwnGlobals(GlobalsView::kAll) : kNoGlobals;
}

const UniqueVector<const GlobalVariable*, 0>& Function::TransitivelyReferencedInterfaceGlobals()
    const {
    static const GlobalList kNoGlobals;
    const Function* representative = GlobalsRepresentative(GlobalsView::kInterface);
    return representative != nullptr ? representative->OwnGlobals(GlobalsView::kInterface)
                                     : kNoGlobals;
}

const UniqueVector<const GlobalVariable*, 0>& Function::TransitivelyReferencedPipelineGlobals()
    const {
    static const GlobalList kNoGlobals;
    const Function* representative = GlobalsRepresentative(GlobalsView::kPipeline);
    return representative != nullptr ? representative->OwnGlobals(GlobalsView::kPipeline)
                                     : kNoGlobals;
}

void Function::AddTextureSamplerPair(const Variable* texture, const Variable* sampler) {
    RarelySet& rarely = MutableRarely();
    if (rarely.direct_texture_sampler_pairs.Add(VariablePair{texture, sampler})) {
        rarely.calls_before_pair.Push(static_cast<uint32_t>(direct_calls_.Length()));
    }
}

namespace {

/// The variable that argument `index` of `call` names, looking through a load; null for any other
/// argument.
const Variable* NamedByArgument(const Call* call, uint32_t index) {
    VectorRef<const ValueExpression*> args = call->Arguments();
    if (index >= args.Length()) {
        return nullptr;
    }
    auto* user = args[index]->UnwrapLoad()->As<VariableUser>();
    return user != nullptr ? user->Variable() : nullptr;
}

}  // namespace

const Function::PairsReach& Function::NoPairs() {
    static const PairsReach kNoPairs;
    return kNoPairs;
}

const Function::PairsReach* Function::ReachOfPairs() const {
    if (const PairsReach* known = pairs_reach_.load(std::memory_order_acquire)) {
        return known;
    }
    PostOrder(
        this,
        [](const Function* function) {
            return function->pairs_reach_.load(std::memory_order_acquire) != nullptr;
        },
        [&](const Function* function) {
            auto own = std::make_unique<PairsReach>();
            Hashset<uint32_t, 8> parameters;
            auto add_parameter = [&](const Variable* variable) {
                if (auto* parameter = kest::As<Parameter>(variable)) {
                    parameters.Add(parameter->Index());
                }
            };
            for (const VariablePair& pair : function->Rarely().direct_texture_sampler_pairs) {
                own->pairs = true;
                add_parameter(pair.first);
                add_parameter(pair.second);
            }
            for (const Call* call : function->direct_calls_) {
                auto* callee = kest::As<Function>(call->Target());
                const PairsReach* callee_reach =
                    callee != nullptr ? callee->pairs_reach_.load(std::memory_order_acquire)
                                      : nullptr;
                if (callee_reach == nullptr || !callee_reach->pairs) {
                    continue;  // a builtin, a callee without pairs, or a cycle of a broken graph
                }
                own->pairs = true;
                for (uint32_t index : callee_reach->parameters) {
                    add_parameter(NamedByArgument(call, index));
                }
            }
            for (uint32_t index : parameters) {
                own->parameters.Push(index);
            }
            std::sort(own->parameters.begin(), own->parameters.end());
            const PairsReach* answer = own->pairs ? own.get() : &NoPairs();
            // Another thread may have been first; its answer is the same.
            const PairsReach* expected = nullptr;
            if (function->pairs_reach_.compare_exchange_strong(
                    expected, answer, std::memory_order_acq_rel, std::memory_order_acquire) &&
                answer == own.get()) {
                own.release();
            }
        });
    return pairs_reach_.load(std::memory_order_acquire);
}

const UniqueVector<VariablePair, 0>& Function::TextureSamplerPairs() const {
    using List = UniqueVector<VariablePair, 0>;
    if (const List* list = texture_sampler_pairs_.load(std::memory_order_acquire)) {
        return *list;
    }
    auto list = std::make_unique<List>();

    // What the user function that `call` calls reaches; null for a builtin.
    auto reach_of = [](const Call* call) -> const PairsReach* {
        auto* callee = kest::As<Function>(call->Target());
        return callee != nullptr ? callee->ReachOfPairs() : nullptr;
    };
    ReachOfPairs();

    // Then the walk: each function's own pairs between its calls, the callees' at each call with
    // the variables the call passes. A callee walked before with the same variables for the
    // parameters its pairs name adds nothing new, and is not walked again.
    struct Walked {
        const Function* function;
        Vector<const Variable*, 4> arguments;
        bool operator==(const Walked& other) const {
            return function == other.function && arguments == other.arguments;
        }
        uint64_t HashCode() const { return Hash(function, arguments); }
    };
    Hashset<Walked, 16> walked;
    struct Step {
        const Function* function;
        /// The variable passed for each parameter its pairs name, by parameter index; empty for
        /// the function asked, whose pairs keep its own parameters, and for a callee whose pairs
        /// name none.
        Vector<const Variable*, 4> passed;
        size_t next_pair;
        size_t next_call;
    };
    Vector<Step, 16> stack;
    stack.Push(Step{this, {}, 0, 0});
    while (!stack.IsEmpty()) {
        Step& step = stack.Back();
        const RarelySet& rarely = step.function->Rarely();
        const auto& pairs = rarely.direct_texture_sampler_pairs;
        const auto& calls = step.function->direct_calls_;
        auto passed = [&step](const Variable* variable) -> const Variable* {
            auto* parameter = kest::As<Parameter>(variable);
            if (parameter == nullptr || step.passed.IsEmpty()) {
                return variable;
            }
            return parameter->Index() < step.passed.Length() ? step.passed[parameter->Index()]
                                                             : nullptr;
        };
        if (step.next_pair < pairs.Length() &&
            (step.next_call == calls.Length() ||
             rarely.calls_before_pair[step.next_pair] <= step.next_call)) {
            const VariablePair& pair = pairs[step.next_pair++];
            list->Add(VariablePair{passed(pair.first), passed(pair.second)});
            continue;
        }
        if (step.next_call == calls.Length()) {
            stack.Pop();
            continue;
        }
        const Call* call = calls[step.next_call++];
        const PairsReach* callee_reach = reach_of(call);
        if (callee_reach == nullptr || !callee_reach->pairs) {
            continue;
        }
        auto* callee = kest::As<Function>(call->Target());
        Walked key{callee, {}};
        Vector<const Variable*, 4> callee_passed;
        for (uint32_t index : callee_reach->parameters) {
            const Variable* variable = passed(NamedByArgument(call, index));
            key.arguments.Push(variable);
            callee_passed.Resize(index + 1);
            callee_passed[index] = variable;
        }
        if (walked.Add(std::move(key))) {
            stack.Push(Step{callee, std::move(callee_passed), 0, 0});
        }
    }

    list->ShrinkToFit();
    return Publish(texture_sampler_pairs_, std::move(list));
}

VectorRef<const Function*> Function::AncestorEntryPoints() const {
    using List = Vector<const Function*, 0>;
    if (const List* list = ancestor_entry_points_.load(std::memory_order_acquire)) {
        return *list;
    }
    auto list = std::make_unique<List>();
    // Up the call sites, each caller once, with a stack of its own.
    Hashset<const Function*, 16> seen;
    Vector<const Function*, 16> pending;
    pending.Push(this);
    while (!pending.IsEmpty()) {
        const Function* function = pending.Pop();
        for (const Call* call_site : function->call_sites_) {
            const Statement* statement = call_site != nullptr ? call_site->Stmt() : nullptr;
            const Function* caller = statement != nullptr ? statement->Function() : nullptr;
            if (caller == nullptr || !seen.Add(caller)) {
                continue;
            }
            const ast::Function* declaration = caller->Declaration();
            if (declaration != nullptr && declaration->IsEntryPoint()) {
                list->Push(caller);
            }
            pending.Push(caller);
        }
    }
    std::stable_sort(list->begin(), list->end(), [](const Function* a, const Function* b) {
        return a->ResolutionOrder() < b->ResolutionOrder();
    });
    list->ShrinkToFit();
    return Publish(ancestor_entry_points_, std::move(list));
}

bool Function::HasAncestorEntryPoint(Symbol symbol) const {
    for (const Function* entry_point : AncestorEntryPoints()) {
        const ast::Function* declaration = entry_point ? entry_point->Declaration() : nullptr;
        if (declaration != nullptr && declaration->name != nullptr &&
            declaration->name->symbol == symbol) {
            return true;
        }
    }
    return false;
}

VariableBindings Function::TransitivelyReferencedUniformVariables() const {
    return BoundGlobals(TransitivelyReferencedPipelineGlobals(), [](const GlobalVariable* global) {
        return global->AddressSpace() == core::AddressSpace::kUniform;
    });
}

VariableBindings Function::TransitivelyReferencedStorageBufferVariables() const {
    return BoundGlobals(TransitivelyReferencedPipelineGlobals(), [](const GlobalVariable* global) {
        return global->AddressSpace() == core::AddressSpace::kStorage;
    });
}

VariableBindings Function::TransitivelyReferencedSamplerVariables() const {
    return TransitivelyReferencedSamplerVariables(core::type::SamplerKind::kSampler);
}

VariableBindings Function::TransitivelyReferencedComparisonSamplerVariables() const {
    return TransitivelyReferencedSamplerVariables(core::type::SamplerKind::kComparisonSampler);
}

VariableBindings Function::TransitivelyReferencedSamplerVariables(
    core::type::SamplerKind kind) const {
    return BoundGlobals(TransitivelyReferencedPipelineGlobals(),
                        [kind](const GlobalVariable* global) {
                            auto* sampler = kest::As<core::type::Sampler>(StoreTypeOf(global));
                            return sampler != nullptr && sampler->Kind() == kind;
                        });
}

VariableBindings Function::TransitivelyReferencedSampledTextureVariables() const {
    return BoundGlobals(TransitivelyReferencedPipelineGlobals(), [](const GlobalVariable* global) {
        auto* texture = kest::As<core::type::Texture>(StoreTypeOf(global));
        return texture != nullptr && texture->Is<core::type::SampledTexture>();
    });
}

VariableBindings Function::TransitivelyReferencedMultisampledTextureVariables() const {
    return BoundGlobals(TransitivelyReferencedPipelineGlobals(), [](const GlobalVariable* global) {
        auto* texture = kest::As<core::type::Texture>(StoreTypeOf(global));
        return texture != nullptr && texture->Is<core::type::MultisampledTexture>();
    });
}

VariableBindings Function::TransitivelyReferencedVariablesOfType(const ClassInfo* type) const {
    return BoundGlobals(
        TransitivelyReferencedPipelineGlobals(), [type](const GlobalVariable* global) {
            const core::type::Type* store_type = StoreTypeOf(global);
            return type != nullptr && store_type != nullptr && store_type->ClassRecord().Is(type);
        });
}

Vector<std::pair<const GlobalVariable*, const ast::LocationAttribute*>, 4>
Function::TransitivelyReferencedLocationVariables() const {
    return GlobalsWithAttribute<ast::LocationAttribute>(TransitivelyReferencedInterfaceGlobals());
}

Vector<std::pair<const GlobalVariable*, const ast::BuiltinAttribute*>, 4>
Function::TransitivelyReferencedBuiltinVariables() const {
    return GlobalsWithAttribute<ast::BuiltinAttribute>(TransitivelyReferencedInterfaceGlobals());
}

}  // namespace kest::sem
