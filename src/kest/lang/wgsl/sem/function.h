// sem::Function: a user function, its signature and what it uses directly and through callees.

#ifndef SRC_KEST_LANG_WGSL_SEM_FUNCTION_H_
#define SRC_KEST_LANG_WGSL_SEM_FUNCTION_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/call_target.h"
#include "kest/lang/wgsl/sem/diagnostic_severities.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/tagged_pointer.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast {
class BuiltinAttribute;
class Function;
class LocationAttribute;
}  // namespace kest::ast

namespace kest::sem {

class BuiltinFn;
class Call;
class GlobalVariable;
class Statement;
class Variable;

/// The workgroup size of an entry point: a dimension is absent while it is an override.
using WorkgroupSize = std::array<std::optional<uint32_t>, 3>;

/// A texture variable and the sampler variable it is sampled with (null for none).
using VariablePair = std::pair<const Variable*, const Variable*>;

/// Which of a function's transitive globals a list holds.
enum class GlobalsView : uint8_t {
    /// All of them.
    kAll,
    /// Those of the pipeline: all but module-scope constants and private variables, which no
    /// interface, resource or pipeline constant is made of.
    kPipeline,
    /// The input and output variables: the interface that writers make of an entry point's
    /// parameters and return value.
    kInterface,
};

/// A module-scope variable with its resource binding.
using VariableBindings = Vector<std::pair<const GlobalVariable*, BindingPoint>, 8>;

/// A user function: its signature and everything it uses, directly and through its callees.
class Function final : public Castable<Function, CallTarget> {
  public:
    KEST_CLASS_RECORD(kest::sem::Function);

    /// The signature starts empty; the resolver fills it while it resolves the declaration.
    explicit Function(const ast::Function* declaration);
    ~Function();

    const ast::Function* Declaration() const { return declaration_; }

    /// Each dimension is 1 until the resolver sets the entry point's size.
    const sem::WorkgroupSize& WorkgroupSize() const { return Rarely().workgroup_size; }
    void SetWorkgroupSize(sem::WorkgroupSize size) { MutableRarely().workgroup_size = size; }

    /// Module-scope variables named in this function's own body, each once, in the order first
    /// named.
    const UniqueVector<const GlobalVariable*, 0>& DirectlyReferencedGlobals() const {
        return Uses().directly_referenced_globals;
    }
    /// Also notes how many functions the body had called before `global` was first named, which
    /// places it among the callees' globals in TransitivelyReferencedGlobals.
    void AddDirectlyReferencedGlobal(const GlobalVariable* global);

    /// The direct globals, each followed by the overrides it refers to, and the globals of each
    /// callee, each once, in the order in which the body names them and makes its calls: a
    /// global named before a call comes before the callee's globals, and a callee's list comes
    /// whole at its first call. The overrides of a global come depth first, each before those it
    /// refers to. Worked out on first use from the direct globals and calls of the functions
    /// reached, and then kept; a function that names no global itself, and whose callees that
    /// reach globals all reach the same list, shares that list instead of keeping a copy, so a
    /// chain of n functions over g globals keeps one list of g and not n. Safe to ask from several
    /// threads at once, once the program is built.
    const UniqueVector<const GlobalVariable*, 0>& TransitivelyReferencedGlobals() const;

    /// TransitivelyReferencedGlobals without module-scope constants and private variables, in the
    /// same order, worked out and kept the same way: what an entry point's interface, resources,
    /// workgroup memory and overrides are read from. Entry points that reach many private
    /// variables each through a list of their own share this one, or keep none.
    const UniqueVector<const GlobalVariable*, 0>& TransitivelyReferencedPipelineGlobals() const;

    /// The input and output variables among the transitive globals, in the same order, worked
    /// out and kept the same way.
    const UniqueVector<const GlobalVariable*, 0>& TransitivelyReferencedInterfaceGlobals() const;

    /// The function whose list of `view` this one gives: this one, or the one whose list its
    /// callees share, or null when it reaches none of those globals. A question about the globals
    /// of functions that share a list need only be answered once. Worked out for every function
    /// this one reaches that has no answer yet, without making any list.
    const Function* GlobalsRepresentative(GlobalsView view = GlobalsView::kAll) const;

