// The uniformity analysis driver: functions in dependency order, severity checks and tags.

#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"
#include "kest/lang/wgsl/resolver/uniformity.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

// Runs the uniformity analysis function by function, callees first, and condenses each function's
// graph into the tags that its callers read. The module is first narrowed to the functions that
// can matter; AnalyzeModule then takes these through AnalyzeFunction, which builds a graph,
// traverses it from the requirement roots, strongest severity first, records the tags and releases
// the graph. A violation is explained by Report from graphs built afresh, first into a pending
// list and within a budget. The steps share the marks on the graph's nodes, so the order of the
// traversals and the places where marks are cleared decide what each tag means. The members
// failed_, violation_ and current_function_ carry the outcome from step to step.
bool AnalyzeUniformityWith(const sem::Info& sem,
                           diag::List& diagnostics,
                           const DependencyGraph& graph,
                           UniformityRoom room,
                           const UniformityGraphOptions& options) {
    const UniformityScope scope = UniformityScope::Of(sem, graph.sorted_globals);
    if (scope.IsEmpty()) {
        // The early return skips AnalyzeModule, which otherwise clears this string, so it is
        // cleared here as well: lines left from an earlier run would read as tags of this module.
        if (options.tags != nullptr) {
            options.tags->clear();
        }
        return true;
    }
    UniformityAnalyzer analyzer(sem, diagnostics, room, options);
    return analyzer.AnalyzeModule(graph.sorted_globals, scope);
}

bool AnalyzeUniformity(ProgramBuilder& builder, const DependencyGraph& graph) {
    // The semantic arena and the arena of the types and constants are complete: the ends of
    // their blocks hold the graphs first.
    return AnalyzeUniformityWith(builder.Sem(), builder.Diagnostics(), graph,
                                 UniformityRoom{&builder.SemNodes(), &builder.Types().Arena()},
                                 UniformityGraphOptions{});
}

bool AnalyzeUniformity(const sem::Info& sem,
                       diag::List& diagnostics,
                       const DependencyGraph& graph) {
    return AnalyzeUniformityWith(sem, diagnostics, graph, UniformityRoom{},
                                 UniformityGraphOptions{});
}

namespace {

std::string SeverityName(wgsl::DiagnosticSeverity severity) {
    return std::string(wgsl::ToString(severity));
}

const char* RequirementName(ParamRequirement requirement) {
    switch (requirement) {
        case ParamRequirement::kParamValueMustBeUniform:
            return "value";
        case ParamRequirement::kParamContentsMustBeUniform:
            return "contents";
        case ParamRequirement::kParamUnrestricted:
            break;
    }
    return "none";
}

/// The parameters of `sources` by position, as "[0,2]".
std::string Positions(VectorRef<const sem::Parameter*> sources) {
    std::string text = "[";
    for (const sem::Parameter* source : sources) {
        // The opening bracket alone has size 1, so a comma goes before every position but the
        // first, and an empty list gives "[]".
        text += (text.size() > 1 ? "," : "") + std::to_string(source->Index());
    }
    return text + "]";
}

}  // namespace

std::string UniformityTagsLine(const FunctionUniformity& function) {
    std::string line = function.Name() + ": call site ";
    line += function.call_site == CallSiteRequirement::kCallSiteMustBeUniform ? "uniform" : "any";
    line += "/" + SeverityName(function.call_site_severity) + ", return ";
    line += function.return_uniformity == ReturnUniformity::kReturnMayBeNonUniform ? "non-uniform"
                                                                                   : "as arguments";
    for (const ParamUniformity& param : function.params) {
        line += "; param " + std::to_string(param.sem != nullptr ? param.sem->Index() : 0) + " " +
                RequirementName(param.direct) + "/" + SeverityName(param.direct_severity) +
                ", via return " + RequirementName(param.via_return) + "/" +
                SeverityName(param.via_return_severity);
        if (const PointerParamUniformity* pointer = param.pointer.get()) {
            line += std::string(", contents ") +
                    (pointer->contents_may_become_non_uniform ? "non-uniform" : "as sources") +
                    " from values " + Positions(pointer->output_value_sources) + " and contents " +
                    Positions(pointer->output_contents_sources);
        }
    }
    return line + "\n";
}

