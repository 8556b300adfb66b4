// Builder: statements, and the control flow of conditionals, loops, switches and branches.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::ExactlyAs;
using ast::transform::IsExactly;
using core::type::Type;

}  // namespace

// --- Statements ----------------------------------------------------------------------------------

bool Builder::GenerateStatement(const ast::Statement* statement) {
    // Statements are matched by exact node class, and each match returns at once. A helper that
    // yields an id signals failure with 0, and false travels up through the statement lists to
    // stop the build of the function.
    if (auto* assign = ExactlyAs<ast::AssignmentStatement>(statement)) {
        return GenerateAssignStatement(assign);
    }
    if (auto* block = ExactlyAs<ast::BlockStatement>(statement)) {
        return GenerateBlockStatement(block);
    }
    if (auto* break_statement = ExactlyAs<ast::BreakStatement>(statement)) {
        return GenerateBreakStatement(break_statement);
    }
    if (auto* break_if = ExactlyAs<ast::BreakIfStatement>(statement)) {
        return GenerateBreakIfStatement(break_if);
    }
    // The id of the call is tested but not used. A call that returns nothing still gets an id, as
    // in `%26 = OpFunctionCall %11 %12` for `f();`, so 0 means failure here and not a void result.
    if (auto* call = ExactlyAs<ast::CallStatement>(statement)) {
        return GenerateCallExpression(call->expr) != 0;
    }
    if (auto* continue_statement = ExactlyAs<ast::ContinueStatement>(statement)) {
        return GenerateContinueStatement(continue_statement);
    }
    if (IsExactly<ast::DiscardStatement>(statement)) {
        // Demote-to-helper leaves a discard only in a function that no fragment entry point
        // reaches, which no invocation runs. Within a continuing block no kill is valid, since
        // the back edge must end every path from the continue target: there it is left out.
        if (!continuing_stack_.IsEmpty()) {
            return true;
        }
        return push_function_instruction(OpKill, {});
    }
    if (auto* if_statement = ExactlyAs<ast::IfStatement>(statement)) {
        return GenerateIfStatement(if_statement);
    }
    if (auto* loop = ExactlyAs<ast::LoopStatement>(statement)) {
        return GenerateLoopStatement(loop);
    }
    if (auto* for_loop = ExactlyAs<ast::ForLoopStatement>(statement)) {
        return GenerateForLoopStatement(for_loop);
    }
    if (auto* ret = ExactlyAs<ast::ReturnStatement>(statement)) {
        return GenerateReturnStatement(ret);
    }
    if (auto* switch_statement = ExactlyAs<ast::SwitchStatement>(statement)) {
        return GenerateSwitchStatement(switch_statement);
    }
    if (auto* decl = ExactlyAs<ast::VariableDeclStatement>(statement)) {
        return GenerateVariableDeclStatement(decl);
    }
    // A const_assert has no runtime effect, so it succeeds without an instruction.
    if (IsExactly<ast::ConstAssert>(statement)) {
        return true;
    }
    // Compound assignments and steps such as `i++` are taken here only while this step is enabled.
    // With it off they fall through to the internal error below, so they must have been lowered to
    // plain assignments first.
    if (steps_.compound_assignments) {
        if (auto* compound = ExactlyAs<ast::CompoundAssignmentStatement>(statement)) {
            return GenerateCompoundAssignment(compound->lhs, compound->rhs, compound->op);
        }
        if (auto* step = ExactlyAs<ast::IncrementDecrementStatement>(statement)) {
            return GenerateCompoundAssignment(
                step->lhs, nullptr,
                step->increment ? core::BinaryOp::kAdd : core::BinaryOp::kSubtract);
        }
    }
    KEST_ICE << "unknown statement type: " << statement->ClassRecord().name;
    return false;
}

// The scope is closed before the result is returned, so a failing statement leaves the scope stack
// balanced too.
bool Builder::GenerateBlockStatement(const ast::BlockStatement* block) {
    PushScope();
    const bool ok = GenerateStatementList(block);
    PopScope();
    return ok;
}

