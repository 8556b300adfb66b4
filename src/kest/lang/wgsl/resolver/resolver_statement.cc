// Resolution of statement lists, statement scopes and the statements that are not control flow.
#include <utility>

#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/while_statement.h"

namespace kest::wgsl::resolver {

using resolver_detail::ExactlyAs;
using resolver_detail::ScopedPush;

namespace {

/// The deepest statement scope accepted, the function body counting as the first.
constexpr uint32_t kMaxStatementDepth = 127;

/// The attributes a statement carries, with the words that name the statement kind in errors;
/// none for statements that take no attributes.
struct StatementAttributes {
    const VectorRef<const ast::Attribute*> attributes;
    const char* use = nullptr;
};

// Picks the attribute list by exact class: the statement's class record is compared by address
// with the record of each candidate, so a class derived from one of these would not match. That
// equality is also what makes the unchecked static_cast valid. A kind added here gets its
// attributes handled in StatementScopeImpl; a kind that falls through to the end has its
// attributes left alone there.
StatementAttributes AttributesOf(const ast::Statement* statement) {
    const ClassInfo* record = &statement->ClassRecord();
    if (record == &ClassInfo::Of<ast::BlockStatement>()) {
        // The words become the tail of a message, as in "@must_use is not valid for block
        // statements".
        return {static_cast<const ast::BlockStatement*>(statement)->attributes, "block statements"};
    }
    if (record == &ClassInfo::Of<ast::ForLoopStatement>()) {
        return {static_cast<const ast::ForLoopStatement*>(statement)->attributes, "for statements"};
    }
    if (record == &ClassInfo::Of<ast::IfStatement>()) {
        return {static_cast<const ast::IfStatement*>(statement)->attributes, "if statements"};
    }
    if (record == &ClassInfo::Of<ast::LoopStatement>()) {
        return {static_cast<const ast::LoopStatement*>(statement)->attributes, "loop statements"};
    }
    if (record == &ClassInfo::Of<ast::SwitchStatement>()) {
        return {static_cast<const ast::SwitchStatement*>(statement)->attributes,
                "switch statements"};
    }
    if (record == &ClassInfo::Of<ast::WhileStatement>()) {
        return {static_cast<const ast::WhileStatement*>(statement)->attributes, "while statements"};
    }
    // A null use, rather than an empty list, tells StatementScopeImpl to skip attribute handling.
    // An `if` without attributes still returns a use and so still reaches ApplySeverities.
    return {{}, nullptr};
}

}  // namespace

// Dispatches on the exact class of the statement. For blocks, loops and `if` the semantic node is
// created here and handed over, because those methods take the node as a parameter; the remaining
// kinds are passed the syntax node alone. A null result means failure, and Statements stops at the
// first one.
sem::Statement* Resolver::Statement(const ast::Statement* statement) {
    if (auto* block = ExactlyAs<ast::BlockStatement>(statement)) {
        auto* node = CreateStatement<sem::BlockStatement>(block);
        return BlockStatement(block, node);
    }
    if (auto* for_loop = ExactlyAs<ast::ForLoopStatement>(statement)) {
        auto* node = CreateStatement<sem::ForLoopStatement>(for_loop);
        return ForLoopStatement(for_loop, node);
    }
    if (auto* loop = ExactlyAs<ast::LoopStatement>(statement)) {
        auto* node = CreateStatement<sem::LoopStatement>(loop);
        return LoopStatement(loop, node);
    }
    if (auto* while_loop = ExactlyAs<ast::WhileStatement>(statement)) {
        auto* node = CreateStatement<sem::WhileStatement>(while_loop);
        return WhileStatement(while_loop, node);
    }
    if (auto* if_statement = ExactlyAs<ast::IfStatement>(statement)) {
        auto* node = CreateStatement<sem::IfStatement>(if_statement);
        return IfStatement(if_statement, node);
    }
    if (auto* switch_statement = ExactlyAs<ast::SwitchStatement>(statement)) {
        return SwitchStatement(switch_statement);
    }
    if (auto* assignment = ExactlyAs<ast::AssignmentStatement>(statement)) {
        return AssignmentStatement(assignment);
    }
    if (auto* break_statement = ExactlyAs<ast::BreakStatement>(statement)) {
        return BreakStatement(break_statement);
    }
    if (auto* break_if = ExactlyAs<ast::BreakIfStatement>(statement)) {
        return BreakIfStatement(break_if);
    }
    if (auto* call = ExactlyAs<ast::CallStatement>(statement)) {
        return CallStatement(call);
    }
    if (auto* compound = ExactlyAs<ast::CompoundAssignmentStatement>(statement)) {
        return CompoundAssignmentStatement(compound);
    }
    if (auto* continue_statement = ExactlyAs<ast::ContinueStatement>(statement)) {
        return ContinueStatement(continue_statement);
    }
    if (auto* discard = ExactlyAs<ast::DiscardStatement>(statement)) {
        return DiscardStatement(discard);
    }
    if (auto* increment = ExactlyAs<ast::IncrementDecrementStatement>(statement)) {
        return IncrementDecrementStatement(increment);
    }
    if (auto* return_statement = ExactlyAs<ast::ReturnStatement>(statement)) {
        return ReturnStatement(return_statement);
    }
    if (auto* declaration = ExactlyAs<ast::VariableDeclStatement>(statement)) {
        return VariableDeclStatement(declaration);
    }
    if (auto* assertion = ExactlyAs<ast::ConstAssert>(statement)) {
        return ConstAssert(assertion);
    }
    // Clauses belong to a switch, so one that arrives here as an ordinary statement of a list is
    // an error.
    if (statement->Is<ast::CaseStatement>()) {
        AddError("case statement can only be used inside a switch statement", statement->source);
        return nullptr;
    }
    // Reached when no test above matched. The class name goes into the message so that a statement
    // kind added without a branch here can be told from it.
    AddError("unknown statement type: " + std::string(statement->ClassRecord().name),
             statement->source);
    return nullptr;
}

// Runs body with node as the current statement, and is where attributes, nesting depth and the
// current-statement state are handled for the statement methods. The order matters: the node is
// registered, attributes are processed, the state is saved and replaced, the depth is checked,
// body runs, and the state is put back. A false result comes from a bad attribute, from too deep a
// nesting or from body itself.
bool Resolver::StatementScopeImpl(const ast::Statement* statement,
                                  sem::Statement* node,
                                  resolver_detail::BodyRef body) {
    // Registered before the attributes and the body are looked at, so the statement already has
    // its semantic node while its children resolve.
    sem_info_.Add(statement, node);
    CountInFunction(node);
    // Pushed before the attributes are read and held until the function returns, so the scope
    // spans both the DiagnosticControl calls below and the whole body.
    ScopedPush diagnostic_scope(validator_.DiagnosticFilters());

    const StatementAttributes attributes = AttributesOf(statement);
    if (attributes.use != nullptr) {
        for (const ast::Attribute* attribute : attributes.attributes) {
            // The returns in this block come before any member state is replaced, so they have
            // nothing to restore. A new early return placed after the saves below would have to
            // restore all three members.
            if (!Mark(attribute)) {
                return false;
            }
            // A diagnostic attribute is the one kind accepted here; any other ends the resolution
            // of the statement with an error that names the statement kind.
            if (auto* diagnostic = attribute->As<ast::DiagnosticAttribute>()) {
                DiagnosticControl(diagnostic->control);
                continue;
            }
            ErrorInvalidAttribute(attribute, attributes.use);
            return false;
        }
        // Checked after the loop, when the list is known to hold nothing but diagnostic
        // attributes.
        if (!validator_.NoDuplicateAttributes(attributes.attributes)) {
            return false;
        }
        ApplySeverities(node);
    }

    // Kept in locals of this call, so nested statements each restore the state of their own parent
    // as the recursion unwinds.
    sem::Statement* const saved_statement = current_statement_;
    sem::CompoundStatement* const saved_compound = current_compound_statement_;
    const uint32_t saved_depth = statement_depth_;
    current_statement_ = node;
    // A simple statement leaves the current compound statement unchanged. VariableDeclStatement
    // depends on this: inside its own scope the compound is still the enclosing one, which
    // receives the declaration.
    if (auto* compound = node->As<sem::CompoundStatement>()) {
        current_compound_statement_ = compound;
    }
    // The function body has depth 1, so a block directly in it has depth 2 and the 126th nested
    // block has depth 127, the last one accepted. The next level makes 128 and is refused.
    statement_depth_++;

    bool ok = false;
    // Testing before body runs stops the recursion at the limit, so input nested far deeper cannot
    // go on using the stack. The error lands on the first statement that is too deep.
    if (statement_depth_ > kMaxStatementDepth) {
        AddError("statement nesting depth / chaining length exceeds limit of 127",
                 statement->source);
    } else {
        ok = body();
    }

    // Shared by success, a failing body and the depth error, so the caller finds its own
    // statement, compound and depth again in all three cases.
    current_statement_ = saved_statement;
    current_compound_statement_ = saved_compound;
    statement_depth_ = saved_depth;
    return ok;
}

// Resolves a list in order and stores its combined behaviours on the current statement, so it must
// run inside the scope of the statement that owns the list. For `if c { return; } return; let x =
// 1;` the set goes from {Next} to {Return, Next}, then to {Return}; the `let` is still resolved
// but adds nothing, being unreachable.
bool Resolver::Statements(VectorRef<const ast::Statement*> statements) {
    // Starting from {Next} gives an empty list the right answer: control falls straight through.
    sem::Behaviors behaviors{sem::Behavior::kNext};
    bool reachable = true;
    for (const ast::Statement* statement : statements) {
        if (!Mark(statement)) {
            return false;
        }
        sem::Statement* resolved = Statement(statement);
        if (resolved == nullptr) {
            return false;
        }
        // Set once the statement has resolved, so code that runs while it resolves cannot read
        // this flag yet.
        resolved->SetIsReachable(reachable);
        if (reachable) {
            // Next stands for reaching this statement, which has now happened. It comes back if
            // the statement itself can complete; without the removal a list ending in `return`
            // would still claim to fall through.
            behaviors.Remove(sem::Behavior::kNext);
            behaviors.Add(resolved->Behaviors());
        }
        // Once false it stays false for the rest of the list, whatever the later statements do.
        reachable = reachable && resolved->Behaviors().Contains(sem::Behavior::kNext);
    }
    // Each nested scope has restored the pointer by now, so this is the owner of the list and not
    // its last statement.
    current_statement_->SetBehaviors(behaviors);
    return validator_.Statements(statements);
}

// Needs no SetBehaviors of its own: the scope makes node current, and Statements writes the set
// there.
sem::BlockStatement* Resolver::BlockStatement(const ast::BlockStatement* statement,
                                              sem::BlockStatement* node) {
    return StatementScope(statement, node, [&] { return Statements(statement->statements); });
}

// Return is in the set from the start, and Next can never join it. In `return g();` the call
// contributes {Next}, which is subtracted, leaving {Return}.
sem::Statement* Resolver::ReturnStatement(const ast::ReturnStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        sem::Behaviors behaviors{sem::Behavior::kReturn};
        // Stands for a bare `return;`, so the validator can compare two types whether or not a
        // value was written.
        const core::type::Type* value_type = types_.GetVoid();
        const core::type::Type* return_type = current_function_->ReturnType();
        if (statement->value != nullptr) {
            const sem::ValueExpression* value = Load(ValueExpression(statement->value));
            if (value == nullptr) {
                return false;
            }
            // With a void return type there is nothing to convert to. The value keeps its own type
            // and the validator gets to compare it with void.
            if (!return_type->Is<core::type::Void>()) {
                value = Materialize(value, return_type);
                if (value == nullptr) {
                    return false;
                }
            }
            behaviors.Add(value->Behaviors() - sem::Behavior::kNext);
            value_type = value->Type();
        }
        node->SetBehaviors(behaviors);
        return validator_.Return(statement, return_type, value_type, current_statement_);
    });
}

