// ProgramToIR's lowering of statements, variable declarations and control flow.

#include <string>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir_impl.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"

namespace kest::wgsl::reader::program_to_ir {

// --- Blocks and the control stack ----------------------------------------------------------------

void Impl::AppendedAfterTerminator(ir::Instruction* inst) {
    // An internal error and not one in the user's program: EmitStatements stops after a statement
    // that does not fall through, so an instruction arriving here means the lowering has lost
    // track of which block is open.
    KEST_ICE << "instruction " << inst->FriendlyName() << " emitted after a terminator";
    Failed();
}

// Ends the open block. Clearing `current_block_` is what tells the rest of the lowering that
// control has left: EmitCompoundAssignment, for one, emits nothing while it is null. A caller that
// has more to emit must set `current_block_` to another block first. It must not be null on entry.
void Impl::AppendTerminator(ir::Terminator* terminator) {
    if (current_block_ == nullptr) {
        KEST_ASSERT(current_block_);
        Failed();
        return;
    }
    if (IsTerminated(current_block_)) {
        KEST_ASSERT(current_block_->Terminator() == nullptr);
        Failed();
    }
    current_block_->Append(terminator);
    current_block_ = nullptr;
}

// Ties a name scope and an entry on the control stack to a C++ scope, so that the early returns in
// the Emit functions undo both. Instances must nest strictly, since the destructor pops whatever
// is on top and does not check that it is its own entry.
class Impl::ControlScope {
  public:
    ControlScope(Impl& impl, ir::ControlInstruction* control) : impl_(impl) {
        impl_.scopes_.Push();
        impl_.control_stack_.Push(control);
    }
    ~ControlScope() {
        if (impl_.control_stack_.IsEmpty()) {
            KEST_ASSERT(!impl_.control_stack_.IsEmpty());
            impl_.Failed();
        } else {
            impl_.control_stack_.Pop();
        }
        impl_.scopes_.Pop();
    }
    // A copy would pop both stacks a second time.
    ControlScope(const ControlScope&) = delete;
    ControlScope& operator=(const ControlScope&) = delete;