namespace {

/// About the number of graph nodes that the analysis of `function` makes, on the low side: what
/// it misses costs a small run of nodes, what it overshoots stays unused. The graph has a node
/// for most syntax nodes of the function, and 41 to 69 bytes of syntax nodes make one (55 in the
/// middle over the bench shaders; the estimate takes 80, so that a graph that the rooms lent
/// cannot hold opens its first runs as it grows instead of all at once). The parser
/// makes a function's syntax nodes one after the other, from its name to the function itself, so
/// their bytes are the distance between the two, unless they lie in different blocks of the
/// arena. The distance is checked against the function's lines, which make 4 to 10.5 graph nodes
/// each: the smaller estimate is taken, and the lines' alone when the distance is beyond what
/// they can hold.
size_t GraphNodesFor(const ast::Function* function) {
    constexpr uintptr_t kMaxSyntaxBytesPerLine = 2048;
    constexpr size_t kSyntaxBytesPerNode = 80;
    constexpr size_t kNodesPerTenLines = 86;
    const auto first_line = static_cast<size_t>(function->source.range.begin.line);
    const auto last_line = static_cast<size_t>(
        (function->body != nullptr ? function->body->source : function->source).range.end.line);
    // The lines are unsigned, so a range that ends before it begins is counted as one line instead
    // of wrapping to a huge number.
    const size_t lines = last_line >= first_line ? last_line - first_line + 1 : 1;
    const size_t by_lines = lines * kNodesPerTenLines / 10;
    const auto first = reinterpret_cast<uintptr_t>(function->name);
    const auto last = reinterpret_cast<uintptr_t>(function);
    // The order of the two addresses is tested before they are subtracted, as the unsigned
    // distance would wrap if the name lay after the function.
    if (function->name == nullptr || last <= first ||
        last - first > lines * kMaxSyntaxBytesPerLine) {
        return by_lines;
    }
    return std::min(static_cast<size_t>(last - first) / kSyntaxBytesPerNode, by_lines);
}

/// The bytes of the texts of the files that `declarations` come from, each file once.
size_t ModuleTextBytes(VectorRef<const ast::Node*> declarations) {
    // A linear search is enough to tell the files apart, as the list grows by distinct files and
    // not by declarations. Declarations without a file add nothing, so the sum can be 0; the
    // budget computed from it has a fixed part for that case.
    Vector<const Source::File*, 2> files;
    size_t bytes = 0;
    for (const ast::Node* declaration : declarations) {
        const Source::File* file = declaration->source.file;
        if (file == nullptr || std::find(files.begin(), files.end(), file) != files.end()) {
            continue;
        }
        files.Push(file);
        bytes += file->content.data.size();
    }
    return bytes;
}

/// Whether `function`'s own body calls a builtin that may require uniformity.
bool CallsRequiringBuiltin(const sem::Function* function) {
    // Only direct calls are looked at here. Requirements that arrive through callees are found by
    // UniformityScope::Of, which spreads this answer along the calls.
    for (const sem::BuiltinFn* builtin : function->DirectlyCalledBuiltins()) {
        if (MayRequireUniformity(builtin)) {
            return true;
        }
    }
    return false;
}

}  // namespace

UniformityScope UniformityScope::Of(const sem::Info& sem,
                                    VectorRef<const ast::Node*> declarations) {
    UniformityScope scope;
    Vector<const sem::Function*, 64> functions;
    bool any_requirement = false;
    for (const ast::Node* declaration : declarations) {
        if (auto* function = As<ast::Function>(declaration)) {
            const sem::Function* sem_function = sem.Get(function);
            // The scope still has whole_module_ set at this point, so returning it puts every
            // function in scope. The analysis then reaches the function without semantic
            // information and raises the internal error, which an empty scope would hide.
            if (sem_function == nullptr) {
                return scope;
            }
            functions.Push(sem_function);
            any_requirement = any_requirement || CallsRequiringBuiltin(sem_function);
        }
    }
    // From here on the set of functions decides. If no requirement exists, the set is returned
    // empty, IsEmpty() holds and no graph is built.
    scope.whole_module_ = false;
    if (!any_requirement) {
        return scope;
    }

    // Callees come before their callers: the functions that reach a requiring builtin...
    Hashset<const sem::Function*, 16> reaching;
    // One forward pass is enough because a callee has been decided before its callers ask about
    // it. In another order, a caller met before its callee would be left out, and its violations
    // would go unreported.
    for (const sem::Function* function : functions) {
        if (CallsRequiringBuiltin(function)) {
            reaching.Add(function);
            continue;
        }
        for (const sem::Call* call : function->DirectCalls()) {
            auto* callee = As<sem::Function>(call->Target());
            if (callee != nullptr && reaching.Contains(callee)) {
                reaching.Add(function);
                break;
            }
        }
    }
    // When every function reaches a requiring builtin, the flag replaces the set and the second
    // pass has nothing to add.
    if (reaching.Count() == functions.Length()) {
        scope.whole_module_ = true;
        return scope;
    }
    // ... and, callers first, everything that those call.
    for (size_t i = functions.Length(); i > 0; i--) {
        const sem::Function* function = functions[i - 1];
        if (!reaching.Contains(function) && !scope.functions_.Contains(function->Declaration())) {
            continue;
        }
        scope.functions_.Add(function->Declaration());
        for (const sem::Call* call : function->DirectCalls()) {
            if (auto* callee = As<sem::Function>(call->Target())) {
                scope.functions_.Add(callee->Declaration());
            }
        }
    }
    return scope;
}