    /// Walks this function and the functions it reaches in the order of
    /// TransitivelyReferencedGlobals, without making a list: `visit(global)` is called with each
    /// direct global of each function walked, where the list has it. A global named by two of
    /// them comes twice; the overrides globals refer to do not come. For each callee met,
    /// `next(callee)` gives the function to walk in its place (the callee itself, or one that
    /// reaches the same globals), or null to pass it over; each function is walked once. The
    /// walk stops when `visit` returns false, and returns false then.
    template <typename NEXT, typename VISIT>
    bool WalkDirectlyReferencedGlobals(NEXT&& next, VISIT&& visit) const {
        struct Step {
            const Function* function;
            size_t next_global;
            size_t next_callee;
        };
        Vector<Step, 16> stack;
        Hashset<const Function*, 16> walked;
        walked.Add(this);
        stack.Push(Step{this, 0, 0});
        while (!stack.IsEmpty()) {
            Step& step = stack.Back();
            const UseSet& uses = step.function->Uses();
            const auto& globals = uses.directly_referenced_globals;
            const auto& callees = step.function->directly_called_functions_;
            // A global comes before the callees first called after it was first named.
            if (step.next_global < globals.Length() &&
                (step.next_callee == callees.Length() ||
                 uses.callees_before_global[step.next_global] <= step.next_callee)) {
                if (!visit(globals[step.next_global++])) {
                    return false;
                }
                continue;
            }
            if (step.next_callee < callees.Length()) {
                const Function* walk = next(callees[step.next_callee++]);
                if (walk != nullptr && walked.Add(walk)) {
                    stack.Push(Step{walk, 0, 0});
                }
                continue;
            }
            stack.Pop();
        }
        return true;
    }

    /// Every user function called directly or through callees, each once, in the order of a
    /// depth-first walk of the direct calls: each callee is followed by what it calls before the
    /// next call of this function is taken. Worked out from the direct calls on first use and
    /// then kept, so that a chain of n functions costs no n * n / 2 entries while only some are
    /// asked. Safe to ask from several threads at once.
    const UniqueVector<const Function*, 8>& TransitivelyCalledFunctions() const;

    /// The user functions among the targets of DirectCalls, each once, in order of first call.
    VectorRef<const Function*> DirectlyCalledFunctions() const {
        return directly_called_functions_;
    }

    /// The builtins called in this function's own body.
    const UniqueVector<const BuiltinFn*, 0>& DirectlyCalledBuiltins() const {
        return Uses().directly_called_builtins;
    }
    void AddDirectlyCalledBuiltin(const BuiltinFn* builtin) {
        MutableUses().directly_called_builtins.Add(builtin);
    }

    /// The texture and sampler variables that texture builtins use, directly or through calls,
    /// each pair once, in the order the body makes its builtin calls and its calls: a callee's
    /// pairs come whole at each call, with a member that is one of the callee's parameters
    /// replaced by the variable the call passes for it (null when the argument names none).
    /// Worked out on first use by a walk of what the function reaches, in which a callee is
    /// walked again only for arguments that change its pairs, and then kept; safe to ask from
    /// several threads at once, once the program is built.
    const UniqueVector<VariablePair, 0>& TextureSamplerPairs() const;
    /// A pair that a texture builtin called in this function's own body uses. It follows the
    /// calls made so far.
    void AddTextureSamplerPair(const Variable* texture, const Variable* sampler);

    /// The calls of user functions and builtins made here, in resolution order, repeats
    /// included.
    VectorRef<const Call*> DirectCalls() const { return direct_calls_; }
    void AddDirectCall(const Call* call);

    /// The calls of this function made anywhere, in resolution order.
    VectorRef<const Call*> CallSites() const { return call_sites_; }
    void AddCallSite(const Call* call) { call_sites_.Push(call); }

    /// The entry points from which this function is reached, each once, in the order they were
    /// resolved. Worked out on first use by a walk up the call sites, and then kept; safe to ask
    /// from several threads at once, once the program is built. Whether one given entry point
    /// reaches a function is cheaper asked of the entry point's TransitivelyCalledFunctions.
    VectorRef<const Function*> AncestorEntryPoints() const;

    /// The function's place among the functions in the order the resolver resolved them, which
    /// orders AncestorEntryPoints.
    uint32_t ResolutionOrder() const { return resolution_order_; }
    void SetResolutionOrder(uint32_t order) { resolution_order_ = order; }