  private:
    Impl& impl_;
};

// Searches from the innermost control instruction outwards, passing over each `If`. With the stack
// [Loop, Switch, If], a `break` (or_switch true) gets the Switch, while `continue` and `break if`
// (false) pass it too and get the Loop. Null when nothing encloses the statement, which callers
// must handle.
ir::ControlInstruction* Impl::FindTarget(bool or_switch) {
    // `i` is one more than the index, so the unsigned count can stop at 0 without wrapping, and an
    // empty stack skips the loop.
    for (size_t i = control_stack_.Length(); i > 0; --i) {
        ir::ControlInstruction* control = control_stack_[i - 1];
        if (control->Is<ir::Loop>() || (or_switch && control->Is<ir::Switch>())) {
            return control;
        }
    }
    return nullptr;
}

// --- Declarations --------------------------------------------------------------------------------

void Impl::EmitVariable(const ast::Variable* var) {
    // Lowers the declaration by its kind: a `var` becomes memory reached through a pointer, a
    // `let` becomes a plain value. Either way the name is bound in the innermost scope on
    // `scopes_`, so the caller must have pushed the scope the declaration belongs to.
    const sem::Variable* sem_var = sem_.Get(var);
    if (var->Is<ast::Var>()) {
        if (sem_var == nullptr) {
            AddError(var->source, "variable without semantic information");
            return;
        }
        // The semantic type of a `var` is a reference, for which the IR variable takes the
        // matching pointer type.
        auto* ref =
            sem_var->Type() != nullptr ? sem_var->Type()->As<core::type::Reference>() : nullptr;
        if (ref == nullptr) {
            AddError(var->source, "variable of no reference type");
            return;
        }
        ir::Var* ir_var = builder_.Var(PointerOf(ref));
        if (var->initializer != nullptr) {
            ir::Value* init = EmitValueExpression(var->initializer);
            if (init == nullptr) {
                // Not appended to a block yet, so it has to be destroyed here.
                ir_var->Destroy();
                return;
            }
            ir_var->SetInitializer(init);
        }
        // Appended only after the initializer has been lowered, so that the instructions computing
        // the initial value come before the variable that uses it.
        Append(ir_var);
        if (auto* global = sem_var->As<sem::GlobalVariable>()) {
            bool has_binding = false;
            bool has_group = false;
            for (const ast::Attribute* attr : var->attributes) {
                has_binding = has_binding || attr->Is<ast::BindingAttribute>();
                has_group = has_group || attr->Is<ast::GroupAttribute>();
            }
            // Both attributes must be present as well as a resolved binding point; with only one
            // of them the variable is left without a binding point.
            if (has_binding && has_group && global->BindingPoint().has_value()) {
                ir_var->SetBindingPoint(global->BindingPoint()->group,
                                        global->BindingPoint()->binding);
            }
        }
        const Symbol name = var->name->symbol;
        // Bound after the initializer, so in `var x = x + 1;` within an inner block the `x` on the
        // right still means the outer one.
        scopes_.Bind(name, ir_var->Result());
        SetName(ir_var->Result(), name);
    } else if (var->Is<ast::Let>()) {
        // Remembers the end of the block, to tell below whether lowering the initializer appended
        // anything.
        ir::Instruction* last = current_block_ != nullptr ? current_block_->Back() : nullptr;
        ir::Value* value = EmitValueExpression(var->initializer);
        if (value == nullptr) {
            return;
        }
        // Nothing was appended, so the value is a constant or existed before, as with `let b =
        // a;`. It gets a Let of its own, because SetName on the value itself would put the new
        // name on something that other code also uses. Where an instruction was appended, as for
        // `let c = a + b;`, its result takes the name directly and no Let is needed.
        if (current_block_ != nullptr && current_block_->Back() == last) {
            ir::Let* let = builder_.Make<ir::Let>(value->Type(), value);
            Append(let);
            value = let->Result();
        }
        const Symbol name = var->name->symbol;
        SetName(value, name);
        scopes_.Bind(name, value);
    } else if (var->Is<ast::Override>()) {
        AddError(var->source,
                 "found an `Override` variable. The SubstituteOverrides transform must be run "
                 "before converting to IR");
    } else if (var->Is<ast::Const>()) {
        // Every use of a constant is lowered to its value.
    } else {
        AddError(var->source, std::string("unknown variable: ") + var->ClassRecord().name);
    }
}

// --- Statements ----------------------------------------------------------------------------------

void Impl::EmitStatements(const ast::NodeList<ast::Statement>& statements) {
    // Pushes no scope of its own: callers do, and the loops depend on choosing when that scope
    // ends.
    const size_t count = statements.Length();
    for (size_t i = 0; i < count; i++) {
        const ast::Statement* stmt = statements[i];
        // The next statement's node, asked for while this one is lowered, and the memory
        // the next statements' syntax and semantic nodes lie in.
        if (i + 1 < count) {
            __builtin_prefetch(statements[i + 1]);
        }
        // Each kind of memory has its own ReadAhead. A shared one would take every switch between
        // distant arenas for a jump and start its stretch afresh each time.
        syntax_ahead_.At(stmt);
        entries_ahead_.At(sem_.EntryAddress(stmt));
        // Fetched as the base class, so that the cast below can go through the memo in
        // `statement_sems_`.
        const CastableBase* entry = sem_.Get<CastableBase>(stmt);
        semantic_ahead_.At(entry);
        EmitStatement(stmt);
        if (const sem::Statement* sem_stmt = statement_sems_.As(entry)) {
            // Without kNext, control never reaches the following statement. In `return; x = 1;`
            // the store is not lowered, which also keeps it from being emitted with no block open.
            // A statement without semantic information does not stop the walk.
            if (!sem_stmt->Behaviors().Contains(sem::Behavior::kNext)) {
                break;
            }
        }
    }
}

// Dispatches on the class of the statement, which must not be null: callers check the optional
// parts, such as an `else` or a loop's initializer, beforehand. On return `current_block_` is null
// if the statement ended the block.
void Impl::EmitStatement(const ast::Statement* stmt) {
    // The most frequent kinds first.
    if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
        EmitAssignment(assign);
    } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
        EmitVariable(decl->variable.Get());
    } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        ValueOrVecElAccess lhs = EmitExpression(compound->lhs);
        ir::Value* rhs = EmitValueExpression(compound->rhs);
        if (rhs == nullptr) {
            return;
        }
        EmitCompoundAssignment(lhs, rhs, compound->op);
    } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
        EmitIf(if_stmt);
    } else if (auto* block = stmt->As<ast::BlockStatement>()) {
        // Names declared between the braces end with the block, and may hide outer ones until
        // then.
        scopes_.Push();
        EmitStatements(block->statements);
        scopes_.Pop();
    } else if (stmt->Is<ast::BreakStatement>()) {
        ir::ControlInstruction* target = FindTarget(/* or_switch */ true);
        if (target == nullptr) {
            KEST_ASSERT(target);
            Failed();
            KEST_UNREACHABLE;
            Failed();
            return;
        }
        if (auto* loop = target->As<ir::Loop>()) {
            AppendTerminator(builder_.ExitLoop(loop));
        } else {
            AppendTerminator(builder_.ExitSwitch(target->As<ir::Switch>()));
        }
    } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
        // Only a loop will do here, so a Switch on the stack is passed over.
        auto* loop = FindTarget(/* or_switch */ false);
        if (loop == nullptr) {
            KEST_ASSERT(loop);
            Failed();
            return;
        }
        ir::Value* cond = EmitValueExpression(break_if->condition);
        if (cond == nullptr) {
            return;
        }
        AppendTerminator(builder_.BreakIf(loop->As<ir::Loop>(), cond));
    } else if (auto* call = stmt->As<ast::CallStatement>()) {
        (void)EmitValueExpression(call->expr);
    } else if (stmt->Is<ast::ContinueStatement>()) {
        ir::ControlInstruction* loop = FindTarget(/* or_switch */ false);
        if (loop == nullptr) {
            KEST_ASSERT(loop);
            Failed();
            KEST_UNREACHABLE;
            Failed();
            return;
        }
        AppendTerminator(builder_.Continue(loop->As<ir::Loop>()));
    } else if (stmt->Is<ast::DiscardStatement>()) {
        // An ordinary instruction and no terminator: in WGSL the statements after a `discard`
        // still run, so the block stays open for them.
        Append(builder_.Discard());
    } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
        EmitLoop(loop);
    } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
        EmitForLoop(for_loop);
    } else if (auto* while_stmt = stmt->As<ast::WhileStatement>()) {
        EmitWhile(while_stmt);
    } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
        if (ret->value == nullptr) {
            AppendTerminator(builder_.Return(current_function_));
        } else if (ir::Value* value = EmitValueExpression(ret->value)) {
            AppendTerminator(builder_.Return(current_function_, value));
        }
    } else if (auto* sw = stmt->As<ast::SwitchStatement>()) {
        EmitSwitch(sw);
    } else if (auto* inc = stmt->As<ast::IncrementDecrementStatement>()) {
        EmitIncrementDecrement(inc);
    } else if (stmt->Is<ast::ConstAssert>()) {
        // Checked by the resolver.
    } else {
        AddError(stmt->source, std::string("unknown statement type: ") + stmt->ClassRecord().name);
    }
}