UniformityAnalyzer::UniformityAnalyzer(const sem::Info& sem,
                                       diag::List& diagnostics,
                                       UniformityRoom room,
                                       UniformityGraphOptions options)
    : sem_(sem), diagnostics_(diagnostics), room_(room), options_(options) {}

UniformityAnalyzer::~UniformityAnalyzer() = default;

bool UniformityAnalyzer::AnalyzeModule(VectorRef<const ast::Node*> declarations,
                                       const UniformityScope& scope) {
    if (options_.tags != nullptr) {
        options_.tags->clear();
    }
    // A module of 10000 bytes gets 4 * 10000 + 1048576 = 1088576 units, for all its reports
    // together. A budget given in the options replaces the whole sum, the fixed part included.
    report_cost_.budget =
        options_.report_budget != 0
            ? options_.report_budget
            : kReportUnitsPerByte * ModuleTextBytes(declarations) + kReportUnitsAtLeast;
    // Every function comes after the functions it calls, so the record of each callee is
    // complete when a call of it is met.
    for (const ast::Node* declaration : declarations) {
        if (auto* function = As<ast::Function>(declaration);
            function != nullptr && scope.Contains(function)) {
            // The functions after a failure are not analysed, as they may call this one, whose
            // tags are incomplete. The loop is left by a break and not by a return, so that the
            // cost is still handed out below.
            if (!AnalyzeFunction(function)) {
                break;
            }
        }
    }
    if (options_.report_cost != nullptr) {
        *options_.report_cost = report_cost_;
    }
    // violation_ is reset for each function, so it holds the result of the last one analysed. That
    // is enough, because a violation of severity error ends the loop. Warnings and infos leave the
    // result true.
    return !failed_ && violation_ != wgsl::DiagnosticSeverity::kError;
}

bool UniformityAnalyzer::AnalyzeFunction(const ast::Function* function) {
    std::unique_ptr<FunctionUniformity> built =
        BuildGraph(function, options_.carry_everything, room_);
    // BuildGraph gives null only when the semantic information is missing, and SemOf has set
    // failed_ by then.
    if (built == nullptr) {
        return false;
    }
    // The record is registered before any check, because ReportGraphOf asks RecordOf for this
    // function before it builds a graph for the report.
    records_.Push(std::move(built));
    FunctionUniformity* record = records_.Back().get();
    functions_.Add(function, record);
    current_function_ = record;
    if (failed_) {
        return false;
    }

    // The three checks share their marks, so a weaker severity adds only what the stronger ones
    // did not reach, and every tag keeps the strongest severity that reaches it.
    violation_ = wgsl::DiagnosticSeverity::kUndefined;
    // A false result has two meanings: a violation, or an internal error. Only the first is
    // reported, so failed_ tells them apart.
    if (!CheckSeverity(wgsl::DiagnosticSeverity::kError)) {
        if (!failed_) {
            // The report builds its own graphs, so this one is released first and the two need not
            // be held at the same time.
            record->ReleaseGraph();
            Report(function, wgsl::DiagnosticSeverity::kError);
        }
        return false;
    }
    // A violation returns from CheckSeverity before any tag is written. After a warning, the call
    // site and direct parameter tags therefore hold only what the error check found, and the info
    // check does not run. The function's remaining tags are still computed below, as callers need
    // them.
    if (CheckSeverity(wgsl::DiagnosticSeverity::kWarning)) {
        CheckSeverity(wgsl::DiagnosticSeverity::kInfo);
    }
    ComputeReturnAndPointerTags();
    if (options_.tags != nullptr && !failed_) {
        *options_.tags += UniformityTagsLine(*record);
    }
    // The tags are all that the callers read.
    record->ReleaseGraph();
    if (!failed_ && violation_ != wgsl::DiagnosticSeverity::kUndefined) {
        Report(function, violation_);
    }
    return !failed_;
}

