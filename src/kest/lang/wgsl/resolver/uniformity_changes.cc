// What each loop and switch of a function may change: found before the function's graph is built.

#include <memory>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/loop_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/lang/wgsl/sem/while_statement.h"

namespace kest::wgsl::resolver {
namespace {

bool IsConstruct(const sem::Statement* statement) {
    return statement->IsAnyOf<sem::LoopStatement, sem::ForLoopStatement, sem::WhileStatement,
                              sem::SwitchStatement>();
}

/// The innermost loop or switch whose processing runs `statement`: the statement itself when it
/// is one (a call in its condition), else the nearest around it; null at the function's level.
const sem::Statement* InnermostConstruct(const sem::Statement* statement) {
    for (const sem::Statement* s = statement; s != nullptr; s = s->Parent()) {
        if (IsConstruct(s)) {
            return s;
        }
    }
    return nullptr;
}

}  // namespace

void UniformityAnalyzer::FindChanges(const sem::Function* function,
                                     const ast::BlockStatement* body) {
    // The calls that pass pointers into user functions, whose contents the callee may change,
    // go to the innermost construct around them: they lie in expressions, which the walk below
    // does not enter.
    for (const sem::Call* call : function->DirectCalls()) {
        if (!Is<sem::Function>(call->Target())) {
            continue;
        }
        bool placed = false;
        const sem::Statement* construct = nullptr;
        for (const ast::Expression* argument : call->Declaration()->args) {
            const sem::ValueExpression* sem_argument = sem_.Get(argument);
            if (sem_argument == nullptr || !sem_argument->Type()->Is<core::type::Pointer>()) {
                continue;
            }
            const sem::Variable* root = sem_argument->RootIdentifier();
            if (root == nullptr || Is<sem::GlobalVariable>(root)) {
                continue;
            }
            if (!placed) {
                placed = true;
                if (call->Stmt() == nullptr) {
                    state_->carry_everything = true;
                    return;
                }
                construct = InnermostConstruct(call->Stmt());
            }
            if (construct != nullptr) {
                ChangesOf(construct).Add(root);
            }
        }
    }
    Vector<ChangedVariables*, 8> open;
    FindChangesIn(body, open);
}

UniformityAnalyzer::ChangedVariables& UniformityAnalyzer::ChangesOf(
    const sem::Statement* construct) {
    return *state_->changes.GetOrCreate(construct, [&] {
        state_->change_lists.Push(std::make_unique<ChangedVariables>());
        return state_->change_lists.Back().get();
    });
}

void UniformityAnalyzer::FindChangesIn(const ast::Statement* statement,
                                       Vector<ChangedVariables*, 8>& open) {
    auto store = [&](const ast::Expression* target) {
        if (open.IsEmpty()) {
            return;
        }
        if (const sem::Variable* root = StoreRoot(target)) {
            open.Back()->Add(root);
        }
    };
    // What a construct may change, the constructs inside it included, the construct around it
    // may change too.
    auto construct = [&](const ast::Statement* node, auto&& walk) {
        const sem::Statement* sem_node = sem_.Get(node);
        if (sem_node == nullptr) {
            walk();
            return;
        }
        ChangedVariables* changes = &ChangesOf(sem_node);
        open.Push(changes);
        walk();
        open.Pop();
        if (!open.IsEmpty()) {
            for (const auto& entry : *changes) {
                open.Back()->Add(entry.key);
            }
        }
    };

    if (auto* block = As<ast::BlockStatement>(statement)) {
        for (const ast::Statement* inner : block->statements) {
            FindChangesIn(inner, open);
        }
    } else if (auto* assignment = As<ast::AssignmentStatement>(statement)) {
        if (!Is<ast::PhonyExpression>(assignment->lhs)) {
            store(assignment->lhs);
        }
    } else if (auto* compound = As<ast::CompoundAssignmentStatement>(statement)) {
        store(compound->lhs);
    } else if (auto* increment = As<ast::IncrementDecrementStatement>(statement)) {
        store(increment->lhs);
    } else if (auto* if_statement = As<ast::IfStatement>(statement)) {
        FindChangesIn(if_statement->body, open);
        if (if_statement->else_statement != nullptr) {
            FindChangesIn(if_statement->else_statement, open);
        }
    } else if (auto* loop = As<ast::LoopStatement>(statement)) {
        construct(loop, [&] {
            FindChangesIn(loop->body, open);
            if (loop->continuing != nullptr) {
                FindChangesIn(loop->continuing, open);
            }
        });
    } else if (auto* for_loop = As<ast::ForLoopStatement>(statement)) {
        construct(for_loop, [&] {
            if (for_loop->initializer != nullptr) {
                FindChangesIn(for_loop->initializer, open);
            }
            if (for_loop->continuing != nullptr) {
                FindChangesIn(for_loop->continuing, open);
            }
            FindChangesIn(for_loop->body, open);
        });
    } else if (auto* while_loop = As<ast::WhileStatement>(statement)) {
        construct(while_loop, [&] { FindChangesIn(while_loop->body, open); });
    } else if (auto* switch_statement = As<ast::SwitchStatement>(statement)) {
        construct(switch_statement, [&] {
            for (const ast::CaseStatement* case_statement : switch_statement->body) {
                FindChangesIn(case_statement->body, open);
            }
        });
    }
}

const sem::Variable* UniformityAnalyzer::StoreRoot(const ast::Expression* target) const {
    while (target != nullptr) {
        if (auto* ident = As<ast::IdentifierExpression>(target)) {
            const sem::ValueExpression* sem_ident = sem_.Get(ident);
            auto* user =
                sem_ident != nullptr ? sem_ident->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
            return user != nullptr ? As<sem::LocalVariable>(user->Variable()) : nullptr;
        }
        if (auto* index = As<ast::IndexAccessorExpression>(target)) {
            target = index->object;
        } else if (auto* member = As<ast::MemberAccessorExpression>(target)) {
            target = member->object;
        } else if (auto* unary = As<ast::UnaryOpExpression>(target)) {
            if (unary->op == core::UnaryOp::kIndirection) {
                const sem::ValueExpression* sem_deref = sem_.Get(unary);
                const sem::Variable* root =
                    sem_deref != nullptr ? sem_deref->RootIdentifier() : nullptr;
                return Is<sem::GlobalVariable>(root) ? nullptr : root;
            }
            target = unary->expr;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace kest::wgsl::resolver