void Impl::EmitAssignment(const ast::AssignmentStatement* assign) {
    // `_ = f();` evaluates the right side for its effects and stores nothing.
    if (assign->lhs->Is<ast::PhonyExpression>()) {
        (void)EmitValueExpression(assign->rhs);
        return;
    }
    ValueOrVecElAccess lhs = EmitExpression(assign->lhs);
    ir::Value* rhs = EmitValueExpression(assign->rhs);
    if (rhs == nullptr || current_block_ == nullptr) {
        return;
    }
    // A single vector component has no pointer of its own in the IR, so `v.y = 1.0;` stores
    // through the vector's pointer and an index. Other targets are pointers and take a plain
    // Store. If the left side could not be lowered, neither branch applies.
    if (auto* el = lhs.Element()) {
        Append(builder_.StoreVectorElement(el->vector, el->index, rhs));
    } else if (ir::Value* to = lhs.Value()) {
        Append(builder_.Store(to, rhs));
    }
}

// Emits a load, the operation and a store. The caller has lowered the target once, and the same
// pointer or element serves both load and store, so `a[f()] += 1;` calls `f` only once.
// EmitIncrementDecrement shares this path.
void Impl::EmitCompoundAssignment(const ValueOrVecElAccess& lhs,
                                  ir::Value* rhs,
                                  core::BinaryOp op) {
    if (current_block_ == nullptr) {
        return;
    }
    if (auto* el = lhs.Element()) {
        ir::LoadVectorElement* load = builder_.LoadVectorElement(el->vector, el->index);
        Append(load);
        // The loaded type is passed as the result type, so the result fits the place it is stored
        // back to.
        ir::Binary* binary = MapBinaryOp(load->Result()->Type(), load->Result(), rhs, op);
        if (binary == nullptr) {
            return;
        }
        Append(binary);
        Append(builder_.StoreVectorElement(el->vector, el->index, binary->Result()));
    } else if (ir::Value* to = lhs.Value()) {
        ir::Load* load = builder_.Load(to);
        Append(load);
        ir::Binary* binary = MapBinaryOp(load->Result()->Type(), load->Result(), rhs, op);
        if (binary == nullptr) {
            return;
        }
        Append(binary);
        Append(builder_.Store(to, binary->Result()));
    }
}