std::unique_ptr<FunctionUniformity> UniformityAnalyzer::BuildGraph(const ast::Function* function,
                                                                   bool carry_everything,
                                                                   UniformityRoom room) {
    const sem::Function* sem_function = SemOf(function);
    // This return comes before prefetcher_ and state_ are pointed at locals, so there is nothing
    // to put back.
    if (sem_function == nullptr) {
        return nullptr;
    }
    FunctionNodePrefetcher prefetcher(function);
    prefetcher_ = &prefetcher;
    auto record = std::make_unique<FunctionUniformity>(function, GraphNodesFor(function), room);
    current_function_ = record.get();
    carrying_everything_ = carry_everything;

    FunctionState state;
    state_ = &state;
    record->params.Reserve(sem_function->Parameters().Length());
    for (const sem::Parameter* param : sem_function->Parameters()) {
        const bool is_pointer = param->Type()->Is<core::type::Pointer>();
        ParamUniformity& uniformity = record->AddParameter(param, is_pointer);
        // A pointer parameter is tracked by the contents it points to, which the body can change,
        // so it also joins the mutables that loops and switches may carry. Any other parameter
        // keeps one value node throughout.
        if (is_pointer) {
            state.var_nodes.Set(param, uniformity.InputContents());
            state.in_scope_mutables.Add(param);
        } else {
            state.var_nodes.Set(param, uniformity.value);
        }
    }

    if (function->body != nullptr) {
        state.carry_everything = carry_everything;
        // The change lists have to be ready before the walk, as a loop or switch chooses the
        // variables it carries when it is opened. A graph that carries everything has no use for
        // them.
        if (!state.carry_everything) {
            FindChanges(sem_function, function->body);
        }
        ProcessStatement(record->entry_flow, function->body);
    }
    // Both members point at locals of this call, so they are put back before it returns; otherwise
    // they would dangle. A null state_ also makes CurrentValue answer null outside a build.
    state_ = nullptr;
    prefetcher_ = &no_prefetcher_;
    return record;
}

void UniformityAnalyzer::Report(const ast::Function* function, wgsl::DiagnosticSeverity severity) {
    // The lambda may run twice, once for each kind of graph, so it ends by dropping all the graphs
    // it made: the second run must not find those of the first. Clearing current_function_ belongs
    // to this, as BuildGraph left it pointing at a record that is now freed.
    auto report = [&] {
        if (FunctionUniformity* graph = ReportGraphOf(function)) {
            ReportViolation(graph, graph->maybe_non_uniform, severity);
        }
        report_graphs_.Clear();
        report_records_.Clear();
        current_function_ = nullptr;
    };
    // With carry_everything set in the options, the buffer is still used but nothing is counted,
    // so the report cannot pass a budget and is kept.
    if (options_.carry_everything || !budget_spent_) {
        // The report is kept only once complete: past the budget, none of it is.
        diag::List pending;
        out_ = &pending;
        report_carries_everything_ = !options_.carry_everything;
        report();
        out_ = &diagnostics_;
        report_carries_everything_ = false;
        if (!report_over_budget_) {
            diagnostics_.Add(pending);
            // The internal errors wait in this list because a dropped report must leave no trace.
            // They are raised only after the report's diagnostics have been added.
            for (const std::string& message : pending_internal_errors_) {
                KEST_ICE << message;
            }
            pending_internal_errors_.Clear();
            return;
        }
        // Both callers check that failed_ is false before they report, so whatever set it since
        // belongs to the dropped report: the budget, or an internal error that goes with it. Left
        // set, it would silence internal errors in the second attempt and make the function count
        // as failed.
        pending_internal_errors_.Clear();
        report_over_budget_ = false;
        failed_ = false;
        budget_spent_ = true;
        report_cost_.fell_back = true;
    }
    // Here out_ is diagnostics_ again and nothing is counted, so this attempt writes straight to
    // the result and is not cut short by the budget.
    report();
}