// Opens no scope of its own. Callers that need the scope to outlast the list rely on this:
// GenerateLoop keeps the body's scope open for the continuing block, which may use the body's
// variables.
bool Builder::GenerateStatementList(const ast::BlockStatement* block) {
    for (const ast::Statement* statement : block->statements) {
        if (!GenerateStatement(statement)) {
            return false;
        }
    }
    return true;
}

// The left side is generated before the right, then the store is written. A phony assignment has
// no target, so its right side is generated for its effects alone: `_ = g()` keeps the call, while
// `_ = 5` has a constant value and writes nothing.
bool Builder::GenerateAssignStatement(const ast::AssignmentStatement* assign) {
    if (assign->lhs->Is<ast::PhonyExpression>()) {
        auto* rhs = builder_.Sem().Get(assign->rhs);
        if (rhs != nullptr && rhs->ConstantValue() != nullptr) {
            return true;
        }
        return GenerateExpression(assign->rhs) != 0;
    }
    if (steps_.hoisted_indices) {
        if (const ast::Expression* index = HoistedIndexOf(assign)) {
            // The index first, where its `let` would have stood.
            const uint32_t index_id = GenerateExpression(index);
            if (index_id == 0) {
                return false;
            }
            // The index and its id are set aside only while the left side is generated. The
            // pointer is cleared straight after, before the failure check, so no later expression
            // can pick up this index.
            hoisted_index_ = index;
            hoisted_index_id_ = index_id;
        }
    }
    const uint32_t lhs_id = GenerateExpression(assign->lhs);
    hoisted_index_ = nullptr;
    if (lhs_id == 0) {
        return false;
    }
    const uint32_t rhs_id = GenerateExpression(assign->rhs);
    if (rhs_id == 0 || !SpendStoredValue(assign->rhs)) {
        return false;
    }
    return GenerateStore(lhs_id, rhs_id);
}

// Generates `target = target op value` in the order pointer, load, value, operation, store. A null
// value stands for the 1 of an increment or decrement. The target must have a reference type,
// since its store type decides the type of the loaded operand and of the result.
bool Builder::GenerateCompoundAssignment(const ast::Expression* target,
                                         const ast::Expression* value,
                                         core::BinaryOp op) {
    const uint32_t pointer_id = GenerateExpression(target);
    if (pointer_id == 0) {
        return false;
    }
    auto* reference = builder_.TypeOf(target)->As<core::type::Reference>();
    if (reference == nullptr) {
        KEST_ICE << "the target of a compound assignment is not a reference";
        return false;
    }
    // The target is generated again for the load, while pointer_id is kept for the store at the
    // end.
    const uint32_t reference_id = GenerateExpression(target);
    if (reference_id == 0) {
        return false;
    }
    const uint32_t target_id = GenerateLoad(reference, reference_id);
    if (target_id == 0) {
        return false;
    }
    const Type* store_type = reference->StoreType();
    uint32_t value_id = 0;
    const Type* value_type = store_type;
    if (value != nullptr) {
        value_id = GenerateExpression(value);
        value_type = builder_.TypeOf(value);
    } else {
        // The 1 of an increment or decrement takes the target's type, i32 or u32.
        value_id = GenerateScalarConstant(
            store_type->Is<core::type::I32>() ? ScalarConstant::I32(1) : ScalarConstant::U32(1));
    }
    if (value_id == 0) {
        return false;
    }
    // The value's type is passed apart from the target's because the two may differ, as when a
    // vector is multiplied by a scalar. The result has the store type, so it can be written back
    // through pointer_id.
    const uint32_t result_id =
        GenerateBinaryOperation(op, target_id, store_type, value_id, value_type, store_type);
    if (result_id == 0) {
        return false;
    }
    return GenerateStore(pointer_id, result_id);
}

bool Builder::GenerateStore(uint32_t pointer_id, uint32_t value_id) {
    return push_function_instruction(OpStore, {pointer_id, value_id});
}

bool Builder::GenerateVariableDeclStatement(const ast::VariableDeclStatement* decl) {
    return GenerateFunctionVariable(decl->variable);
}