    /// The expressions and statements of the function's own body, each syntax-tree node once:
    /// what inlining one of its calls copies, besides what its own calls inline. Counted by the
    /// resolver as it records them.
    uint32_t ExpressionsAndStatements() const { return expressions_and_statements_; }
    void SetExpressionsAndStatements(uint32_t count) { expressions_and_statements_ = count; }

    /// Gives the lists that the function's own body fills (direct calls, builtins, globals and
    /// called functions) storage of exactly their length. The resolver calls it once the body is
    /// resolved; a later Add still works.
    void FitBodyLists();

    /// Whether one of the ancestor entry points is named `symbol`.
    bool HasAncestorEntryPoint(Symbol symbol) const;

    /// The first `discard` of the function's own body, or null.
    const Statement* DiscardStatement() const { return discard_statement_; }
    void SetDiscardStatement(const Statement* statement) {
        if (discard_statement_ == nullptr) {
            discard_statement_ = statement;
        }
    }

    /// How calls of the function can end.
    sem::Behaviors& Behaviors() { return behaviors_; }
    const sem::Behaviors& Behaviors() const { return behaviors_; }
    void SetBehaviors(sem::Behaviors behaviors) { behaviors_ = behaviors; }

    /// The severities set by the function's diagnostic attributes.
    const sem::DiagnosticSeverities& DiagnosticSeverities() const { return Rarely().severities; }
    void SetDiagnosticSeverity(wgsl::DiagnosticRule rule, wgsl::DiagnosticSeverity severity) {
        MutableRarely().severities.Replace(rule, severity);
    }

    /// The `@location` of the return value, if any.
    const std::optional<uint32_t>& ReturnLocation() const { return Rarely().return_location; }
    void SetReturnLocation(uint32_t location) { MutableRarely().return_location = location; }

    /// The `@index` of the return value, if any.
    const std::optional<uint32_t>& ReturnIndex() const { return Rarely().return_index; }
    void SetReturnIndex(uint32_t index) { MutableRarely().return_index = index; }

    /// The binding queries below read TransitivelyReferencedPipelineGlobals() in its order,
    /// which holds every global with a binding point; globals without one take no part in them.
    /// The attribute queries read TransitivelyReferencedInterfaceGlobals(): only input and
    /// output variables carry `@location` and `@builtin`.
    VariableBindings TransitivelyReferencedUniformVariables() const;
    VariableBindings TransitivelyReferencedStorageBufferVariables() const;
    VariableBindings TransitivelyReferencedSamplerVariables() const;
    VariableBindings TransitivelyReferencedComparisonSamplerVariables() const;
    VariableBindings TransitivelyReferencedSamplerVariables(core::type::SamplerKind kind) const;
    VariableBindings TransitivelyReferencedSampledTextureVariables() const;
    VariableBindings TransitivelyReferencedMultisampledTextureVariables() const;
    /// The globals whose store type is of class `type` or a subclass of it.
    VariableBindings TransitivelyReferencedVariablesOfType(const ClassInfo* type) const;
    template <typename T>
    VariableBindings TransitivelyReferencedVariablesOfType() const {
        return TransitivelyReferencedVariablesOfType(&ClassInfo::Of<T>());
    }

    /// Each global with a `@location` attribute, with the first such attribute.
    Vector<std::pair<const GlobalVariable*, const ast::LocationAttribute*>, 4>
    TransitivelyReferencedLocationVariables() const;

    /// Each global with a `@builtin` attribute, with the first such attribute.
    Vector<std::pair<const GlobalVariable*, const ast::BuiltinAttribute*>, 4>
    TransitivelyReferencedBuiltinVariables() const;

  private:
    /// What only some functions have (entry points, functions that sample textures or carry
    /// diagnostic attributes), apart: most functions of a program have none of it.
    struct RarelySet {
        sem::WorkgroupSize workgroup_size{1u, 1u, 1u};
        /// The pairs of the body's own builtin calls, and for each how many calls had been made
        /// before it was first used.
        UniqueVector<VariablePair, 0> direct_texture_sampler_pairs;
        Vector<uint32_t, 0> calls_before_pair;
        sem::DiagnosticSeverities severities;
        std::optional<uint32_t> return_location;
        std::optional<uint32_t> return_index;
    };