FunctionUniformity* UniformityAnalyzer::ReportGraphOf(const ast::Function* function) {
    // A report can come to the same callee more than once, so its graph is built once and shared
    // until the report ends. Nodes of one graph are also compared by address, which two builds
    // would not give alike.
    if (auto found = report_graphs_.Get(function)) {
        return *found;
    }
    if (RecordOf(function) == nullptr || report_over_budget_) {
        return nullptr;
    }
    // The graphs live until the report is complete, the caller's through the callee's: from
    // the heap, as they are not released in the order they were made.
    std::unique_ptr<FunctionUniformity> built =
        BuildGraph(function, options_.carry_everything || report_carries_everything_, {});
    // A graph that passed the budget while it was being built is incomplete, so it is dropped and
    // not entered in the map.
    if (built == nullptr || report_over_budget_) {
        return nullptr;
    }
    if (report_cost_.first_report_node == 0) {
        report_cost_.first_report_node = reinterpret_cast<uintptr_t>(built->entry_flow);
    }
    report_records_.Push(std::move(built));
    report_graphs_.Add(function, report_records_.Back().get());
    return report_records_.Back().get();
}

void UniformityAnalyzer::CountReportUnits(size_t count) {
    // What is spent is capped at the budget, so this subtraction cannot wrap. With a budget of 100
    // and 98 spent, a count of 2 just fits; a count of 5 takes spent to 100 and stops the report.
    const size_t room = report_cost_.budget - report_cost_.spent;
    report_cost_.spent += std::min(count, room);
    if (count <= room) {
        return;
    }
    // The graph being built stops here: what follows a failure is not analysed, and no internal
    // error is raised from now on.
    report_over_budget_ = true;
    failed_ = true;
}

bool UniformityAnalyzer::CheckSeverity(wgsl::DiagnosticSeverity severity) {
    FunctionUniformity* record = current_function_;
    UniformityNode* root = RootOf(record, severity);
    if (root == nullptr) {
        return false;
    }
    // The marks of a stronger check are still set, so nodes visited then are not walked again.
    // Both tests below see the union of the checks so far.
    TraverseFrom(root, /* collect */ true);
    if (record->maybe_non_uniform->Reached()) {
        violation_ = severity;
        return false;
    }
    // An entry reached by the error check still reads as reached in the warning check. The second
    // condition keeps the warning from overwriting the stronger severity.
    if (record->entry_flow->Reached() &&
        record->call_site == CallSiteRequirement::kCallSiteUnrestricted) {
        record->call_site = CallSiteRequirement::kCallSiteMustBeUniform;
        record->call_site_severity = severity;
    }
    for (size_t i = 0; i < record->params.Length(); i++) {
        ParamUniformity& param = record->params[i];
        // The severity is written even if no requirement is found, so a parameter that all three
        // checks leave unrestricted ends with kInfo beside kParamUnrestricted. The severity means
        // something only together with a requirement.
        if (param.direct == ParamRequirement::kParamUnrestricted) {
            param.direct = record->ParamRequirementFrom(i);
            param.direct_severity = severity;
        }
    }
    return true;
}