// The initializer is generated before the variable is registered. A const writes nothing. A let
// takes no memory: it is registered with the id of its initializer, so after `let l = b` a use of
// l is the id of that one load, even if b changes later.
bool Builder::GenerateFunctionVariable(const ast::Variable* var) {
    if (var->Is<ast::Const>()) {
        return true;
    }
    uint32_t init_id = 0;
    if (var->initializer != nullptr) {
        init_id = GenerateExpression(var->initializer);
        if (init_id == 0) {
            return false;
        }
    }
    auto* sem = builder_.Sem().Get(var);
    if (var->Is<ast::Let>()) {
        if (var->initializer == nullptr) {
            KEST_ICE << "missing initializer for let";
            return false;
        }
        // When CountedConstantOf finds a constant for the initializer, it is recorded under the
        // let in addition to the id registered below.
        if (const core::constant::Value* named = CountedConstantOf(var->initializer)) {
            constant_lets_.Add(sem, named);
        }
        RegisterVariable(sem, init_id);
        return true;
    }

    // sem's type is a reference, which gives the pointer type of the OpVariable, and the unwrapped
    // type gives its null initializer. For `var b : i32 = 3` this makes an OpVariable with a null
    // constant, followed by an OpStore of 3.
    const uint32_t var_id = NextId();
    const uint32_t type_id = GenerateType(sem->Type());
    if (type_id == 0) {
        return false;
    }
    module_.PushDebug(OpName, {var_id, NameOf(var->name->symbol)});
    const uint32_t null_id = GenerateZeroValueUse(sem->Type()->UnwrapRef());
    if (null_id == 0) {
        return false;
    }
    // SPIR-V wants a function's variables at the start of its first block, so the OpVariable goes
    // through push_function_var. The initializer's store stays where the declaration stands, and
    // so runs each time control passes it, as in a loop body.
    push_function_var({type_id, var_id, StorageClassFunction, null_id});
    if (var->initializer != nullptr &&
        (!SpendStoredValue(var->initializer) || !GenerateStore(var_id, init_id))) {
        return false;
    }
    RegisterVariable(sem, var_id);
    return true;
}

// Either return instruction ends the current block. The enclosing construct then sees
// InsideBasicBlock as false and adds no branch of its own.
bool Builder::GenerateReturnStatement(const ast::ReturnStatement* ret) {
    if (ret->value != nullptr) {
        const uint32_t value_id = GenerateExpression(ret->value);
        if (value_id == 0) {
            return false;
        }
        return push_function_instruction(OpReturnValue, {value_id});
    }
    return push_function_instruction(OpReturn, {});
}

bool Builder::GenerateIfStatement(const ast::IfStatement* statement) {
    return GenerateConditional(statement->condition, statement->body, statement->else_statement);
}

// Writes the condition, the selection header, the then block, the else block if there is one, and
// the merge block. An `else if` recurses inside the else block, so its whole selection, merge
// block included, lies within the outer one and then branches to the outer merge.
bool Builder::GenerateConditional(const ast::Expression* condition,
                                  const ast::BlockStatement* body,
                                  const ast::Statement* else_statement) {
    const uint32_t condition_id = GenerateExpression(condition);
    if (condition_id == 0) {
        return false;
    }
    const uint32_t merge_id = NextId();
    // The merge instruction must stand directly before the branch that ends the block, so nothing
    // may be generated between the two.
    if (!push_function_instruction(OpSelectionMerge, {merge_id, SelectionControlNone})) {
        return false;
    }
    const uint32_t then_id = NextId();
    // Without an else the false edge goes straight to the merge block. The order in which the ids
    // are taken fixes the numbering that the tests compare: merge, then, else.
    const uint32_t else_id = else_statement != nullptr ? NextId() : merge_id;
    if (!push_function_instruction(OpBranchConditional, {condition_id, then_id, else_id})) {
        return false;
    }
    if (!GenerateLabel(then_id)) {
        return false;
    }
    PushScope();
    bool ok = GenerateStatementList(body);
    PopScope();
    if (!ok) {
        return false;
    }
    // A body that ended in a return, break, continue or kill has already closed its block. A
    // second terminator would stand outside any block, so the branch is added only while one is
    // open.
    if (InsideBasicBlock() && !push_function_instruction(OpBranch, {merge_id})) {
        return false;
    }
    if (else_statement == nullptr) {
        return GenerateLabel(merge_id);
    }

    if (!GenerateLabel(else_id)) {
        return false;
    }
    if (auto* else_block = else_statement->As<ast::BlockStatement>()) {
        ok = GenerateBlockStatement(else_block);
    } else if (auto* else_if = else_statement->As<ast::IfStatement>()) {
        ok = GenerateConditional(else_if->condition, else_if->body, else_if->else_statement);
    } else {
        KEST_ICE << "unknown else statement type: " << else_statement->ClassRecord().name;
        ok = false;
    }
    if (!ok) {
        return false;
    }
    if (InsideBasicBlock() && !push_function_instruction(OpBranch, {merge_id})) {
        return false;
    }
    return GenerateLabel(merge_id);
}