    /// This function's RarelySet, or one holding the defaults when it has none.
    const RarelySet& Rarely() const { return rarely_ != nullptr ? *rarely_ : NothingSet(); }
    /// This function's RarelySet, made on first use.
    RarelySet& MutableRarely();

    static const RarelySet& NothingSet();

    /// The globals and builtins the function uses, apart: many functions of a program compute on
    /// their parameters and locals alone.
    struct UseSet {
        UniqueVector<const GlobalVariable*, 0> directly_referenced_globals;
        /// For each of `directly_referenced_globals`, how many of the directly called functions
        /// had been called before it was first named.
        Vector<uint32_t, 0> callees_before_global;
        UniqueVector<const BuiltinFn*, 0> directly_called_builtins;
    };

    /// This function's UseSet, or an empty one when it uses no global and no builtin.
    const UseSet& Uses() const { return uses_ != nullptr ? *uses_ : NoUses(); }
    /// This function's UseSet, made on first use.
    UseSet& MutableUses();

    static const UseSet& NoUses();

    using GlobalList = UniqueVector<const GlobalVariable*, 0>;

    static constexpr size_t kViews = 3;
    /// The list of `view` of a function that is its own representative, made on first use.
    const GlobalList& OwnGlobals(GlobalsView view) const;

    /// What the list of `view` holds, in its order, when that is at most kFewGlobals globals;
    /// null when they are more. A walk that meets a callee with few adds them whole instead of
    /// walking it, so that each of n entry points over a chain of n functions that all name the
    /// same few globals is answered in a step. Worked out once for each function reached.
    static constexpr size_t kFewGlobals = 8;
    using FewGlobalsList = Vector<const GlobalVariable*, kFewGlobals>;
    const FewGlobalsList* FewGlobals(GlobalsView view) const;
    static const FewGlobalsList& NoFewGlobals();

    /// Whether a function reaches a texture-sampler pair at all, and which of its parameters its
    /// pairs name, directly or through the arguments it passes on: a callee walked again with
    /// the same variables for those parameters adds nothing.
    struct PairsReach {
        bool pairs = false;
        /// Parameter indices, ascending.
        Vector<uint32_t, 4> parameters;
    };
    /// Worked out once for this function and every function it reaches that has no answer yet.
    const PairsReach* ReachOfPairs() const;
    static const PairsReach& NoPairs();

    const ast::Function* const declaration_;
    /// Made by TransitivelyCalledFunctions(); owned.
    mutable std::atomic<const UniqueVector<const Function*, 8>*> transitively_called_functions_{
        nullptr};
    /// For each view: GlobalsRepresentative's answer once its bit is set (the answer may be
    /// null), the list made by OwnGlobals (owned), and FewGlobals' answer once its bit is set
    /// (owned unless it is the shared empty list).
    mutable std::atomic<TaggedPointer<const Function, 1>> globals_representative_[kViews]{};
    mutable std::atomic<const GlobalList*> own_globals_[kViews]{};
    mutable std::atomic<TaggedPointer<const FewGlobalsList, 1>> few_globals_[kViews]{};
    std::unique_ptr<UseSet> uses_;
    /// Most functions make more than one call: room for one inline would be room wasted.
    Vector<const Call*, 0> direct_calls_;
    /// The user functions among the targets of `direct_calls_`, each once, in order of first call.
    UniqueVector<const Function*, 0> directly_called_functions_;
    /// Most functions are called from one place, which the inline room holds.
    Vector<const Call*, 1> call_sites_;
    /// ReachOfPairs' answer; owned unless it is NoPairs().
    mutable std::atomic<const PairsReach*> pairs_reach_{nullptr};
    /// Made by TextureSamplerPairs(); owned.
    mutable std::atomic<const UniqueVector<VariablePair, 0>*> texture_sampler_pairs_{nullptr};
    /// Made by AncestorEntryPoints(); owned.
    mutable std::atomic<const Vector<const Function*, 0>*> ancestor_entry_points_{nullptr};
    const Statement* discard_statement_ = nullptr;
    uint32_t resolution_order_ = 0;
    uint32_t expressions_and_statements_ = 0;
    sem::Behaviors behaviors_{Behavior::kNext};
    std::unique_ptr<RarelySet> rarely_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_FUNCTION_H_