void UniformityAnalyzer::ComputeReturnAndPointerTags() {
    FunctionUniformity* record = current_function_;
    if (record->return_value != nullptr) {
        // The severity checks left their marks on the graph. Without this reset, what a
        // requirement reached would be taken for something the return value depends on, and nodes
        // already visited would not be followed from here.
        record->ResetReached();
        TraverseFrom(record->return_value, /* collect */ true);
        if (record->maybe_non_uniform->Reached()) {
            record->return_uniformity = ReturnUniformity::kReturnMayBeNonUniform;
        }
        for (size_t i = 0; i < record->params.Length(); i++) {
            record->params[i].via_return = record->ParamRequirementFrom(i);
            record->params[i].via_return_severity = wgsl::DiagnosticSeverity::kUndefined;
        }
    }
    for (ParamUniformity& param : record->params) {
        if (param.OutputContents() == nullptr) {
            continue;
        }
        PointerParamUniformity& pointer = *param.pointer;
        // Each pointer parameter needs a clean graph too, or its sources would include those of
        // the return value and of the parameters before it.
        record->ResetReached();
        TraverseFrom(pointer.output_contents, /* collect */ true);
        if (record->maybe_non_uniform->Reached()) {
            pointer.contents_may_become_non_uniform = true;
        }
        const size_t count = record->params.Length();
        for (size_t i = 0; i < count; i++) {
            switch (record->ParamRequirementFrom(i)) {
                case ParamRequirement::kParamContentsMustBeUniform:
                    pointer.output_contents_sources.Push(record->params[i].sem);
                    break;
                case ParamRequirement::kParamValueMustBeUniform:
                    pointer.output_value_sources.Push(record->params[i].sem);
                    break;
                case ParamRequirement::kParamUnrestricted:
                    break;
            }
        }
        pointer.output_picks.Reserve(pointer.output_value_sources.Length() +
                                     pointer.output_contents_sources.Length());
        // The picks put values and contents in one range of numbers: the value of parameter i is
        // i, its contents are count + i. With three parameters, the value of parameter 0 and the
        // contents of parameter 2 give 0 and 3 + 2 = 5.
        for (const sem::Parameter* source : pointer.output_value_sources) {
            pointer.output_picks.Push(source->Index());
        }
        for (const sem::Parameter* source : pointer.output_contents_sources) {
            pointer.output_picks.Push(static_cast<uint32_t>(count + source->Index()));
        }
    }
}

void UniformityAnalyzer::TraverseFrom(UniformityNode* start, bool collect) {
    Vector<UniformityNode*, 8> stack;
    stack.Push(start);
    while (!stack.IsEmpty()) {
        UniformityNode* node = stack.Pop();
        if (collect) {
            node->MarkReached();
        }
        node->ForEachEdge([&](UniformityNode* edge) {
            // Nodes are marked when pushed, not when popped, so a node with several incoming edges
            // enters the stack once. The start is not marked, so a cycle may bring it back one
            // time; by then its edges are marked and nothing more is pushed. This is what ends the
            // walk on the cycles that loops make.
            if (!edge->Visited()) {
                edge->MarkVisited();
                stack.Push(edge);
            }
        });
    }
}

void UniformityAnalyzer::TraverseForReport(FunctionUniformity* function, UniformityNode* start) {
    function->ResetReached();
    report_paths_.Clear();
    Vector<UniformityNode*, 8> stack;
    stack.Push(start);
    while (!stack.IsEmpty()) {
        UniformityNode* node = stack.Pop();
        node->ForEachEdge([&](UniformityNode* edge) {
            if (!edge->Visited()) {
                edge->MarkVisited();
                // The visited test lets each node in once, so the first way to it is kept, and
                // following MetFrom from a node leads back towards the start. If a cycle returns
                // to the start, the start gets an entry as well, so a null answer is not a
                // dependable sign of having arrived there.
                report_paths_.Add(edge, node);
                stack.Push(edge);
            }
        });
    }
}

UniformityNode* UniformityAnalyzer::MetFrom(const UniformityNode* node) const {
    return report_paths_.Get(node).value_or(nullptr);
}

UniformityNode* UniformityAnalyzer::NewNode(const ast::Node* ast_node, UniformityNodeKind kind) {
    // The node is made even when this unit passes the budget, so the code that is building the
    // graph can go on until it sees the failure.
    if (report_carries_everything_) {
        CountReportUnits(1);
    }
    return current_function_->NewNode(ast_node, kind);
}

UniformityNode* UniformityAnalyzer::NewValueNode(const sem::Variable* variable) {
    return NewNode(options_.name_variables && variable != nullptr ? variable->Declaration()
                                                                  : nullptr);
}

void UniformityAnalyzer::DependOn(UniformityNode* from, UniformityNode* to) {
    // A missing node skips the edge instead of stopping the walk. The error makes the analysis
    // fail, so the verdict does not rest on a graph that lacks an edge.
    if (from == nullptr || to == nullptr) {
        InternalError(from == nullptr ? "KEST_ASSERT(from != nullptr)"
                                      : "KEST_ASSERT(to != nullptr)");
        return;
    }
    if (report_carries_everything_) {
        CountReportUnits(1);
    }
    from->DependOn(to);
}

