// Resolution of `if`, `switch`, the loops, `break`, `break if` and `continue`.
#include <utility>

#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/break_if_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/while_statement.h"

namespace kest::wgsl::resolver {

using resolver_detail::ScopedAssignment;

// Resolves WGSL control-flow statements into semantic nodes and works out for each node the set of
// ways control can leave it: kNext, kBreak, kContinue and whatever else its children contribute.
// The work runs inside a StatementScope callback, where returning false abandons the statement and
// makes the scope yield null. Child expressions and blocks are resolved first, their behavior sets
// are merged, and the parent then removes the exits it absorbs, as a loop does with kBreak.
// Statement resolvers store the final set on the node before calling the validator. A switch also
// settles one integer type that its condition and case selectors share.
sem::IfStatement* Resolver::IfStatement(const ast::IfStatement* statement, sem::IfStatement* node) {
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* condition = Load(ValueExpression(statement->condition));
        if (condition == nullptr) {
            return false;
        }
        node->SetCondition(condition);
        // Finishing the condition only leads into a branch, so its kNext must not count as leaving
        // the if. Were it kept, an if whose two branches both end in {kBreak} would come out as
        // {kNext, kBreak} and seem able to fall through.
        sem::Behaviors behaviors = condition->Behaviors() - sem::Behavior::kNext;

        if (!Mark(statement->body)) {
            return false;
        }
        auto* body = CreateStatement<sem::BlockStatement>(statement->body);
        if (!BlockStatement(statement->body, body)) {
            return false;
        }
        behaviors.Add(body->Behaviors());

        if (const ast::Statement* else_statement = statement->else_statement) {
            if (!Mark(else_statement)) {
                return false;
            }
            // The else part is held as a general statement, not a block, so it goes through the
            // general Statement dispatch instead of BlockStatement.
            sem::Statement* else_node = Statement(else_statement);
            if (else_node == nullptr) {
                return false;
            }
            behaviors.Add(else_node->Behaviors());
        } else {
            // Without an else, a false condition skips the body. A body of {kBreak} therefore
            // gives {kBreak, kNext} for the whole if.
            behaviors.Add(sem::Behavior::kNext);
        }
        node->SetBehaviors(behaviors);
        return validator_.IfStatement(node);
    });
}

// Runs in two passes over the clauses. The first resolves the selector expressions to find a
// common type; the second resolves each clause against that type. The passes can't be merged,
// because a later selector may still change the type that earlier ones have to be converted to.
sem::Statement* Resolver::SwitchStatement(const ast::SwitchStatement* statement) {
    auto* node = CreateStatement<sem::SwitchStatement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* condition = Load(ValueExpression(statement->condition));
        if (condition == nullptr) {
            return false;
        }
        sem::Behaviors behaviors = condition->Behaviors() - sem::Behavior::kNext;

        Vector<const core::type::Type*, 8> types;
        types.Push(condition->Type()->UnwrapRef());
        for (const ast::CaseStatement* clause : statement->body) {
            for (const ast::CaseSelector* selector : clause->selectors) {
                // A selector without an expression is the default one; it has no type to add.
                if (selector->expr == nullptr) {
                    continue;
                }
                const sem::ValueExpression* value = ValueExpression(selector->expr);
                if (value == nullptr) {
                    return false;
                }
                types.Push(value->Type()->UnwrapRef());
            }
        }
        const core::type::Type* common = core::type::Type::Common(types);
        // From here on the type is an integer scalar and not null. A u32 condition with selectors
        // 1 and 2u settles on u32, while operands with no common type, or with f32 as their common
        // type, fall back to i32.
        if (common == nullptr || !common->IsIntegerScalar()) {
            common = types_.GetI32();
        }
        if (Materialize(condition, common) == nullptr) {
            return false;
        }

        for (const ast::Attribute* attribute : statement->body_attributes) {
            if (!Mark(attribute)) {
                return false;
            }
            // Diagnostic attributes are the one kind accepted on a switch body; anything else is
            // reported and fails the switch.
            if (auto* diagnostic = attribute->As<ast::DiagnosticAttribute>()) {
                DiagnosticControl(diagnostic->control);
                continue;
            }
            ErrorInvalidAttribute(attribute, "switch body");
            return false;
        }
        if (!validator_.NoDuplicateAttributes(statement->body_attributes)) {
            return false;
        }

        for (const ast::CaseStatement* clause : statement->body) {
            if (!Mark(clause)) {
                return false;
            }
            auto* case_node = CreateStatement<sem::CaseStatement>(clause);
            if (!CaseStatement(clause, case_node, common)) {
                return false;
            }
            behaviors.Add(case_node->Behaviors());
            node->AddCase(case_node);
            ApplySeverities(case_node);
        }

        // A break inside a clause ends the switch and no more, so it turns into kNext here and is
        // hidden from enclosing loops. Clauses of {kBreak} and {kContinue} merge to {kBreak,
        // kContinue} and leave the switch as {kContinue, kNext}. The test has to come before the
        // removal below.
        if (behaviors.Contains(sem::Behavior::kBreak)) {
            behaviors.Add(sem::Behavior::kNext);
        }
        behaviors.Remove(sem::Behavior::kBreak);
        node->SetBehaviors(behaviors);
        return validator_.SwitchStatement(statement);
    });
}