// The behaviours are left as the node was created with, and the tests expect {Next}: in WGSL
// `discard` does not end the function, so statements after it stay reachable.
sem::Statement* Resolver::DiscardStatement(const ast::DiscardStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        current_function_->SetDiscardStatement(node);
        return true;
    });
}

sem::Statement* Resolver::VariableDeclStatement(const ast::VariableDeclStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        if (!Mark(statement->variable)) {
            return false;
        }
        auto* variable = As<sem::LocalVariable>(Variable(statement->variable, false));
        if (variable == nullptr) {
            return false;
        }
        // The declaration is hung on the enclosing compound statement, since this statement's own
        // node is not a compound and did not replace it.
        current_compound_statement_->AddDecl(variable);
        // An initializer can contain calls, so its behaviours become those of the statement;
        // without one the node keeps its initial set.
        if (const sem::ValueExpression* initializer = variable->Initializer()) {
            node->SetBehaviors(initializer->Behaviors());
        }
        return validator_.Variable(variable);
    });
}

// Handles both a real store and the phony form `_ = value`, which evaluates the right side but has
// no target. The right side is therefore converted, and the left side counted, just for real
// stores.
sem::Statement* Resolver::AssignmentStatement(const ast::AssignmentStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(statement->lhs);
        if (lhs == nullptr) {
            return false;
        }
        const bool is_phony = ExactlyAs<ast::PhonyExpression>(statement->lhs.Get()) != nullptr;
        const sem::ValueExpression* rhs = ValueExpression(statement->rhs);
        if (rhs == nullptr) {
            return false;
        }
        if (!is_phony) {
            // The left side is a reference, so the target is the type behind it. With an f32
            // variable, `f = 1` turns the abstract literal into an f32.
            rhs = Materialize(rhs, lhs->Type()->UnwrapRef());
            if (rhs == nullptr) {
                return false;
            }
        }
        // Done for the phony form too: `_ = v` counts as reading v.
        rhs = Load(rhs);
        if (rhs == nullptr) {
            return false;
        }
        sem::Behaviors behaviors = rhs->Behaviors();
        if (!is_phony) {
            behaviors.Add(lhs->Behaviors());
            RegisterStore(lhs);
        }
        node->SetBehaviors(behaviors);
        return validator_.Assignment(statement, sem_helper_.TypeOf(statement->rhs));
    });
}

