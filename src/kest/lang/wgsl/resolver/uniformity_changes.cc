// What each loop and switch of a function may change: found before the function's graph is built.

#include <algorithm>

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
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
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

/// The variable whose current value a store to `target` replaces, as the graph's store targets
/// find it; null for a module-scope variable.
const sem::Variable* StoreRoot(const sem::Info& sem, const ast::Expression* target) {
    while (target != nullptr) {
        if (auto* ident = As<ast::IdentifierExpression>(target)) {
            const sem::ValueExpression* sem_ident = sem.Get(ident);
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
                const sem::ValueExpression* sem_deref = sem.Get(unary);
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

/// Walks a function's statements with the loops and switches around the statement walked open,
/// and adds each variable that a statement changes to every open construct declared inside the
/// variable's scope: so each construct lists what it and the constructs inside it may change.
class ChangeFinder {
  public:
    using VariableVector = Vector<const sem::Variable*, 0>;

    ChangeFinder(const sem::Info& sem,
                 Hashmap<const sem::Statement*, uint32_t, 8>& changes,
                 Vector<VariableVector, 0>& lists)
        : sem_(sem), changes_(changes), lists_(lists) {}

    /// Places `root`, a variable whose pointer a call passes, in the construct whose processing
    /// runs the call; it is counted as changed there when the walk opens that construct.
    void AddCall(const sem::Statement* construct, const sem::Variable* root) {
        calls_.GetOrAddDefault(construct)->Push(root);
    }

    void Walk(const ast::Statement* statement) {
        if (auto* block = As<ast::BlockStatement>(statement)) {
            for (const ast::Statement* inner : block->statements) {
                Walk(inner);
            }
        } else if (auto* assignment = As<ast::AssignmentStatement>(statement)) {
            if (!Is<ast::PhonyExpression>(assignment->lhs)) {
                Stored(assignment->lhs);
            }
        } else if (auto* compound = As<ast::CompoundAssignmentStatement>(statement)) {
            Stored(compound->lhs);
        } else if (auto* increment = As<ast::IncrementDecrementStatement>(statement)) {
            Stored(increment->lhs);
        } else if (auto* declaration = As<ast::VariableDeclStatement>(statement)) {
            // Only constructs opened from here on may carry it; outside them, no construct is open
            // where it is in scope.
            if (!open_.IsEmpty()) {
                if (const sem::Variable* variable = sem_.Get(declaration->variable)) {
                    Info& info = *infos_.GetOrAddDefault(variable);
                    info.declared_at = open_.Length();
                    info.reach = open_.Length();
                }
            }
        } else if (auto* if_statement = As<ast::IfStatement>(statement)) {
            Walk(if_statement->body);
            if (if_statement->else_statement != nullptr) {
                Walk(if_statement->else_statement);
            }
        } else if (auto* loop = As<ast::LoopStatement>(statement)) {
            Construct(loop, [&] {
                Walk(loop->body);
                if (loop->continuing != nullptr) {
                    Walk(loop->continuing);
                }
            });
        } else if (auto* for_loop = As<ast::ForLoopStatement>(statement)) {
            // The initializer runs before the loop starts: its variable is declared outside the
            // loop, which carries it, and what it stores keeps its value through the loop unless
            // the loop changes it.
            if (for_loop->initializer != nullptr) {
                Walk(for_loop->initializer);
            }
            Construct(for_loop, [&] {
                if (for_loop->continuing != nullptr) {
                    Walk(for_loop->continuing);
                }
                Walk(for_loop->body);
            });
        } else if (auto* while_loop = As<ast::WhileStatement>(statement)) {
            Construct(while_loop, [&] { Walk(while_loop->body); });
        } else if (auto* switch_statement = As<ast::SwitchStatement>(statement)) {
            Construct(switch_statement, [&] {
                for (const ast::CaseStatement* case_statement : switch_statement->body) {
                    Walk(case_statement->body);
                }
            });
        }
    }

  private:
    /// Where a variable was declared, as the number of constructs open there, and how many of the
    /// open constructs, counted from the outermost, list it: a construct lists what changes
    /// inside it, so the constructs around one that lists a variable list it too, down to the
    /// one the variable was declared in.
    struct Info {
        size_t declared_at = 0;
        size_t reach = 0;
    };

    /// The statement being walked stores to `target`.
    void Stored(const ast::Expression* target) {
        if (!open_.IsEmpty()) {
            Changed(StoreRoot(sem_, target));
        }
    }

    /// `variable` may change at the statement being walked.
    void Changed(const sem::Variable* variable) {
        if (variable == nullptr || open_.IsEmpty()) {
            return;
        }
        Info& info = *infos_.GetOrAddDefault(variable);
        for (size_t i = std::max(info.reach, info.declared_at); i < open_.Length(); i++) {
            lists_[open_[i]].Push(variable);
        }
        info.reach = std::max(info.reach, open_.Length());
    }

    template <typename WALK>
    void Construct(const ast::Statement* construct, WALK&& walk) {
        const sem::Statement* sem_construct = sem_.Get(construct);
        if (sem_construct == nullptr) {
            walk();
            return;
        }
        const uint32_t list = changes_.GetOrCreate(sem_construct, [&] {
            lists_.Push(VariableVector{});
            return static_cast<uint32_t>(lists_.Length() - 1);
        });
        open_.Push(list);
        if (auto calls = calls_.Get(sem_construct)) {
            for (const sem::Variable* root : *calls) {
                Changed(root);
            }
        }
        walk();
        open_.Pop();
        // What this construct lists, the ones around it list too: no construct at this level or
        // deeper is open any more.
        for (const sem::Variable* variable : lists_[list]) {
            Info& info = *infos_.GetOrAddDefault(variable);
            info.reach = std::min(info.reach, open_.Length());
        }
    }

    const sem::Info& sem_;
    Hashmap<const sem::Statement*, uint32_t, 8>& changes_;
    Vector<VariableVector, 0>& lists_;
    Hashmap<const sem::Statement*, Vector<const sem::Variable*, 2>, 4> calls_;
    Hashmap<const sem::Variable*, Info, 16> infos_;
    /// The lists of the open constructs, the innermost last.
    Vector<uint32_t, 8> open_;
};

}  // namespace

void UniformityAnalyzer::FindChanges(const sem::Function* function,
                                     const ast::BlockStatement* body) {
    ChangeFinder finder(sem_, state_->changes, state_->change_lists);
    // The calls that pass pointers into user functions, whose contents the callee may change:
    // they lie in expressions, which the walk does not enter.
    for (const sem::Call* call : function->DirectCalls()) {
        if (!Is<sem::Function>(call->Target())) {
            continue;
        }
        for (const ast::Expression* argument : call->Declaration()->args) {
            const sem::ValueExpression* sem_argument = sem_.Get(argument);
            if (sem_argument == nullptr || !sem_argument->Type()->Is<core::type::Pointer>()) {
                continue;
            }
            const sem::Variable* root = sem_argument->RootIdentifier();
            if (root == nullptr || Is<sem::GlobalVariable>(root)) {
                continue;
            }
            if (call->Stmt() == nullptr) {
                state_->carry_everything = true;
                return;
            }
            if (const sem::Statement* construct = InnermostConstruct(call->Stmt())) {
                finder.AddCall(construct, root);
            }
        }
    }
    finder.Walk(body);
}

}  // namespace kest::wgsl::resolver