// Expects SwitchStatement to have resolved the selector expressions already: it looks up their
// semantic values and converts them to the given type instead of resolving them a second time.
sem::CaseStatement* Resolver::CaseStatement(const ast::CaseStatement* statement,
                                            sem::CaseStatement* node,
                                            const core::type::Type* type) {
    return StatementScope(statement, node, [&] {
        for (const ast::CaseSelector* selector : statement->selectors) {
            if (!Mark(selector)) {
                return false;
            }
            // The constant-only limit lasts for one loop iteration and is undone on continue and
            // on early return too, so the clause body below is resolved under the limit that was
            // in force before.
            ScopedAssignment<StageLimit> limit(
                stage_limit_, StageLimit{core::EvaluationStage::kConstant, "case selector"});
            if (selector->expr == nullptr) {
                // A null value marks the default selector, which is why a missing constant further
                // down has to be an error and can't be stored.
                node->AddSelector(builder_->create<sem::CaseSelector>(selector, nullptr));
                continue;
            }
            const sem::ValueExpression* value =
                Materialize(sem_helper_.GetValue(selector->expr), type);
            if (value == nullptr) {
                return false;
            }
            if (!value->Type()->IsAnyOf<core::type::I32, core::type::U32>()) {
                AddError("case selector must be an i32 or u32 value", selector->source);
                return false;
            }
            if (value->ConstantValue() == nullptr) {
                AddError("case selector must be a constant expression", selector->source);
                return false;
            }
            node->AddSelector(
                builder_->create<sem::CaseSelector>(selector, value->ConstantValue()));
        }

        if (!Mark(statement->body)) {
            return false;
        }
        auto* body = CreateStatement<sem::BlockStatement>(statement->body);
        if (!BlockStatement(statement->body, body)) {
            return false;
        }
        node->SetBody(body);
        // Selectors add nothing to the behaviors; the clause leaves exactly as its body does.
        node->SetBehaviors(body->Behaviors());
        return true;
    });
}

// Shared by the for and while resolvers. It merges the body's behaviors into the caller's set and
// leaves that set untouched on failure. The body must be a LoopBlockStatement, since
// ContinueStatement searches for that class.
bool Resolver::LoopBody(const ast::BlockStatement* body, sem::Behaviors& behaviors) {
    if (!Mark(body)) {
        return false;
    }
    auto* node = CreateStatement<sem::LoopBlockStatement>(body);
    if (!StatementScope(body, node, [&] { return Statements(body->statements); })) {
        return false;
    }
    behaviors.Add(node->Behaviors());
    return true;
}

// Does not use LoopBody, because the continuing block has to be resolved while the body's scope is
// still open, which makes it a child of the body and not a sibling.
sem::LoopStatement* Resolver::LoopStatement(const ast::LoopStatement* statement,
                                            sem::LoopStatement* node) {
    return StatementScope(statement, node, [&] {
        if (!Mark(statement->body)) {
            return false;
        }
        auto* body = CreateStatement<sem::LoopBlockStatement>(statement->body);
        return StatementScope(statement->body, body, [&] {
                   if (!Statements(statement->body->statements)) {
                       return false;
                   }
                   sem::Behaviors behaviors = body->Behaviors();

                   if (const ast::BlockStatement* continuing = statement->continuing) {
                       if (!Mark(continuing)) {
                           return false;
                       }
                       auto* continuing_node =
                           CreateStatement<sem::LoopContinuingBlockStatement>(continuing);
                       if (!StatementScope(continuing, continuing_node,
                                           [&] { return Statements(continuing->statements); })) {
                           return false;
                       }
                       // A `break if` in the continuing block reaches the loop through this merge,
                       // so it must happen before kBreak is tested.
                       behaviors.Add(continuing_node->Behaviors());
                   }

                   // A loop has no condition, so only a break lets control go on after it. A body
                   // of {kNext} with no continuing block gives an empty set, whereas {kNext}
                   // merged with {kNext, kBreak} gives {kNext}.
                   if (behaviors.Contains(sem::Behavior::kBreak)) {
                       behaviors.Add(sem::Behavior::kNext);
                   } else {
                       behaviors.Remove(sem::Behavior::kNext);
                   }
                   // Both exits are used up by this loop and must not reach an outer one.
                   behaviors.Remove(
                       sem::Behaviors{sem::Behavior::kBreak, sem::Behavior::kContinue});
                   node->SetBehaviors(behaviors);
                   return validator_.LoopStatement(node);
               }) != nullptr;
    });
}