// The operator decides the types here: the overload is chosen from both operands first, and the
// right side is then converted to what that overload takes.
sem::Statement* Resolver::CompoundAssignmentStatement(
    const ast::CompoundAssignmentStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(statement->lhs);
        if (lhs == nullptr) {
            return false;
        }
        const sem::ValueExpression* rhs = ValueExpression(statement->rhs);
        if (rhs == nullptr) {
            return false;
        }
        RegisterStore(lhs);
        node->SetBehaviors(rhs->Behaviors() + lhs->Behaviors());

        // An operation is evaluated no earlier than its later operand, hence the larger of the two
        // stages.
        const core::EvaluationStage stage = std::max(lhs->Stage(), rhs->Stage());
        const SelectedOperator* overload =
            OperatorOverload(statement->op, lhs->Type(), rhs->Type(), stage, statement->source,
                             /* is_compound */ true);
        if (overload == nullptr) {
            return false;
        }
        // Index 1 is the right operand. For `x += 1` with x an f32, the overload takes two f32
        // values and the literal 1 becomes an f32.
        rhs = Load(Materialize(rhs, overload->parameter_types[1]));
        if (rhs == nullptr) {
            return false;
        }
        // What gets stored is the result of the operator, so its return type is checked against
        // the target, not the type of the right side.
        return validator_.Assignment(statement, overload->return_type);
    });
}

// There is no right side to convert or load, so the behaviours are those of the target expression
// alone.
sem::Statement* Resolver::IncrementDecrementStatement(
    const ast::IncrementDecrementStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* lhs = ValueExpression(statement->lhs);
        if (lhs == nullptr) {
            return false;
        }
        node->SetBehaviors(lhs->Behaviors());
        RegisterStore(lhs);
        return validator_.IncrementDecrementStatement(statement);
    });
}

sem::Statement* Resolver::CallStatement(const ast::CallStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* call = ValueExpression(statement->expr);
        if (call == nullptr) {
            return false;
        }
        // The callee's effect on control flow arrives through the call expression; a call to an
        // empty function gives {Next}.
        node->SetBehaviors(call->Behaviors());
        return true;
    });
}

}  // namespace kest::wgsl::resolver