void Impl::EmitIncrementDecrement(const ast::IncrementDecrementStatement* stmt) {
    ValueOrVecElAccess lhs = EmitExpression(stmt->lhs);
    const core::type::Type* type = program_.TypeOf(stmt->lhs);
    // The operand is a reference, so it is unwrapped before the test. The literal must match its
    // type: `i--` subtracts an i32 1 when `i` is an i32, and a u32 1 otherwise.
    const bool is_signed = type != nullptr && type->UnwrapRef()->IsSignedIntegerScalar();
    ir::Value* one =
        is_signed ? builder_.Constant(core::i32(1)) : static_cast<ir::Value*>(U32Constant(1));
    EmitCompoundAssignment(lhs, one,
                           stmt->increment ? core::BinaryOp::kAdd : core::BinaryOp::kSubtract);
}

// --- Control flow --------------------------------------------------------------------------------

void Impl::EmitIf(const ast::IfStatement* stmt) {
    // Lowered before the If is made, so the condition's instructions land in the enclosing block,
    // ahead of the If.
    ir::Value* cond = EmitValueExpression(stmt->condition);
    if (cond == nullptr) {
        return;
    }
    ir::If* if_ = builder_.If(cond);
    Append(if_);
    ControlScope scope(*this, if_);
    ir::Block* saved = current_block_;
    current_block_ = if_->True();
    scopes_.Push();
    EmitStatements(stmt->body->statements);
    scopes_.Pop();
    Close([&] { return builder_.ExitIf(if_); });
    // The branch may have ended with a `break` or `return` and left `current_block_` null. What
    // follows the `if` statement belongs in the enclosing block, after the If instruction.
    current_block_ = saved;
    if (stmt->else_statement != nullptr) {
        current_block_ = if_->False();
        // The else part is either a block, which pushes its own scope, or another `if`, whose If
        // then nests inside this False block. So `else if` needs no case of its own.
        EmitStatement(stmt->else_statement);
        Close([&] { return builder_.ExitIf(if_); });
        current_block_ = saved;
    }
}

void Impl::EmitLoop(const ast::LoopStatement* stmt) {
    ir::Loop* loop = builder_.Loop();
    Append(loop);
    ControlScope scope(*this, loop);
    ir::Block* saved = current_block_;
    current_block_ = loop->Body();
    // The body's names go into the scope that ControlScope pushed, which is still open while the
    // continuing block is lowered. WGSL lets `continuing` use variables declared in the loop body,
    // so popping earlier would lose them.
    EmitStatements(stmt->body->statements);
    Close([&] { return builder_.Continue(loop); });
    current_block_ = loop->Continuing();
    if (stmt->continuing != nullptr) {
        scopes_.Push();
        EmitStatements(stmt->continuing->statements);
        scopes_.Pop();
    }
    // A closing `break if` has already ended this block and left `current_block_` null.
    Close([&] { return builder_.NextIteration(loop); });
    current_block_ = saved;
}

// Emits the test at the head of a `while` or `for` body: an If whose True block merely exits the
// If, and whose False block exits the loop. The loop's statements are not nested in the If but
// follow it in the body block, so `current_block_` is put back at the end. It needs no
// ControlScope, as no user statements are lowered inside it.
void Impl::EmitLoopCondition(ir::Loop* loop, ir::Value* cond) {
    ir::If* if_ = builder_.If(cond);
    Append(if_);
    ir::Block* body = current_block_;
    current_block_ = if_->True();
    AppendTerminator(builder_.ExitIf(if_));
    current_block_ = if_->False();
    AppendTerminator(builder_.ExitLoop(loop));
    current_block_ = body;
}

