// The uniformity graph of statements: blocks, assignments, exits, loops, branches, declarations.

#include <memory>
#include <utility>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/break_if_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/while_statement.h"

namespace kest::wgsl::resolver {
namespace {

// Walks a function body statement by statement and adds edges to a graph in which one node depends
// on another. ProcessStatement takes the control-flow node at a statement and returns the node for
// what follows it. Current values of variables live in a stack of scopes, `var_nodes`, while open
// loops and switches sit on a second stack with the variables they carry. An exit ties the values
// current there to nodes read elsewhere, such as after the construct. A shared change log lets
// later exits through the same sites handle just the variables changed since the last one.
constexpr sem::Behaviors kNextOnly{sem::Behavior::kNext};

// Whether control can go on past `statement`. Other behaviors may be present too, which is what
// sets this apart from a comparison with kNextOnly.
bool HasNext(const sem::Statement* statement) {
    return statement->Behaviors().Contains(sem::Behavior::kNext);
}

/// Whether `variable` is a local that `block` declares, among its statements or in the
/// initializer of a `for` loop among them: the variables that leave scope with the block.
bool IsDeclaredIn(const sem::Variable* variable, const sem::BlockStatement* block) {
    // A parameter is no local, so it has no declaring statement here and counts as declared
    // outside the block.
    auto* local = As<sem::LocalVariable>(variable);
    const sem::Statement* declaration = local != nullptr ? local->Stmt() : nullptr;
    if (declaration == nullptr) {
        return false;
    }
    const sem::Statement* parent = declaration->Parent();
    // ProcessFor pushes no scope for the initializer, so the value of a loop variable sits in the
    // scope of the block around the loop. The second test keeps that value from being copied
    // further out.
    return parent == block ||
           (parent != nullptr && parent->Is<sem::ForLoopStatement>() && parent->Parent() == block);
}

}  // namespace

// Runs `all` at the first exit through `sites` and, at later ones, `changed` for the log entries
// added since. If the log has 5 entries at the first exit and 7 at the second, the second handles
// log[5] and log[6] and leaves the position at 7. A variable logged twice is handled twice.
template <typename ALL, typename CHANGED>
void UniformityAnalyzer::Exit(ExitSites& sites, ALL&& all, CHANGED&& changed) {
    const Vector<const sem::Variable*, 16>& log = state_->change_log;
    if (!sites.reached) {
        sites.reached = true;
        all();
    } else {
        // An exit adds edges and changes no variable: the log stays as it is meanwhile.
        for (size_t i = sites.log_position; i < log.Length(); i++) {
            changed(log[i]);
        }
    }
    sites.log_position = log.Length();
}

// An exit that belongs to a loop or switch. The first one needs no log, since it visits the whole
// list of carried variables; from then on the construct counts as a reader, so that changes are
// logged for its next exit. Breaks and continues have separate sites but share the one `reads_log`
// flag, which keeps the count at one per construct.
template <typename ALL, typename CHANGED>
void UniformityAnalyzer::ExitConstruct(LoopSwitchState& state,
                                       ExitSites& sites,
                                       ALL&& all,
                                       CHANGED&& changed) {
    Exit(sites, all, changed);
    if (!state.reads_log) {
        state.reads_log = true;
        state_->constructs_reading_log++;
    }
}

// Ends the innermost construct and hands `exit` each carried variable with its exit node, which is
// null if no exit carried that variable.
template <typename EXIT>
void UniformityAnalyzer::CloseConstruct(EXIT&& exit) {
    // Popped, and taken off the count of log readers, before `exit` runs: values set by the
    // callback are changes seen by the constructs around this one.
    std::unique_ptr<LoopSwitchState> state = state_->open_constructs.Pop();
    if (state->reads_log) {
        state_->constructs_reading_log--;
    }
    for (CarriedVariable& carried : state->variables) {
        // The chain from a variable to its carrying entries must have this construct's entry at
        // its head. Constructs therefore have to close in the reverse of the order in which they
        // opened.
        if (carried.variable->innermost != &carried) {
            InternalError("a loop or switch closes out of order");
            return;
        }
        // The construct around this one that carries the variable, if there is one, becomes the
        // head of the chain again.
        carried.variable->innermost = carried.outer;
        exit(carried.variable->variable, carried.exit);
    }
}

// Dispatches on the kind of statement and returns the control-flow node from which the next
// statement starts. Where the semantic node that a case needs is missing, the case returns `cf`
// unchanged and adds no edges of its own.
UniformityNode* UniformityAnalyzer::ProcessStatement(UniformityNode* cf,
                                                     const ast::Statement* statement) {
    prefetcher_->Step();
    if (failed_) {
        // What follows an internal compiler error is not analysed.
        return cf;
    }
    if (auto* assignment = As<ast::AssignmentStatement>(statement)) {
        // An assignment to `_` stores nothing, so just the flow of its right side matters.
        if (Is<ast::PhonyExpression>(assignment->lhs)) {
            return ProcessExpression(cf, assignment->rhs).flow;
        }
        // The target is processed before the right side, whose control flow continues from that of
        // the target.
        LValue target = ProcessLValue(cf, assignment->lhs);
        FlowAndValue value = ProcessExpression(target.flow, assignment->rhs);
        DependOn(target.value, value.value);
        // A module-scope target has no root: its new value is the sink, which now depends on
        // the stored value.
        if (target.root != nullptr) {
            SetCurrentValue(target.root, target.value);
        }
        return value.flow;
    }
    if (auto* block = As<ast::BlockStatement>(statement)) {
        return ProcessBlock(cf, block);
    }
    if (auto* break_statement = As<ast::BreakStatement>(statement)) {
        if (SemOf(break_statement) == nullptr) {
            return cf;
        }
        // A break leaves the innermost loop or switch.
        if (state_->open_constructs.IsEmpty()) {
            InternalError("break outside of a loop or switch", break_statement->source);
            return cf;
        }
        // The values are tied to the exit nodes here, before the enclosing block pops its scope
        // and the assignments made in it are lost.
        CarryToExits(*state_->open_constructs.Back(), /* with_declared_inside */ false);
        return cf;
    }
    if (auto* break_if = As<ast::BreakIfStatement>(statement)) {
        const sem::Statement* sem_break_if = SemOf(break_if);
        if (sem_break_if == nullptr) {
            return cf;
        }
        UniformityNode* node = ControlPoint(cf, break_if->condition, break_if);
        // The search is limited to `loop` statements: for, while and switch constructs are passed
        // over.
        LoopSwitchState* loop = InnermostLoop(/* loop_statement */ true);
        if (loop == nullptr) {
            InternalError("break-if outside of a loop", break_if->source);
            return cf;
        }
        // Comes after the condition was processed, so a change of a variable made by evaluating it
        // is part of what leaves the loop.
        CarryToExits(*loop, /* with_declared_inside */ false);
        if (sem_break_if->Behaviors() == kNextOnly) {
            return cf;
        }
        // Whether the code after a `break if` runs depends on its condition, so the flow goes on
        // from a node that depends on the control point.
        UniformityNode* after = NewNode();
        DependOn(after, node);
        return after;
    }
    if (auto* call = As<ast::CallStatement>(statement)) {
        return ProcessCall(cf, call->expr).flow;
    }
    if (auto* compound = As<ast::CompoundAssignmentStatement>(statement)) {
        LValue target = ProcessLValue(cf, compound->lhs);
        // The old value is read before the right side is processed, because a call there may
        // change the variable. For `x += f(&x)` the result depends on x as it was before the call.
        UniformityNode* old_value = target.root != nullptr ? CurrentValue(target.root) : nullptr;
        FlowAndValue value = ProcessExpression(target.flow, compound->rhs);
        // The stored value mixes both operands: it is uniform only if the right side and the old
        // value are. A module-scope target has no root, so no old value is added for it here.
        UniformityNode* result = NewValueNode(target.root);
        DependOn(result, value.value);
        if (old_value != nullptr) {
            DependOn(result, old_value);
        }
        DependOn(target.value, result);
        if (target.root != nullptr) {
            SetCurrentValue(target.root, target.value);
        }
        return value.flow;
    }
    if (auto* continue_statement = As<ast::ContinueStatement>(statement)) {
        if (SemOf(continue_statement) == nullptr) {
            return cf;
        }
        // A switch is passed over, since `continue` inside one belongs to the loop around it.
        LoopSwitchState* loop = InnermostLoop(/* loop_statement */ false);
        if (loop == nullptr) {
            InternalError("continue outside of a loop", continue_statement->source);
            return cf;
        }
        // The values here flow back to the start of the body.
        auto carry = [&](const CarriedVariable& carried) {
            UniformityNode* current = CurrentValue(carried.variable->variable);
            // A variable still at its loop-entry node has not changed, and an edge from that node
            // to itself would say nothing.
            if (carried.in != nullptr && current != carried.in) {
                DependOn(carried.in, current);
            }
        };
        ExitConstruct(
            *loop, loop->continues,
            [&] {
                for (const CarriedVariable& carried : loop->variables) {
                    carry(carried);
                }
            },
            [&](const sem::Variable* variable) {
                // The log is shared by the open constructs, so it may name variables that this
                // loop does not carry; those are skipped.
                if (const CarriedVariable* carried = CarriedBy(*loop, variable)) {
                    carry(*carried);
                }
            });
        return cf;
    }
    // Neither statement adds a node or an edge, and the flow goes on as it was.
    if (statement != nullptr && statement->IsAnyOf<ast::DiscardStatement, ast::ConstAssert>()) {
        return cf;
    }
    if (auto* for_loop = As<ast::ForLoopStatement>(statement)) {
        return ProcessFor(cf, for_loop);
    }
    if (auto* if_statement = As<ast::IfStatement>(statement)) {
        return ProcessIf(cf, if_statement);
    }
    if (auto* increment = As<ast::IncrementDecrementStatement>(statement)) {
        LValue target = ProcessLValue(cf, increment->lhs);
        UniformityNode* old_value = target.root != nullptr ? CurrentValue(target.root) : nullptr;
        UniformityNode* result = NewValueNode(target.root);
        // The implicit operand 1 has no expression to process. The flow at the target stands in
        // for it, so the result depends on the control flow as well as on the old value.
        DependOn(result, target.flow);
        if (old_value != nullptr) {
            DependOn(result, old_value);
        }
        DependOn(target.value, result);
        if (target.root != nullptr) {
            SetCurrentValue(target.root, target.value);
        }
        return target.flow;
    }
    if (auto* loop = As<ast::LoopStatement>(statement)) {
        return ProcessLoop(cf, loop);
    }
    if (auto* return_statement = As<ast::ReturnStatement>(statement)) {
        UniformityNode* result = cf;
        if (return_statement->value != nullptr) {
            FlowAndValue value = ProcessExpression(cf, return_statement->value);
            DependOn(current_function_->return_value, value.value);
            result = value.flow;
        } else if (cf == nullptr && !failed_) {
            InternalError("KEST_ASSERT(cf != nullptr)", return_statement->source);
        }
        // The pointed-to contents as they are at this return.
        CarryToReturn();
        // Follows the processing of the returned expression, so contents changed by a call in that
        // expression are included.
        return result;
    }
    if (auto* switch_statement = As<ast::SwitchStatement>(statement)) {
        return ProcessSwitch(cf, switch_statement);
    }
    if (auto* declaration = As<ast::VariableDeclStatement>(statement)) {
        const ast::Variable* variable = declaration->variable;
        const sem::Variable* sem_variable = SemOf(variable);
        if (sem_variable == nullptr) {
            return cf;
        }
        UniformityNode* result = cf;
        // An uninitialised variable is as uniform as the control flow that declares it.
        UniformityNode* value = cf;
        if (variable->initializer != nullptr) {
            FlowAndValue initial = ProcessExpression(cf, variable->initializer);
            result = initial.flow;
            value = initial.value;
            auto* unary = variable->initializer->As<ast::UnaryOpExpression>();
            // Marks a pointer to part of a variable, as in `let p = &a[i];`: the operand without
            // its `&` and `*` is an accessor expression. For `let p = &a;` it is not, and nothing
            // is marked.
            if (unary != nullptr && sem_variable->Type()->Is<core::type::Pointer>() &&
                UnwrapAddressOfAndIndirection(unary->expr)->Is<ast::AccessorExpression>()) {
                state_->partial_pointers.Add(sem_variable);
            }
        }
        // A new variable: no construct carries it yet.
        state_->var_nodes.Set(sem_variable, value);
        // Other declarations, such as `let`, cannot be assigned later, so constructs need not
        // carry them and the log need not name them.
        if (variable->Is<ast::Var>()) {
            state_->in_scope_mutables.Add(sem_variable);
        }
        return result;
    }
    if (auto* while_loop = As<ast::WhileStatement>(statement)) {
        return ProcessWhile(cf, while_loop);
    }
    // A null statement ends up here too, which is why the name and the source are chosen with a
    // null check.
    InternalError(std::string("unknown statement type: ") +
                      (statement != nullptr ? statement->ClassRecord().name : "<null>"),
                  statement != nullptr ? statement->source : Source{});
    return nullptr;
}

// Makes the node on which the code behind a condition depends. Callers pass it on as the flow of a
// branch or loop body, and the mark tells it apart from ordinary nodes. Only the value of the
// condition is used, not the flow after it.
UniformityNode* UniformityAnalyzer::ControlPoint(UniformityNode* cf,
                                                 const ast::Expression* condition,
                                                 const ast::Node* statement) {
    UniformityNode* value = ProcessExpression(cf, condition).value;
    UniformityNode* point = NewNode(statement);
    point->MarkControlPoint();
    DependOn(point, value);
    return point;
}

// Processes the statements in a scope of their own, then copies the assignments that outlive the
// block into the scope around it. If control cannot go past the block, they are dropped instead,
// because the exits inside it have already read them.
UniformityNode* UniformityAnalyzer::ProcessBlock(UniformityNode* cf,
                                                 const ast::BlockStatement* block) {
    const sem::BlockStatement* sem_block = SemOf(block);
    if (sem_block == nullptr) {
        return cf;
    }
    auto& var_nodes = state_->var_nodes;
    var_nodes.Push();
    // What the set gains from here on are the variables that this block declares: those of
    // nested blocks and loops leave it before their statement ends.
    const size_t mutables_at_entry = state_->in_scope_mutables.Length();
    for (const ast::Statement* statement : block->statements) {
        cf = ProcessStatement(cf, statement);
        if (failed_) {
            break;
        }
        // A const_assert may have no statement of its own; it always goes on.
        const sem::Statement* sem_statement = sem_.Get(statement);
        if (sem_statement == nullptr && !statement->Is<ast::ConstAssert>()) {
            MissingSemantics(statement);
            break;
        }
        if (sem_statement != nullptr && !HasNext(sem_statement)) {
            // The statements after it cannot be reached.
            break;
        }
    }

    // The continuing block of a loop sees the declarations of the loop's body.
    if (auto* loop = As<sem::LoopStatement>(sem_block->Parent())) {
        auto* ast_loop = As<ast::LoopStatement>(loop->Declaration());
        // The continuing block is reached by falling off the end of the body or by `continue`. A
        // body that can do neither, for example one that always breaks, leaves it unprocessed.
        if (ast_loop != nullptr && ast_loop->body == block && ast_loop->continuing != nullptr &&
            sem_block->Behaviors().ContainsAny(
                sem::Behaviors{sem::Behavior::kNext, sem::Behavior::kContinue})) {
            cf = ProcessStatement(cf, ast_loop->continuing);
        }
    }
    if (sem_block->Is<sem::LoopBlockStatement>() && !state_->open_constructs.IsEmpty() &&
        state_->open_constructs.Back()->construct == sem_block->Parent()) {
        // What follows the body of a loop, its continuing block included, does not leave it.
        StopReadingLog(*state_->open_constructs.Back());
    }

    if (sem_block->Is<sem::FunctionBlockStatement>()) {
        // The pointed-to contents as they are when the function ends without `return`.
        for (ParamUniformity& param : current_function_->params) {
            // Without output contents there is nothing for the caller to see through this
            // parameter.
            if (param.OutputContents() != nullptr) {
                DependOn(param.OutputContents(), CurrentValue(param.sem));
            }
        }
        // Nothing reads the variables' values after the function's body: its assignments need
        // not be carried out of it. (The copy would be made when the graph is at its largest.)
        var_nodes.Pop();
        state_->in_scope_mutables.Truncate(mutables_at_entry);
        return cf;
    }

    // Must come before PopScope, which logs the variables still in this set: those declared here
    // are gone by then and are not logged.
    state_->in_scope_mutables.Truncate(mutables_at_entry);
    if (!HasNext(sem_block)) {
        PopScope();
        return cf;
    }
    // Assignments made in the block are seen after it, those of the variables declared outside
    // it: those it declares leave scope with it, and nothing reads them again.
    Vector<std::pair<const sem::Variable*, UniformityNode*>, 8> assigned;
    // Collected first and set afterwards, since popping the scope discards the map that is being
    // read, and the values belong in the scope below it.
    for (auto entry : var_nodes.Top()) {
        if (!IsDeclaredIn(entry.key, sem_block)) {
            assigned.Push({entry.key, entry.value});
        }
    }
    PopScope();
    for (const auto& [variable, value] : assigned) {
        SetCurrentValue(variable, value);
    }
    return cf;
}

// Whether an exit still to come may need to hear of a change. An open construct that reads the log
// needs changes of whatever it carries; after the first `return`, changes of parameters matter
// even outside such a construct.
bool UniformityAnalyzer::LogsChangeOf(const sem::Variable* variable) const {
    return state_->constructs_reading_log > 0 ||
           (state_->returns.reached && variable->Is<sem::Parameter>());
}

// Gives an in-scope variable a new value in the top scope and records the change for later exits.
// Every assignment must pass through here or through SetCarriedValue, or a later exit could keep
// the stale value.
void UniformityAnalyzer::SetCurrentValue(const sem::Variable* variable, UniformityNode* value) {
    state_->var_nodes.Set(variable, value);
    const MutableInfo* info = state_->in_scope_mutables.Find(variable);
    // Not a mutable variable in scope: the value is kept, but no exit has to be told of it.
    if (info == nullptr) {
        return;
    }
    if (LogsChangeOf(variable)) {
        state_->change_log.Push(variable);
    }
    if (state_->open_constructs.IsEmpty()) {
        return;
    }
    // A construct that changes a variable from outside it carries that variable: its reads
    // before the change were given the value at the construct's start, which the value at
    // the end of a loop's body must reach.
    const LoopSwitchState& innermost = *state_->open_constructs.Back();
    // A position below `mutables_at_entry` means that the variable was there before the construct
    // opened. Variables declared inside it may change without being carried.
    if (info->position < innermost.mutables_at_entry && !innermost.Holds(info->innermost)) {
        InternalError("a loop or switch changes a variable that it does not carry");
    }
}

// For variables taken from a construct's own list of carried ones. They were found among the
// mutables in scope when the construct opened, so the lookup and the check in SetCurrentValue are
// left out.
void UniformityAnalyzer::SetCarriedValue(const sem::Variable* variable, UniformityNode* value) {
    state_->var_nodes.Set(variable, value);
    if (LogsChangeOf(variable)) {
        state_->change_log.Push(variable);
    }
}

// Going back to an outer value counts as a change. In `loop { if a { x = 1; break; } if b { break;
// } }` the first break reads x as 1, then the scope ends and x has its earlier value again.
// Logging x here makes the second break add that value to the exit node too.
void UniformityAnalyzer::PopScope() {
    auto& var_nodes = state_->var_nodes;
    // The values that the scope set give way to those outside it.
    if (state_->constructs_reading_log > 0 || state_->returns.reached) {
        // The log is filled before the pop, while the scope can still tell which variables it set.
        for (auto entry : var_nodes.Top()) {
            if (state_->in_scope_mutables.Contains(entry.key) && LogsChangeOf(entry.key)) {
                state_->change_log.Push(entry.key);
            }
        }
    }
    var_nodes.Pop();
}

// Lets changes go unlogged once no further exit of the construct is to come. The flag is cleared
// along with the count, so CloseConstruct does not lower the count a second time.
void UniformityAnalyzer::StopReadingLog(LoopSwitchState& state) {
    if (state.reads_log) {
        state.reads_log = false;
        state_->constructs_reading_log--;
    }
}

// Pushes a construct and links an entry for each variable it carries into that variable's chain.
// It has to run before the body is processed, because SetCurrentValue checks changes against these
// entries. The reference returned is to the construct itself, which stays in place when the stack
// grows.
UniformityAnalyzer::LoopSwitchState& UniformityAnalyzer::OpenConstruct(
    const sem::Statement* construct,
    ConstructKind kind,
    const sem::Variable* declared_inside) {
    auto state = std::make_unique<LoopSwitchState>();
    state->construct = construct;
    state->kind = kind;
    state->declared_inside = declared_inside;
    const MutableSet& mutables = state_->in_scope_mutables;
    state->mutables_at_entry = mutables.Length();
    // The entries link to those of the constructs around, so they must stay where they are made.
    auto carry = [&](MutableInfo* info) {
        // The former head of the chain is kept as `outer`, and the new entry takes its place. The
        // entry and exit nodes stay null until LoopEntry and the first exit make them.
        state->variables.Push(CarriedVariable{info, info->innermost, nullptr, nullptr});
        info->innermost = &state->variables.Back();
    };
    if (state_->carry_everything) {
        // Reserving the full length up front keeps the vector from moving its entries while
        // `innermost` points at them.
        state->variables.Reserve(mutables.Length());
        for (const auto& info : mutables) {
            carry(info.get());
        }
        // A report's graph counts the entries too: a construct left by no exit has no node for
        // them.
        if (report_carries_everything_) {
            CountReportUnits(mutables.Length());
        }
    } else if (auto changes = state_->changes.Get(construct)) {
        // What the construct may change, of the variables in scope. Nothing reads the list again.
        VariableVector& list = state_->change_lists[*changes];
        state->variables.Reserve(list.Length());
        for (const sem::Variable* variable : list) {
            // Listed variables that are not in scope yet, such as those declared inside the
            // construct, are not found and get no entry.
            if (MutableInfo* info = mutables.Find(variable)) {
                carry(info);
            }
        }
        list = VariableVector{};
    }
    state_->open_constructs.Push(std::move(state));
    return *state_->open_constructs.Back();
}

// Finds the entry of `variable` in `state`, or null if that construct does not carry it, by
// following the chain outwards from the innermost carrier.
UniformityAnalyzer::CarriedVariable* UniformityAnalyzer::CarriedBy(
    const LoopSwitchState& state,
    const sem::Variable* variable) const {
    const MutableInfo* info = state_->in_scope_mutables.Find(variable);
    // The constructs inside `state` that carry the variable come first in the chain; a variable
    // declared inside `state` has none but those.
    for (CarriedVariable* carried = info != nullptr ? info->innermost : nullptr; carried != nullptr;
         carried = carried->outer) {
        if (state.Holds(carried)) {
            return carried;
        }
    }
    return nullptr;
}

// Searches outwards for a `loop` statement, or, with `loop_statement` false, for a loop of
// whichever kind. With a `for` around a `switch`, a `continue` in the switch skips index 1 and
// gets the `for` at index 0.
UniformityAnalyzer::LoopSwitchState* UniformityAnalyzer::InnermostLoop(bool loop_statement) {
    auto& open = state_->open_constructs;
    for (size_t i = open.Length(); i > 0; i--) {
        const ConstructKind kind = open[i - 1]->kind;
        if (loop_statement ? kind == ConstructKind::kLoopStatement
                           : kind != ConstructKind::kSwitch) {
            return open[i - 1].get();
        }
    }
    return nullptr;
}

// Adds the current values to the construct's exit nodes, as at a break, a false loop condition or
// the end of a switch case. An exit node thus gathers one edge for each differing value with which
// the construct can be left.
void UniformityAnalyzer::CarryToExits(LoopSwitchState& state, bool with_declared_inside) {
    auto carry = [&](CarriedVariable& carried) {
        const sem::Variable* variable = carried.variable->variable;
        // The variable of a `for` initializer leaves scope with the loop, so breaks need not carry
        // it; ProcessFor and ProcessWhile ask for it to be included at the condition's exit.
        if (!with_declared_inside && variable == state.declared_inside) {
            return;
        }
        // Made on first use, so a null exit node tells CloseConstruct's callback that no exit
        // carried the variable.
        if (carried.exit == nullptr) {
            carried.exit = NewValueNode(variable);
        }
        DependOn(carried.exit, CurrentValue(variable));
    };
    ExitConstruct(
        state, state.breaks,
        [&] {
            for (CarriedVariable& carried : state.variables) {
                carry(carried);
            }
        },
        [&](const sem::Variable* variable) {
            if (CarriedVariable* carried = CarriedBy(state, variable)) {
                carry(*carried);
            }
        });
}

// Ties the contents behind pointer parameters to their output nodes. The first `return` visits the
// whole parameter list, later ones just the parameters logged since.
void UniformityAnalyzer::CarryToReturn() {
    auto& params = current_function_->params;
    auto carry = [&](ParamUniformity& param) {
        if (param.OutputContents() != nullptr) {
            DependOn(param.OutputContents(), CurrentValue(param.sem));
        }
    };
    Exit(
        state_->returns,
        [&] {
            for (ParamUniformity& param : params) {
                carry(param);
            }
        },
        [&](const sem::Variable* variable) {
            auto* param = As<sem::Parameter>(variable);
            // The index is checked against the list, and the entry against the parameter itself,
            // before the entry is used.
            if (param != nullptr && param->Index() < params.Length() &&
                params[param->Index()].sem == param) {
                carry(params[param->Index()]);
            }
        });
}

// Puts a node between a variable's value before the loop and its reads inside it. The body is
// processed once, yet its reads must also see values from earlier iterations: those are added to
// `in` later, by `continue` and by LoopClose, and reach the reads already made through this node.
void UniformityAnalyzer::LoopEntry(LoopSwitchState& state, bool name_declarations) {
    for (CarriedVariable& carried : state.variables) {
        const sem::Variable* variable = carried.variable->variable;
        carried.in = name_declarations ? NewNode(variable->Declaration()) : NewValueNode(variable);
        DependOn(carried.in, CurrentValue(variable));
        SetCarriedValue(variable, carried.in);
    }
}

// Adds the back edges for the carried variables, closes the loop and returns the flow after it.
UniformityNode* UniformityAnalyzer::LoopClose(const sem::Statement* loop,
                                              UniformityNode* cf,
                                              UniformityNode* loop_start) {
    // The values at the end of the body flow back to the top of the loop.
    for (const CarriedVariable& carried : state_->open_constructs.Back()->variables) {
        // Read while the loop is still open, since closing it removes the entries that hold the
        // `in` nodes.
        UniformityNode* current = CurrentValue(carried.variable->variable);
        if (carried.in != nullptr && current != carried.in) {
            DependOn(carried.in, current);
        }
    }
    // After the loop, a variable has any value it had where the loop was left.
    CloseConstruct([&](const sem::Variable* variable, UniformityNode* exit) {
        if (exit != nullptr) {
            SetCarriedValue(variable, exit);
        }
    });
    // If control can do nothing but go on after the loop, the flow is that from before it.
    // Otherwise, for example with a `return` in the body, what follows depends on the loop's own
    // flow.
    return loop->Behaviors() == kNextOnly ? cf : loop_start;
}

// The initializer is processed before the construct opens, so its variable is among the mutables
// at entry and can be carried from one iteration to the next.
UniformityNode* UniformityAnalyzer::ProcessFor(UniformityNode* cf,
                                               const ast::ForLoopStatement* loop) {
    const sem::ForLoopStatement* sem_loop = SemOf(loop);
    if (sem_loop == nullptr) {
        return cf;
    }
    UniformityNode* loop_start = NewNode();
    UniformityNode* flow = cf;
    if (loop->initializer != nullptr) {
        flow = ProcessStatement(cf, loop->initializer);
    }
    const sem::Variable* declared = nullptr;
    if (auto* declaration = As<ast::VariableDeclStatement>(loop->initializer)) {
        declared = sem_.Get(declaration->variable);
    }
    LoopSwitchState& state = OpenConstruct(sem_loop, ConstructKind::kForOrWhile, declared);
    LoopEntry(state, /* name_declarations */ false);
    if (loop->condition != nullptr) {
        // Starts from `loop_start` because the condition is evaluated again in each iteration; the
        // body then runs under the control point.
        UniformityNode* branch = ControlPoint(loop_start, loop->condition, loop);
        flow = branch;
        // The condition's exit is the loop's first.
        CarryToExits(state, /* with_declared_inside */ true);
    }
    UniformityNode* body = ProcessStatement(flow, loop->body);
    if (loop->continuing != nullptr) {
        // The continuing statement follows the body, and the flow at its end goes back to the
        // start of the next iteration.
        DependOn(loop_start, ProcessStatement(body, loop->continuing));
    } else {
        DependOn(loop_start, body);
    }
    DependOn(loop_start, cf);
    UniformityNode* after = LoopClose(sem_loop, cf, loop_start);
    if (declared != nullptr) {
        // No block scope drops this variable from the set at the end of the loop, so it is done
        // here. It must wait for LoopClose, which still uses the variable's entry.
        state_->in_scope_mutables.Remove(declared);
    }
    return after;
}

// Like a `for` loop with a condition but no initializer or continuing statement: the condition's
// exit is the first, and the body's end flows back to `loop_start`.
UniformityNode* UniformityAnalyzer::ProcessWhile(UniformityNode* cf,
                                                 const ast::WhileStatement* loop) {
    const sem::WhileStatement* sem_loop = SemOf(loop);
    if (sem_loop == nullptr) {
        return cf;
    }
    UniformityNode* loop_start = NewNode();
    LoopSwitchState& state = OpenConstruct(sem_loop, ConstructKind::kForOrWhile);
    LoopEntry(state, /* name_declarations */ false);
    UniformityNode* branch = ControlPoint(loop_start, loop->condition, loop);
    CarryToExits(state, /* with_declared_inside */ true);
    DependOn(loop_start, ProcessStatement(branch, loop->body));
    DependOn(loop_start, cf);
    return LoopClose(sem_loop, cf, loop_start);
}

// There is no condition, so values leave through `break` and `break if` alone, and the body starts
// directly from `loop_start`.
UniformityNode* UniformityAnalyzer::ProcessLoop(UniformityNode* cf,
                                                const ast::LoopStatement* loop) {
    const sem::LoopStatement* sem_loop = SemOf(loop);
    if (sem_loop == nullptr) {
        return cf;
    }
    UniformityNode* loop_start = NewNode();
    LoopSwitchState& state = OpenConstruct(sem_loop, ConstructKind::kLoopStatement);
    LoopEntry(state, /* name_declarations */ true);
    // The body's block processes the continuing block before its scope ends.
    DependOn(loop_start, ProcessStatement(loop_start, loop->body));
    DependOn(loop_start, cf);
    return LoopClose(sem_loop, cf, loop_start);
}

// Processes one branch in a throwaway scope and returns what it assigned through `assigned`. After
// the pop the values are those from before the branch, so the other branch starts from the same
// state.
UniformityNode* UniformityAnalyzer::ProcessBranchInScope(UniformityNode* cf,
                                                         const ast::Statement* branch,
                                                         VariableNodes& assigned) {
    state_->var_nodes.Push();
    UniformityNode* result = ProcessStatement(cf, branch);
    assigned = state_->var_nodes.TopCopy();
    PopScope();
    return result;
}

// Processes both branches from the same control point and the same values, then joins what they
// assigned.
UniformityNode* UniformityAnalyzer::ProcessIf(UniformityNode* cf,
                                              const ast::IfStatement* if_statement) {
    const sem::Statement* sem_if = SemOf(if_statement);
    if (sem_if == nullptr) {
        return cf;
    }
    UniformityNode* branch = ControlPoint(cf, if_statement->condition, if_statement);

    VariableNodes true_values;
    UniformityNode* true_end = ProcessBranchInScope(branch, if_statement->body, true_values);
    const sem::Statement* sem_body = SemOf(if_statement->body);
    const bool true_continues = sem_body != nullptr && HasNext(sem_body);

    VariableNodes false_values;
    UniformityNode* false_end = nullptr;
    // Without an `else`, a false condition goes straight on, carrying the values from before the
    // `if`.
    bool false_continues = true;
    if (if_statement->else_statement != nullptr) {
        false_end = ProcessBranchInScope(branch, if_statement->else_statement, false_values);
        const sem::Statement* sem_else = SemOf(if_statement->else_statement);
        false_continues = sem_else != nullptr && HasNext(sem_else);
    }
    if (failed_) {
        return cf;
    }

    // Join the values of the variables that either branch assigned: the branches' scopes hold
    // only those of the variables declared outside them.
    auto join = [&](const sem::Variable* variable) {
        if (!state_->in_scope_mutables.Contains(variable)) {
            return;
        }
        // For `if (c) { x = 1; }`, `true_value` is the node assigned in the branch and
        // `false_value` is empty, so the joined node depends on that node and on the value of x
        // before the `if`. A branch that cannot reach the end adds no edge.
        auto true_value = true_values.Get(variable);
        auto false_value = false_values.Get(variable);
        UniformityNode* joined = NewValueNode(variable);
        if (true_continues) {
            DependOn(joined, true_value ? *true_value : CurrentValue(variable));
        }
        if (false_continues) {
            DependOn(joined, false_value ? *false_value : CurrentValue(variable));
        }
        SetCurrentValue(variable, joined);
    };
    for (auto entry : true_values) {
        join(entry.key);
    }
    for (auto entry : false_values) {
        // Variables assigned in both branches were joined in the first pass; joining them again
        // would replace the node with a second one.
        if (!true_values.Contains(entry.key)) {
            join(entry.key);
        }
    }

    // Both ways lead to the next statement, so the condition does not decide whether it runs and
    // the flow is as before.
    if (sem_if->Behaviors() == kNextOnly) {
        return cf;
    }
    // A branch may leave early. After `if (c) { return; }` the branch ends at the control point
    // itself, so what follows comes to depend on c.
    UniformityNode* end = NewNode();
    DependOn(end, true_end);
    if (if_statement->else_statement != nullptr) {
        DependOn(end, false_end);
    }
    return end;
}

// Every processed case starts with the values from before the switch, and its results meet in the
// exit nodes.
UniformityNode* UniformityAnalyzer::ProcessSwitch(UniformityNode* cf,
                                                  const ast::SwitchStatement* switch_statement) {
    const sem::Statement* sem_switch = SemOf(switch_statement);
    if (sem_switch == nullptr) {
        return cf;
    }
    UniformityNode* branch = ControlPoint(cf, switch_statement->condition, switch_statement);

    // No node is needed if control can only go on after the switch: `cf` then serves as the flow
    // behind it.
    UniformityNode* end = sem_switch->Behaviors() == kNextOnly ? nullptr : NewNode();
    LoopSwitchState& state = OpenConstruct(sem_switch, ConstructKind::kSwitch);
    for (const ast::CaseStatement* case_statement : switch_statement->body) {
        const sem::Statement* sem_case = SemOf(case_statement);
        if (sem_case == nullptr) {
            break;
        }
        state_->var_nodes.Push();
        // Every case starts from the condition, not from the case before it.
        UniformityNode* case_end = ProcessStatement(branch, case_statement->body);
        if (end != nullptr) {
            DependOn(end, case_end);
        }
        if (HasNext(sem_case)) {
            // A case that runs to its end leaves the switch, as a `break` would. It must be
            // recorded before PopScope takes the case's values away.
            CarryToExits(state, /* with_declared_inside */ false);
        }
        // Restores the values for the next case and logs them as changes. If case 1 sets x and
        // case 2 does not, the log makes the exit of case 2 add the earlier value of x.
        PopScope();
        if (failed_) {
            break;
        }
    }
    // After the switch, a variable has any value it had where a case was left.
    CloseConstruct([&](const sem::Variable* variable, UniformityNode* exit) {
        if (exit != nullptr) {
            SetCarriedValue(variable, exit);
        }
    });
    return end != nullptr ? end : cf;
}

}  // namespace kest::wgsl::resolver