// --- Loops, switches and branches ----------------------------------------------------------------

bool Builder::GenerateLoopStatement(const ast::LoopStatement* loop) {
    // A loop without a continuing block is passed an empty list. GenerateLoop still writes its
    // continue block, which then holds nothing but the back edge.
    if (loop->continuing == nullptr) {
        return GenerateLoop(nullptr, loop->body, {});
    }
    return GenerateLoop(nullptr, loop->body, loop->continuing->statements);
}

// The initializer runs once, before the loop's header. The condition goes to GenerateLoop as an
// exit test at the top of the body, and the continuing statement as a list of at most one element.
bool Builder::GenerateForLoopStatement(const ast::ForLoopStatement* statement) {
    Vector<const ast::Statement*, 1> continuing;
    if (statement->continuing != nullptr) {
        continuing.Push(statement->continuing);
    }
    if (statement->initializer == nullptr) {
        return GenerateLoop(statement->condition, statement->body, continuing);
    }
    // The initializer's block around the loop.
    PushScope();
    const bool ok = GenerateStatement(statement->initializer) &&
                    GenerateLoop(statement->condition, statement->body, continuing);
    PopScope();
    return ok;
}

// Writes the equivalent of `if (!condition) { break; }`. It must run after GenerateLoop has pushed
// the loop's merge id, because the break takes its target from the top of that stack.
bool Builder::GenerateLoopExitUnless(const ast::Expression* condition) {
    auto* sem = builder_.Sem().Get<sem::Expression>(condition);
    if (sem == nullptr) {
        KEST_ICE << "unknown expression type: expression without semantic information";
        return false;
    }
    auto* value = sem->As<sem::ValueExpression>();
    const core::constant::Value* constant = value != nullptr ? value->ConstantValue() : nullptr;
    uint32_t negated_id = 0;
    if (constant != nullptr) {
        // The negation of a constant is a constant, made as any other boolean one.
        negated_id = constant->AllZero() ? GenerateScalarConstant(ScalarConstant::Bool(true))
                                         : GenerateConstantNull(constant->Type());
    } else {
        // The result id is taken before the operand is generated, the same order as for `!c` in an
        // ordinary `if`, where %21 is the OpLogicalNot of the load %22. Swapping the two would
        // change the ids.
        negated_id = NextId();
        const uint32_t value_id = GenerateExpression(sem);
        if (value_id == 0) {
            return false;
        }
        const uint32_t type_id = GenerateType(builder_.TypeOf(condition)->UnwrapRef());
        if (type_id == 0 ||
            !push_function_instruction(OpLogicalNot, {type_id, negated_id, value_id})) {
            return false;
        }
    }
    if (negated_id == 0) {
        return false;
    }
    const uint32_t merge_id = NextId();
    if (!push_function_instruction(OpSelectionMerge, {merge_id, SelectionControlNone})) {
        return false;
    }
    // A true negation enters the block that breaks. A false one goes to the selection's merge
    // block, where the loop body carries on.
    const uint32_t then_id = NextId();
    if (!push_function_instruction(OpBranchConditional, {negated_id, then_id, merge_id}) ||
        !GenerateLabel(then_id) || !GenerateBreakStatement(nullptr)) {
        return false;
    }
    return GenerateLabel(merge_id);
}