void Impl::EmitWhile(const ast::WhileStatement* stmt) {
    ir::Loop* loop = builder_.Loop();
    Append(loop);
    ControlScope scope(*this, loop);
    ir::Block* saved = current_block_;
    current_block_ = loop->Continuing();
    // A `while` has no continuing statements, so this block only leads to the next iteration. It
    // is filled first, while nothing else is being emitted.
    AppendTerminator(builder_.NextIteration(loop));
    current_block_ = loop->Body();
    // Lowered inside the body block, so that the condition is evaluated anew on every iteration.
    if (ir::Value* cond = EmitValueExpression(stmt->condition)) {
        EmitLoopCondition(loop, cond);
        EmitStatements(stmt->body->statements);
        Close([&] { return builder_.Continue(loop); });
    }
    current_block_ = saved;
}

// For `for (var i = 0; i < 3; i++)` the Initializer block holds `i`, the Body block holds the test
// and then the statements, and the Continuing block holds the increment. `i` lives in the scope
// pushed by ControlScope and so is visible in all three.
void Impl::EmitForLoop(const ast::ForLoopStatement* stmt) {
    ir::Loop* loop = builder_.Loop();
    Append(loop);
    ControlScope scope(*this, loop);
    ir::Block* saved = current_block_;
    if (stmt->initializer != nullptr) {
        current_block_ = loop->Initializer();
        EmitStatement(stmt->initializer);
        Close([&] { return builder_.NextIteration(loop); });
        current_block_ = saved;
    }
    current_block_ = loop->Body();
    bool ok = true;
    if (stmt->condition != nullptr) {
        if (ir::Value* cond = EmitValueExpression(stmt->condition)) {
            EmitLoopCondition(loop, cond);
        } else {
            ok = false;
        }
    }
    if (ok) {
        // The body gets a scope inside the one of the initializer, so it may declare another `i`.
        // That scope is popped before the continuing statement, which must see the loop's `i` and
        // not the body's.
        scopes_.Push();
        EmitStatements(stmt->body->statements);
        scopes_.Pop();
        Close([&] { return builder_.Continue(loop); });
        if (stmt->continuing != nullptr) {
            current_block_ = loop->Continuing();
            EmitStatement(stmt->continuing);
            if (current_block_ != nullptr) {
                AppendTerminator(builder_.NextIteration(loop));
            }
        }
    }
    current_block_ = saved;
}

void Impl::EmitSwitch(const ast::SwitchStatement* stmt) {
    // Evaluated once, in the enclosing block, before the Switch.
    ir::Value* cond = EmitValueExpression(stmt->condition);
    if (cond == nullptr) {
        return;
    }
    const sem::SwitchStatement* sem_switch = sem_.Get(stmt);
    ir::Switch* sw = builder_.Switch(cond);
    Append(sw);
    ControlScope scope(*this, sw);
    if (sem_switch == nullptr) {
        AddError(stmt->source, "switch without semantic information");
        return;
    }
    for (const sem::CaseStatement* sem_case : sem_switch->Cases()) {
        Vector<ir::Constant*, 4> selectors;
        for (const sem::CaseSelector* selector : sem_case->Selectors()) {
            if (selector->IsDefault()) {
                // A null selector marks the default, so `case 1, default:` gives a list of the
                // constant 1 and null, and both lead to the same block.
                selectors.Push(nullptr);
            } else if (ir::Constant* c = CloneConstant(selector->Value())) {
                selectors.Push(c);
            } else {
                KEST_UNREACHABLE << "constant clone failed";
                Failed();
            }
        }
        ir::Block* case_block = builder_.Case(sw, selectors);
        ir::Block* saved = current_block_;
        current_block_ = case_block;
        scopes_.Push();
        EmitStatements(sem_case->Declaration()->body->statements);
        scopes_.Pop();
        // WGSL cases do not fall through: a body that runs to its end leaves the switch.
        Close([&] { return builder_.ExitSwitch(sw); });
        current_block_ = saved;
    }
}

}  // namespace kest::wgsl::reader::program_to_ir
