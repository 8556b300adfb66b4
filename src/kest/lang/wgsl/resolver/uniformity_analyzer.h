// UniformityAnalyzer: builds and checks the uniformity graph of every function of a module.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_ANALYZER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_ANALYZER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"
#include "kest/lang/wgsl/resolver/uniformity_graph.h"
#include "kest/lang/wgsl/resolver/variable_list.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/scope_stack.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::ast {
class Attribute;
class BlockStatement;
class CallExpression;
class Expression;
class ForLoopStatement;
class Function;
class IdentifierExpression;
class IfStatement;
class LoopStatement;
class Node;
class Statement;
class SwitchStatement;
class UnaryOpExpression;
class WhileStatement;
}  // namespace kest::ast

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::sem {
class BuiltinFn;
class Info;
class Statement;
class Variable;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

struct DependencyGraph;

/// Whether a call of `builtin` can put a requirement on the uniformity of its call site or of
/// an argument. Calls of any other builtin only pass on, or add, non-uniformity.
bool MayRequireUniformity(const sem::BuiltinFn* builtin);

/// What the reports of one analysis cost in the graphs that carry every variable (see
/// UniformityGraphOptions::report_cost).
struct UniformityReportCost {
    /// The nodes, edges and carried variables that those graphs may take over the whole analysis.
    size_t budget = 0;
    /// What of it they took, up to the budget.
    size_t spent = 0;
    /// Whether a report passed the budget, and the reports were made from the default graphs
    /// from then on.
    bool fell_back = false;
    /// Where the first node of the first graph kept for a report lay, for telling heap layouts
    /// apart; 0 before any.
    uintptr_t first_report_node = 0;
};

/// How the graphs are built. Only the tests ask for anything but the default, to compare the
/// graph that the analysis builds with the one that it stands for.
struct UniformityGraphOptions {
    /// Every loop and switch carries every variable in scope at its start, not only those it
    /// may change: a graph of variables × constructs, from which the default one must not
    /// differ in any verdict or tag. The reports are made from such graphs anyway, within a
    /// budget; with this set, every graph carries everything and the reports have no budget.
    bool carry_everything = false;
    /// The nodes of a variable's value made without a syntax node of their own (the values at
    /// the start of a `for` or `while` body, at the exits of loops and switches, after an
    /// `if`, after an increment, a compound assignment or a store to part of the variable)
    /// stand for the variable's declaration, as those at the start of a `loop` body do. A
    /// report that names one as the source of a value names the declaration; without them it
    /// has nothing to name, and raises an internal compiler error.
    bool name_variables = true;
    /// Where the tests take every function's tags, a line for each function as its tags are
    /// complete (see UniformityTagsLine); null for none.
    std::string* tags = nullptr;
    /// The budget of the graphs built for reports, in nodes, edges and carried variables, in place
    /// of the default (a multiple of the module's text); 0 for the default.
    size_t report_budget = 0;
    /// Where the tests take what the reports cost; null for nowhere.
    UniformityReportCost* report_cost = nullptr;
};

/// The tags of `function` on one line: what its callers read of it, which every graph of it must
/// give alike.
std::string UniformityTagsLine(const FunctionUniformity& function);

/// The analysis of AnalyzeUniformity with the graphs built as `options` say: the tests' way to
/// the other graphs (uniformity_for_testing.h).
bool AnalyzeUniformityWith(const sem::Info& sem,
                           diag::List& diagnostics,
                           const DependencyGraph& graph,
                           UniformityRoom room,
                           const UniformityGraphOptions& options);

/// The functions of a module whose graphs can matter to the analysis. A requirement starts only
/// at a call of a builtin for which MayRequireUniformity holds, and reaches a function only
/// through the tags of its callees: a function that calls no such builtin, directly or through
/// callees, has nothing to check, and its tags are read only by the functions that call it. So
/// what needs a graph is every function that reaches such a builtin, and everything those
/// functions call, directly or not.
class UniformityScope {
  public:
    /// The functions of `declarations` (in dependency order) that need a graph. Every function
    /// does when one of them has no semantic information, which the analysis then reports.
    static UniformityScope Of(const sem::Info& sem, VectorRef<const ast::Node*> declarations);

    /// Whether `function` needs a graph.
    bool Contains(const ast::Function* function) const {
        return whole_module_ || functions_.Contains(function);
    }
    /// Whether no function does: the module has nothing to check.
    bool IsEmpty() const { return !whole_module_ && functions_.IsEmpty(); }

  private:
    bool whole_module_ = true;
    Hashset<const ast::Function*, 16> functions_;
};

/// One run of the uniformity analysis over a resolved module. Each function gets a graph whose
/// nodes stand for values and control-flow points; three requirement roots (one per severity)
/// point at what must be uniform and every source of possible non-uniformity points at a sink,
/// so a violation is a path from a root to the sink. A function's graph is condensed into tags
/// on its record, from which its calls in later functions are modelled, and freed: the tags are
/// all its callers read.
///
/// In that graph a loop or switch carries only the variables it may change, which gives every
/// verdict and every tag. A report explains its path through a graph in which every loop and
/// switch carries every variable in scope, whose sources and control points it names: when a
/// function's check finds a violation, that graph is built for it, and for each callee that the
/// report descends into. Such graphs cost variables × constructs, so all of them together, over
/// the whole analysis, have a budget proportional to the module's text. A report that would pass
/// it is made whole from the default graphs instead, as are the reports after it.
class UniformityAnalyzer {
  public:
    /// The graphs take their first room from the arenas of `room` (see FunctionUniformity).
    UniformityAnalyzer(const sem::Info& sem,
                       diag::List& diagnostics,
                       UniformityRoom room = {},
                       UniformityGraphOptions options = {});
    ~UniformityAnalyzer();

    UniformityAnalyzer(const UniformityAnalyzer&) = delete;
    UniformityAnalyzer& operator=(const UniformityAnalyzer&) = delete;

    /// Analyses the functions of `declarations` that `scope` holds, in order; false at the first
    /// function with a violation of severity error or an internal compiler error.
    bool AnalyzeModule(VectorRef<const ast::Node*> declarations, const UniformityScope& scope);

    /// The nodes, edges and carried variables that the graphs built for reports may take for each
    /// byte of the module's text, and at least.
    static constexpr size_t kReportUnitsPerByte = 4;
    static constexpr size_t kReportUnitsAtLeast = size_t{1} << 20;

  private:
    /// A control-flow node and a value node.
    struct FlowAndValue {
        UniformityNode* flow = nullptr;
        UniformityNode* value = nullptr;
    };

    /// The result of a store target: the flow after it, the target's new value and the
    /// variable whose current value the store replaces (null for a module-scope variable).
    struct LValue {
        UniformityNode* flow = nullptr;
        UniformityNode* value = nullptr;
        const sem::Variable* root = nullptr;
    };

    struct MutableInfo;

    /// What a loop or switch carries of a variable: its value at the start of a loop's body, and
    /// the node that merges its values wherever the construct is left, made by the first exit
    /// that carries it.
    struct CarriedVariable {
        MutableInfo* variable = nullptr;
        /// The same variable's entry in the nearest open construct around this one that carries
        /// it too, or null.
        CarriedVariable* outer = nullptr;
        UniformityNode* in = nullptr;
        UniformityNode* exit = nullptr;
    };

    /// What leaves a construct: breaks leave every kind, continues the loops, `break if` the
    /// `loop` statements.
    enum class ConstructKind : uint8_t {
        kSwitch,
        kForOrWhile,
        kLoopStatement,
    };

    /// Variables, each once, in the order first found.
    using VariableVector = Vector<const sem::Variable*, 0>;

    /// Where the exits of one kind, of a construct or of the function, have got to in the change
    /// log. An exit adds, for each variable it carries, an edge to the variable's current value:
    /// the first exit takes every variable, a later one only those whose values changed since the
    /// exit before, as the others' edges are there already. So an exit costs what changed since
    /// the last one, not the number of variables it carries.
    struct ExitSites {
        size_t log_position = 0;
        bool reached = false;
    };

    /// A loop or switch being processed. It carries only the variables in scope at its start that
    /// it may change: the others keep, all through it and after it, the value they had at its
    /// start, and nodes for them would only pass that value on. A state lives from its
    /// construct's start to its end: what follows reads none of it, and the checks that follow a
    /// function's body, the analysis's peak, find none left.
    struct LoopSwitchState {
        const sem::Statement* construct = nullptr;
        ConstructKind kind = ConstructKind::kSwitch;
        /// Whether an exit of either kind has been reached, so that later ones read the log.
        bool reads_log = false;
        /// The variable of a `for` loop's initializer, which the loop carries to the start of its
        /// body and to the exit of its condition, but not to its breaks.
        const sem::Variable* declared_inside = nullptr;
        /// The in-scope mutables at the construct's start: those before this position in the set
        /// are declared outside it.
        size_t mutables_at_entry = 0;
        /// The variables it carries. Made whole at the start, so that the entries stay in place.
        Vector<CarriedVariable, 4> variables;
        /// The condition's exit and the breaks, which reach the exit values.
        ExitSites breaks;
        /// The continues, which reach the values at the start of the body.
        ExitSites continues;

        /// Whether `entry` is one of this construct's.
        bool Holds(const CarriedVariable* entry) const {
            return entry >= variables.begin() && entry < variables.end();
        }
    };

    /// An in-scope mutable, its place in the order of addition and the innermost open construct
    /// that carries it. A construct carries a variable declared before it that it may change, so
    /// the constructs inside it that carry the variable are those that change it too: the
    /// constructs that carry a variable are consecutive, and their entries a chain.
    struct MutableInfo {
        const sem::Variable* variable = nullptr;
        uint32_t position = 0;
        CarriedVariable* innermost = nullptr;
    };

    /// The variables whose values can change and that are in scope: function-scope `var`s and
    /// pointer parameters. They leave scope in the reverse order of entering it, so the set is
    /// kept in insertion order, which keeps the graph the same from run to run.
    class MutableSet {
      public:
        void Add(const sem::Variable* variable);
        void Remove(const sem::Variable* variable);
        /// Removes the variables added after the set had `length` of them.
        void Truncate(size_t length);
        size_t Length() const { return order_.Length(); }
        bool Contains(const sem::Variable* variable) const { return members_.Contains(variable); }
        /// What the set keeps of `variable`, which stays in place while it is in the set; null
        /// when it is not.
        MutableInfo* Find(const sem::Variable* variable) const {
            return members_.Get(variable).value_or(nullptr);
        }
        /// The members in the order of addition.
        const std::unique_ptr<MutableInfo>* begin() const { return order_.begin(); }
        const std::unique_ptr<MutableInfo>* end() const { return order_.end(); }

      private:
        Vector<std::unique_ptr<MutableInfo>, 8> order_;
        Hashmap<const sem::Variable*, MutableInfo*, 8> members_;
        /// Records of variables that left scope, for those that enter it next.
        Vector<std::unique_ptr<MutableInfo>, 8> unused_;
    };

    using VariableNodes = Hashmap<const sem::Variable*, UniformityNode*, 4>;

    /// The bookkeeping of the function whose graph is being built.
    struct FunctionState {
        /// The node of each variable's current value, one scope per block.
        ScopeStack<const sem::Variable*, UniformityNode*> var_nodes;
        MutableSet in_scope_mutables;
        /// Pointer `let`s that point at part of a variable.
        Hashset<const sem::Variable*, 4> partial_pointers;
        /// What each loop and switch may change (see FindChanges): the place of its list.
        Hashmap<const sem::Statement*, uint32_t, 8> changes;
        Vector<VariableVector, 0> change_lists;
        /// Set when a change could not be placed in its construct: every construct then carries
        /// every variable in scope.
        bool carry_everything = false;
        /// The in-scope mutables, each time its current value changed while an exit would read
        /// it, in order.
        Vector<const sem::Variable*, 16> change_log;
        /// The loops and switches around the statement being processed, the innermost last.
        Vector<std::unique_ptr<LoopSwitchState>, 8> open_constructs;
        /// How many of those read the log.
        uint32_t constructs_reading_log = 0;
        /// The returns, which reach the pointed-to contents of the pointer parameters.
        ExitSites returns;

        FunctionState() = default;
        FunctionState(const FunctionState&) = delete;
        FunctionState& operator=(const FunctionState&) = delete;
    };

    // Driver (uniformity_analyzer.cc).
    bool AnalyzeFunction(const ast::Function* function);
    /// A new record of `function` with its graph, carrying every variable through every loop and
    /// switch with `carry_everything`; null when the function has no semantic information.
    std::unique_ptr<FunctionUniformity> BuildGraph(const ast::Function* function,
                                                   bool carry_everything,
                                                   UniformityRoom room);
    /// Whether the check of `severity` passed; false when it reached the sink (see violation_)
    /// or raised an internal compiler error.
    bool CheckSeverity(wgsl::DiagnosticSeverity severity);
    /// Reports the violation of `severity` that `function`'s check found: from the graphs that
    /// carry every variable while the budget lasts, else from the default ones.
    void Report(const ast::Function* function, wgsl::DiagnosticSeverity severity);
    /// The graph of `function` built for the report being made, built when first asked; null
    /// after an internal compiler error or past the budget.
    FunctionUniformity* ReportGraphOf(const ast::Function* function);
    /// Counts `count` nodes, edges or carried variables of a graph built for a report, which past
    /// the budget stop the report.
    void CountReportUnits(size_t count);
    void ComputeReturnAndPointerTags();
    /// Depth first from `start`, marking each node met through an edge as visited; with
    /// `collect`, marks the nodes reached.
    static void TraverseFrom(UniformityNode* start, bool collect);
    /// Clears the marks of `function`'s graph, then traverses it from `start` as TraverseFrom
    /// does, keeping for each node met the node it was first met from (see MetFrom).
    void TraverseForReport(FunctionUniformity* function, UniformityNode* start);
    /// The node that the last TraverseForReport first met `node` from; null for one not met.
    UniformityNode* MetFrom(const UniformityNode* node) const;

    // Statements (uniformity_statements.cc).
    UniformityNode* ProcessStatement(UniformityNode* cf, const ast::Statement* statement);
    UniformityNode* ProcessBlock(UniformityNode* cf, const ast::BlockStatement* block);
    /// The point where control flow diverges at `statement` on the value of `condition`,
    /// evaluated from `cf`.
    UniformityNode* ControlPoint(UniformityNode* cf,
                                 const ast::Expression* condition,
                                 const ast::Node* statement);
    UniformityNode* ProcessFor(UniformityNode* cf, const ast::ForLoopStatement* loop);
    UniformityNode* ProcessWhile(UniformityNode* cf, const ast::WhileStatement* loop);
    UniformityNode* ProcessLoop(UniformityNode* cf, const ast::LoopStatement* loop);
    UniformityNode* ProcessIf(UniformityNode* cf, const ast::IfStatement* if_statement);
    UniformityNode* ProcessSwitch(UniformityNode* cf, const ast::SwitchStatement* switch_statement);
    UniformityNode* ProcessBranchInScope(UniformityNode* cf,
                                         const ast::Statement* branch,
                                         VariableNodes& assigned);
    /// Opens `construct`, a loop or switch whose start is being processed, with the variables in
    /// scope that it may change.
    LoopSwitchState& OpenConstruct(const sem::Statement* construct,
                                   ConstructKind kind,
                                   const sem::Variable* declared_inside = nullptr);
    /// Closes the innermost open construct, then calls `exit(variable, node)` with each variable
    /// that it carried and the variable's exit value (null when no exit carried it).
    template <typename EXIT>
    void CloseConstruct(EXIT&& exit);
    /// What `state`, an open construct, carries of `variable`, or null.
    CarriedVariable* CarriedBy(const LoopSwitchState& state, const sem::Variable* variable) const;
    /// The innermost open loop, or, with `loop_statement`, the innermost `loop` statement; null
    /// when there is none.
    LoopSwitchState* InnermostLoop(bool loop_statement);
    /// Carries the current values of the variables that `state` carries to their exit values,
    /// that of the variable declared inside it too with `with_declared_inside`.
    void CarryToExits(LoopSwitchState& state, bool with_declared_inside);
    /// Carries the current values of the pointer parameters to their contents on return.
    void CarryToReturn();
    /// One exit of `sites`: `all()` at the first, else `changed(variable)` for each variable
    /// logged as changed since the exit before.
    template <typename ALL, typename CHANGED>
    void Exit(ExitSites& sites, ALL&& all, CHANGED&& changed);
    /// The same for `sites`, exits of `state`, which from then on reads the log.
    template <typename ALL, typename CHANGED>
    void ExitConstruct(LoopSwitchState& state, ExitSites& sites, ALL&& all, CHANGED&& changed);
    void LoopEntry(LoopSwitchState& state, bool name_declarations);
    /// Steps common to the end of every loop, whose state is the innermost open one; returns the
    /// node after the loop.
    UniformityNode* LoopClose(const sem::Statement* loop,
                              UniformityNode* cf,
                              UniformityNode* loop_start);
    /// Whether a change of `variable`, an in-scope mutable, goes to the log: whether an exit that
    /// has been reached, of an open construct or a return, may read it.
    bool LogsChangeOf(const sem::Variable* variable) const;
    /// Makes `value` the current value of `variable`, logging the change of an in-scope mutable.
    void SetCurrentValue(const sem::Variable* variable, UniformityNode* value);
    /// SetCurrentValue for a variable that the innermost open construct, or the one that just
    /// closed, carries.
    void SetCarriedValue(const sem::Variable* variable, UniformityNode* value);
    /// Closes the innermost scope of `var_nodes`, logging the in-scope mutables whose values that
    /// puts back.
    void PopScope();
    /// `state`, an open construct, is left by no exit from here on: it reads the log no more.
    void StopReadingLog(LoopSwitchState& state);

    // What loops and switches may change (uniformity_changes.cc).
    /// Finds, before `body`'s graph is built, the variables that each loop and switch in it may
    /// change: those it stores to, through pointers too, those whose pointers its calls of user
    /// functions pass, and those that the constructs inside it may change.
    void FindChanges(const sem::Function* function, const ast::BlockStatement* body);

    // Expressions and store targets (uniformity_expressions.cc).
    FlowAndValue ProcessExpression(UniformityNode* cf,
                                   const ast::Expression* expr,
                                   bool load_rule = false);
    FlowAndValue ProcessIdentifier(UniformityNode* cf,
                                   const ast::IdentifierExpression* ident,
                                   bool load_rule);
    LValue ProcessLValue(UniformityNode* cf,
                         const ast::Expression* expr,
                         bool partial_reference = false);
    bool IsDerefOfPartialPointer(const ast::UnaryOpExpression* unary);
    /// `expr` without the address-of and indirection operators in front of it.
    static const ast::Expression* UnwrapAddressOfAndIndirection(const ast::Expression* expr);
    /// Whether an entry-point input with these attributes is uniform.
    bool IsUniformBuiltinInput(VectorRef<const ast::Attribute*> attributes);

    // Calls (uniformity_calls.cc).
    FlowAndValue ProcessCall(UniformityNode* cf, const ast::CallExpression* call);

    // Reports (uniformity_report.cc).
    void ReportViolation(FunctionUniformity* function,
                         UniformityNode* source_node,
                         wgsl::DiagnosticSeverity severity);
    const ast::CallExpression* FindRequiringBuiltinCall(const ast::CallExpression* call,
                                                        wgsl::DiagnosticSeverity severity);
    /// Explains `node`, a node of `function`'s graph, as the source of a non-uniform value.
    void DescribeNonUniformSource(const FunctionUniformity* function, UniformityNode* node);
    /// The call of `function` that `node`, an argument node, stands for an argument of, and the
    /// argument's position; no call when none of the function's calls has that argument.
    struct CallArgument {
        const ast::CallExpression* call = nullptr;
        size_t index = 0;
    };
    CallArgument CallOfArgument(const FunctionUniformity* function,
                                const UniformityNode* node) const;

    // Helpers (uniformity_analyzer.cc).
    UniformityNode* NewNode(const ast::Node* ast_node = nullptr,
                            UniformityNodeKind kind = UniformityNodeKind::kPlain);
    /// A new node of `variable`'s value that stands for no syntax node of its own: it names the
    /// variable's declaration (see UniformityGraphOptions::name_variables).
    UniformityNode* NewValueNode(const sem::Variable* variable);
    /// `from` depends on `to`. A missing node on either side is an internal compiler error.
    void DependOn(UniformityNode* from, UniformityNode* to);
    /// The current function's requirement root of `severity`, or null after an internal
    /// compiler error.
    UniformityNode* RootOf(FunctionUniformity* function, wgsl::DiagnosticSeverity severity);
    /// The record of a user function, or null after an internal compiler error.
    FunctionUniformity* RecordOf(const ast::Function* function);
    /// The semantic node of `node`, as Info::Get gives it; a missing one is an internal
    /// compiler error.
    template <typename SEM = sem::info_detail::Inferred, typename AST>
    const sem::info_detail::GetResult<SEM, AST>* SemOf(const AST* node) {
        auto* found = sem_.Get<SEM>(node);
        if (found == nullptr) {
            MissingSemantics(node);
        }
        return found;
    }
    void MissingSemantics(const ast::Node* node);
    /// The node `var_nodes` gives for `variable`, or null.
    UniformityNode* CurrentValue(const sem::Variable* variable) const;
    /// Raises an internal compiler error and adds it to the diagnostics, which makes the
    /// analysis fail. Only the first is reported: the later ones follow from it.
    void InternalError(std::string_view message, const Source& source = {});
    void AddNote(std::string_view message, const Source& source);
    void AddDiagnostic(wgsl::DiagnosticSeverity severity,
                       std::string_view message,
                       const Source& source);

    const sem::Info& sem_;
    diag::List& diagnostics_;
    /// Where the diagnostics go: diagnostics_, or those of a report until it is complete.
    diag::List* out_ = &diagnostics_;
    /// The internal compiler errors of a report until it is complete.
    Vector<std::string, 0> pending_internal_errors_;
    const UniformityRoom room_;
    const UniformityGraphOptions options_;
    /// Whether the graph being built carries every variable through every loop and switch.
    bool carrying_everything_ = false;
    /// The graphs built for the report being made, by function.
    Vector<std::unique_ptr<FunctionUniformity>, 0> report_records_;
    Hashmap<const ast::Function*, FunctionUniformity*, 4> report_graphs_;
    /// Whether the report being made builds graphs that carry every variable, and counts them.
    bool report_carries_everything_ = false;
    /// Set when the graphs of the report being made passed the budget.
    bool report_over_budget_ = false;
    /// Set once a report passed it: the reports after it are made from the default graphs.
    bool budget_spent_ = false;
    UniformityReportCost report_cost_;
    /// The severity of the violation that the last check found, if any.
    wgsl::DiagnosticSeverity violation_ = wgsl::DiagnosticSeverity::kUndefined;
    // A program has a few functions and loops: their records come from the heap one by one, not
    // from arenas whose first blocks alone would be larger than all of them.
    Vector<std::unique_ptr<FunctionUniformity>, 0> records_;
    /// What TraverseForReport found; only the reports traverse this way.
    Hashmap<const UniformityNode*, UniformityNode*, 0> report_paths_;
    Hashmap<const ast::Function*, FunctionUniformity*, 8> functions_;
    FunctionUniformity* current_function_ = nullptr;
    FunctionState* state_ = nullptr;
    /// What asks for the nodes of the function being analysed ahead of the walk; outside
    /// functions, one that asks for nothing.
    FunctionNodePrefetcher no_prefetcher_{nullptr};
    FunctionNodePrefetcher* prefetcher_ = &no_prefetcher_;
    /// Set by the first internal compiler error.
    bool failed_ = false;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_ANALYZER_H_