// Writes a structured loop as header, body, continue block and merge block. For `loop { break; }`
// these are %13, %16, %15 and %14: the header names the merge and continue blocks, the body
// branches out to %14, and the continue block branches back to %13. The code that follows the loop
// goes into the merge block.
bool Builder::GenerateLoop(const ast::Expression* exit_unless,
                           const ast::BlockStatement* body,
                           VectorRef<const ast::Statement*> continuing) {
    const uint32_t header_id = NextId();
    // The header needs a block of its own, because the back edge jumps to it and must not repeat
    // the code before the loop.
    if (!push_function_instruction(OpBranch, {header_id}) || !GenerateLabel(header_id)) {
        return false;
    }
    const uint32_t merge_id = NextId();
    const uint32_t continue_id = NextId();
    const uint32_t body_id = NextId();
    if (!push_function_instruction(OpLoopMerge, {merge_id, continue_id, LoopControlNone})) {
        return false;
    }
    // From here on `continue` and `break` in the body find this loop on top of their stacks. The
    // back edge starts as a plain branch to the header, and a `break if` in the continuing block
    // replaces it before it is written.
    continue_stack_.Push(continue_id);
    merge_stack_.Push(merge_id);
    backedge_stack_.Push(Backedge(OpBranch, {header_id}));

    if (!push_function_instruction(OpBranch, {body_id}) || !GenerateLabel(body_id)) {
        return false;
    }

    PushScope();
    const uint64_t body_scope_opened = scope_stack_.Back().opened;
    // The exit test is generated inside the body's scope and block, so the condition is evaluated
    // anew on each iteration, before the first statement of the body.
    if ((exit_unless != nullptr && !GenerateLoopExitUnless(exit_unless)) ||
        !GenerateStatementList(body)) {
        PopScope();
        return false;
    }
    if (InsideBasicBlock() && !push_function_instruction(OpBranch, {continue_id})) {
        PopScope();
        return false;
    }
    // The continue block is written even if nothing branches to it, since the OpLoopMerge above
    // already names its id.
    if (!GenerateLabel(continue_id)) {
        PopScope();
        return false;
    }
    if (!continuing.IsEmpty()) {
        // The continuing block sees the body's variables, but not the composites made in the
        // body: a `continue` reaches the continuing block without passing them.
        PushScope();
        // With the body's opening mark, this inner scope counts as opened when the body was, which
        // is how it is kept apart from the composites made since.
        scope_stack_.Back().opened = body_scope_opened;
        // A non-empty continuing_stack_ also tells GenerateStatement to leave out a discard, so
        // the entry must be popped once the continuing statements are done.
        continuing_stack_.Push(ContinuingTargets(header_id, merge_id));
        bool ok = true;
        for (const ast::Statement* statement : continuing) {
            ok = ok && GenerateStatement(statement);
        }
        PopScope();
        if (!ok) {
            PopScope();
            return false;
        }
        continuing_stack_.Pop();
    }
    PopScope();

    KEST_ASSERT(!backedge_stack_.IsEmpty());
    if (backedge_stack_.IsEmpty()) {
        return false;
    }
    // Read only after the continuing statements, because a `break if` among them overwrites this
    // entry. A loop nested in the continuing block pushes and pops its own entry, so the top one
    // is this loop's again.
    const Backedge backedge = backedge_stack_.Back();
    if (!push_function_instruction(backedge.opcode, backedge.operands)) {
        return false;
    }
    backedge_stack_.Pop();
    merge_stack_.Pop();
    continue_stack_.Pop();
    // The entries are popped by now, so a `break` or `continue` after this label refers to the
    // enclosing construct.
    return GenerateLabel(merge_id);
}