// Initializer, condition and continuing part may each be absent. Those present are resolved in
// source order ahead of the body, and all of them feed one behavior set.
sem::ForLoopStatement* Resolver::ForLoopStatement(const ast::ForLoopStatement* statement,
                                                  sem::ForLoopStatement* node) {
    return StatementScope(statement, node, [&] {
        sem::Behaviors behaviors{sem::Behavior::kNext};
        if (const ast::Statement* initializer = statement->initializer) {
            if (!Mark(initializer)) {
                return false;
            }
            sem::Statement* initializer_node = Statement(initializer);
            if (initializer_node == nullptr) {
                return false;
            }
            behaviors.Add(initializer_node->Behaviors());
        }
        if (statement->condition != nullptr) {
            const sem::ValueExpression* condition = Load(ValueExpression(statement->condition));
            if (condition == nullptr) {
                return false;
            }
            node->SetCondition(condition);
            behaviors.Add(condition->Behaviors());
        }
        if (const ast::Statement* continuing = statement->continuing) {
            if (!Mark(continuing)) {
                return false;
            }
            sem::Statement* continuing_node = Statement(continuing);
            if (continuing_node == nullptr) {
                return false;
            }
            behaviors.Add(continuing_node->Behaviors());
        }

        if (!LoopBody(statement->body, behaviors)) {
            return false;
        }

        // Must be computed before kBreak is removed. With no condition and a body of {kNext,
        // kContinue} the result is empty, as the loop can't end normally; adding a condition makes
        // it {kNext}.
        const bool exits =
            statement->condition != nullptr || behaviors.Contains(sem::Behavior::kBreak);
        behaviors.Remove(
            sem::Behaviors{sem::Behavior::kNext, sem::Behavior::kBreak, sem::Behavior::kContinue});
        if (exits) {
            behaviors.Add(sem::Behavior::kNext);
        }
        node->SetBehaviors(behaviors);
        return validator_.ForLoopStatement(node);
    });
}

// Unlike a for loop, the condition is required, so the loop can end without a break and kNext is
// in the result whatever the body does.
sem::WhileStatement* Resolver::WhileStatement(const ast::WhileStatement* statement,
                                              sem::WhileStatement* node) {
    return StatementScope(statement, node, [&] {
        sem::Behaviors behaviors{sem::Behavior::kNext};
        const sem::ValueExpression* condition = Load(ValueExpression(statement->condition));
        if (condition == nullptr) {
            return false;
        }
        node->SetCondition(condition);
        behaviors.Add(condition->Behaviors());

        if (!LoopBody(statement->body, behaviors)) {
            return false;
        }
        behaviors.Remove(sem::Behaviors{sem::Behavior::kBreak, sem::Behavior::kContinue});
        behaviors.Add(sem::Behavior::kNext);
        node->SetBehaviors(behaviors);
        return validator_.WhileStatement(node);
    });
}

sem::Statement* Resolver::BreakStatement(const ast::BreakStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        // kNext is left out because nothing after a plain break in the same block is reached.
        node->SetBehaviors(sem::Behaviors{sem::Behavior::kBreak});
        return validator_.BreakStatement(node, current_statement_);
    });
}

sem::Statement* Resolver::BreakIfStatement(const ast::BreakIfStatement* statement) {
    auto* node = CreateStatement<sem::BreakIfStatement>(statement);
    return StatementScope(statement, node, [&] {
        const sem::ValueExpression* condition = Load(ValueExpression(statement->condition));
        if (condition == nullptr) {
            return false;
        }
        node->SetCondition(condition);
        // The condition's own kNext is kept, since a false condition carries on: {kNext} becomes
        // {kNext, kBreak}, where a plain break has {kBreak} alone.
        node->SetBehaviors(condition->Behaviors() + sem::Behavior::kBreak);
        return validator_.BreakIfStatement(node, current_statement_);
    });
}

// Besides setting its behavior, records on the enclosing loop body the first continue and how many
// declarations the body held at that point.
sem::Statement* Resolver::ContinueStatement(const ast::ContinueStatement* statement) {
    auto* node = CreateStatement<sem::Statement>(statement);
    return StatementScope(statement, node, [&] {
        node->SetBehaviors(sem::Behaviors{sem::Behavior::kContinue});
        // The body of the innermost loop: switches and ifs on the way are passed through.
        for (const sem::Statement* s = node; s != nullptr; s = s->Parent()) {
            // Compares for the exact class, so a class derived from LoopBlockStatement would not
            // match and the walk would go on to its parent.
            if (&s->ClassRecord() == &ClassInfo::Of<sem::LoopBlockStatement>()) {
                auto* body = const_cast<sem::LoopBlockStatement*>(
                    static_cast<const sem::LoopBlockStatement*>(s));
                // Only the first continue counts. If it comes after two declarations, 2 is stored,
                // and another continue after a third declaration leaves that value alone.
                if (body->FirstContinue() == nullptr) {
                    body->SetFirstContinue(statement, body->Decls().Count());
                }
                // Stops even when nothing was recorded, so that outer loop bodies aren't marked by
                // a continue belonging to an inner loop.
                break;
            }
        }
        // Also reached when the walk found no loop body; in that case nothing was recorded and the
        // verdict is left to the validator.
        return validator_.ContinueStatement(node, current_statement_);
    });
}

}  // namespace kest::wgsl::resolver