UniformityNode* UniformityAnalyzer::RootOf(FunctionUniformity* function,
                                           wgsl::DiagnosticSeverity severity) {
    UniformityNode* root = function->RequirementRoot(severity);
    if (root == nullptr) {
        InternalError("KEST_UNREACHABLE unhandled severity");
    }
    return root;
}

FunctionUniformity* UniformityAnalyzer::RecordOf(const ast::Function* function) {
    auto record = functions_.Get(function);
    if (!record) {
        InternalError("KEST_ASSERT(info != nullptr)",
                      function != nullptr ? function->source : Source{});
        return nullptr;
    }
    return *record;
}

UniformityNode* UniformityAnalyzer::CurrentValue(const sem::Variable* variable) const {
    return state_ != nullptr ? state_->var_nodes.Get(variable) : nullptr;
}

void UniformityAnalyzer::MissingSemantics(const ast::Node* node) {
    if (node == nullptr) {
        InternalError("AST node '<null>' had no semantic info");
        return;
    }
    InternalError(std::string("AST node '") + node->ClassRecord().name + "' had no semantic info",
                  node->source);
}

void UniformityAnalyzer::InternalError(std::string_view message, const Source& source) {
    if (failed_) {
        // What follows the first internal error is its consequence: a missing node the code
        // after it stepped around.
        return;
    }
    failed_ = true;
    // Comparing the two pointers tells whether a report is being buffered. The diagnostic below
    // goes to out_ either way, so it is dropped together with a report that passes the budget.
    if (out_ != &diagnostics_) {
        // Raised once the report it belongs to is complete.
        pending_internal_errors_.Push(std::string(message));
    } else {
        KEST_ICE << message;
    }
    diag::Diagnostic diagnostic;
    diagnostic.severity = diag::Severity::InternalCompilerError;
    diagnostic.system = diag::System::Resolver;
    diagnostic.source = source;
    diagnostic.message = message;
    out_->Add(std::move(diagnostic));
}

void UniformityAnalyzer::AddNote(std::string_view message, const Source& source) {
    out_->AddNote(diag::System::Resolver, message, source);
}

void UniformityAnalyzer::AddDiagnostic(wgsl::DiagnosticSeverity severity,
                                       std::string_view message,
                                       const Source& source) {
    diag::Diagnostic diagnostic;
    diagnostic.severity = wgsl::ToSeverity(severity);
    diagnostic.system = diag::System::Resolver;
    diagnostic.source = source;
    diagnostic.message = message;
    out_->Add(std::move(diagnostic));
}

void UniformityAnalyzer::MutableSet::Add(const sem::Variable* variable) {
    if (members_.Contains(variable)) {
        return;
    }
    // A reused record is overwritten whole, which also clears the innermost entry left from the
    // variable that used it before. The map can keep a plain pointer because the record itself
    // stays in place when its owner moves into order_.
    std::unique_ptr<MutableInfo> info =
        unused_.IsEmpty() ? std::make_unique<MutableInfo>() : unused_.Pop();
    *info = MutableInfo{variable, static_cast<uint32_t>(order_.Length()), nullptr};
    members_.Add(variable, info.get());
    order_.Push(std::move(info));
}

void UniformityAnalyzer::MutableSet::Truncate(size_t length) {
    while (order_.Length() > length) {
        // The map entry is removed first, while the back of order_ still names the variable.
        // Taking from the end leaves the positions of the other members valid.
        members_.Remove(order_.Back()->variable);
        unused_.Push(order_.Pop());
    }
}

void UniformityAnalyzer::MutableSet::Remove(const sem::Variable* variable) {
    const MutableInfo* info = Find(variable);
    if (info == nullptr) {
        return;
    }
    // Variables leave scope in the reverse order of entering it: nothing follows it, as a rule.
    const size_t position = info->position;
    members_.Remove(variable);
    order_.Erase(position);
    // Erasing position 1 of four moves the members at 2 and 3 to 1 and 2, and their records have
    // to follow: a position tells whether a variable was declared before a construct was opened.
    for (size_t i = position; i < order_.Length(); i++) {
        order_[i]->position = static_cast<uint32_t>(i);
    }
}

}  // namespace kest::wgsl::resolver