bool Builder::GenerateBreakIfStatement(const ast::BreakIfStatement* statement) {
    KEST_ASSERT(!backedge_stack_.IsEmpty());
    const uint32_t condition_id = GenerateExpression(statement->condition);
    if (condition_id == 0) {
        return false;
    }
    // The resolver allows `break if` only as the last statement of a continuing block, so both
    // stacks have the loop's entries; without them there is nothing to branch to.
    if (backedge_stack_.IsEmpty() || continuing_stack_.IsEmpty()) {
        KEST_ICE << "break-if outside of a continuing block";
        return false;
    }
    const ContinuingTargets& targets = continuing_stack_.Back();
    // Only the condition is generated here. The branch itself is left for GenerateLoop to write as
    // the end of the continue block: true leaves the loop and false returns to the header, as in
    // `OpBranchConditional %23 %18 %17` with merge %18 and header %17.
    backedge_stack_.Back() = Backedge(
        OpBranchConditional, {condition_id, targets.break_target_id, targets.loop_header_id});
    return true;
}

// Loops and switches both push to merge_stack_, so the branch leaves the innermost of either. The
// argument is not read, which lets GenerateLoopExitUnless pass null.
bool Builder::GenerateBreakStatement(const ast::BreakStatement*) {
    if (merge_stack_.IsEmpty()) {
        KEST_ICE << "Attempted to break without a merge block";
        return false;
    }
    return push_function_instruction(OpBranch, {merge_stack_.Back()});
}

// A switch pushes nothing to continue_stack_, so a `continue` inside a case goes to the continue
// block of the enclosing loop.
bool Builder::GenerateContinueStatement(const ast::ContinueStatement*) {
    if (continue_stack_.IsEmpty()) {
        KEST_ICE << "Attempted to continue without a continue block";
        return false;
    }
    return push_function_instruction(OpBranch, {continue_stack_.Back()});
}

bool Builder::GenerateSwitchStatement(const ast::SwitchStatement* statement) {
    const uint32_t merge_id = NextId();
    merge_stack_.Push(merge_id);

    const uint32_t condition_id = GenerateExpression(statement->condition);
    if (condition_id == 0) {
        return false;
    }
    const uint32_t default_id = NextId();

    OperandList switch_operands{condition_id, default_id};
    Vector<uint32_t, 8> case_labels;
    // The labels and selector values are gathered before a clause body is generated, because
    // OpSwitch lists them all and ends the block ahead of the clauses. A clause that contains the
    // default uses default_id for its other selectors as well: `case 3, default` gives the default
    // label and the pair 3 with that same label.
    for (const ast::CaseStatement* clause : statement->body) {
        const uint32_t label = clause->ContainsDefault() ? default_id : NextId();
        case_labels.Push(label);
        auto* sem_clause = builder_.Sem().Get(clause);
        if (sem_clause == nullptr) {
            continue;
        }
        for (const sem::CaseSelector* selector : sem_clause->Selectors()) {
            // A selector without a value is the default one. It adds no pair, since OpSwitch takes
            // its default label as a separate operand.
            if (selector->Value() == nullptr) {
                continue;
            }
            switch_operands.emplace_back(LowBitsOf(selector->Value()));
            switch_operands.emplace_back(label);
        }
    }

    if (!push_function_instruction(OpSelectionMerge, {merge_id, SelectionControlNone}) ||
        !push_function_instruction(OpSwitch, std::move(switch_operands))) {
        return false;
    }

    bool has_default = false;
    for (size_t i = 0; i < statement->body.Length(); i++) {
        const ast::CaseStatement* clause = statement->body[i];
        if (!GenerateLabel(case_labels[i])) {
            return false;
        }
        PushScope();
        const bool ok = GenerateStatementList(clause->body);
        PopScope();
        if (!ok) {
            return false;
        }
        // Clauses do not fall through: one that is still open at its end branches to the merge
        // block.
        if (InsideBasicBlock() && !push_function_instruction(OpBranch, {merge_id})) {
            return false;
        }
        has_default = has_default || clause->ContainsDefault();
    }

    // OpSwitch has already named default_id. If no clause wrote that label, a block that only
    // branches to the merge block is written for it.
    if (!has_default) {
        if (!GenerateLabel(default_id) || !push_function_instruction(OpBranch, {merge_id})) {
            return false;
        }
    }
    merge_stack_.Pop();
    return GenerateLabel(merge_id);
}

}  // namespace kest::spirv::writer
