// MergeReturn: the return flag and value, and the blocks rebuilt around the statements that may
// return.

#include "kest/lang/spirv/writer/ast_raise/merge_return.h"

#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;

// Rewriting is steered by the behaviors the resolver computed for each source statement; a
// statement without semantic information counts as having none. Apply picks the functions that
// need merging and gives each a State, which walks down only into statements that may return.
// Returns become assignments to a flag and a value, and blocks are rebuilt bottom-up with guards
// or breaks after the statements that may return. The replacements gather in one shared clone
// context, and a single clone at the end yields the new program.
bool HasBehavior(const Program& src, const ast::Statement* statement, sem::Behavior behavior) {
    const sem::Statement* sem = src.Sem().Get(statement);
    return sem != nullptr && sem->Behaviors().Contains(behavior);
}

}  // namespace

/// The rewrite of one function.
struct MergeReturn::State {
    State(const Program& source, program::CloneContext& context, const ast::Function* func)
        : src(source), ctx(context), b(*context.dst), function(func) {}

    bool MayReturn(const ast::Statement* statement) const {
        return HasBehavior(src, statement, sem::Behavior::kReturn);
    }
    // Here kNext means that control can go on to the statement that follows, not that a `continue`
    // occurs.
    bool MayContinue(const ast::Statement* statement) const {
        return HasBehavior(src, statement, sem::Behavior::kNext);
    }

    // Builds a new expression at each call, so every use of the flag or value has a node of its
    // own.
    const ast::Expression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    /// Runs `process` with in_loop_or_switch set, as it is inside loops and switches.
    template <typename F>
    void InLoopOrSwitch(F&& process) {
        // Restoring the saved value rather than false keeps the setting right when, say, a switch
        // inside a loop ends and the loop's body goes on.
        const bool saved = in_loop_or_switch;
        in_loop_or_switch = true;
        process();
        in_loop_or_switch = saved;
    }

    void ProcessStatement(const ast::Statement* statement) {
        // Subtrees that cannot return need no rewriting and are later cloned as they are. This
        // also covers an absent else branch.
        if (statement == nullptr || !MayReturn(statement)) {
            return;
        }
        if (auto* block = ExactlyAs<ast::BlockStatement>(statement)) {
            ProcessBlock(block);
        } else if (auto* clause = ExactlyAs<ast::CaseStatement>(statement)) {
            ProcessStatement(clause->body);
        } else if (auto* for_loop = ExactlyAs<ast::ForLoopStatement>(statement)) {
            InLoopOrSwitch([&] { ProcessStatement(for_loop->body); });
        } else if (auto* if_statement = ExactlyAs<ast::IfStatement>(statement)) {
            ProcessStatement(if_statement->body);
            ProcessStatement(if_statement->else_statement);
        } else if (auto* loop = ExactlyAs<ast::LoopStatement>(statement)) {
            // A continuing block cannot hold a return.
            InLoopOrSwitch([&] { ProcessStatement(loop->body); });
        } else if (auto* ret = ExactlyAs<ast::ReturnStatement>(statement)) {
            // Taken now, because in_loop_or_switch may have changed by the time the callback runs.
            // The callback uses this State, which is gone before Apply's final clone; it runs
            // earlier, when ProcessBlock clones the statement.
            const bool leave_construct = in_loop_or_switch;
            ctx.ctx.Replace(ret, [this, ret, leave_construct]() -> const ast::Node* {
                const Source& source = ret->source;
                Vector<const ast::Statement*, 3> statements;
                statements.Push(b.Assign(source, Name(flag), b.Literal(source, true)));
                if (ret->value != nullptr) {
                    statements.Push(b.Assign(source, Name(value), ctx.ctx.Clone(ret->value)));
                }
                // The break has to come last, after the flag and value are stored. Outside loops
                // and switches there is nothing to leave, and the guards built by ProcessBlock
                // skip the rest.
                if (leave_construct) {
                    statements.Push(b.Break(source));
                }
                return b.Block(source, std::move(statements));
            });
        } else if (auto* switch_statement = ExactlyAs<ast::SwitchStatement>(statement)) {
            InLoopOrSwitch([&] {
                for (const ast::CaseStatement* clause : switch_statement->body) {
                    ProcessStatement(clause);
                }
            });
        } else if (auto* while_loop = ExactlyAs<ast::WhileStatement>(statement)) {
            InLoopOrSwitch([&] { ProcessStatement(while_loop->body); });
        } else {
            KEST_ICE << "unhandled statement type";
        }
    }

    void ProcessBlock(const ast::BlockStatement* block) {
        using StatementList = Vector<const ast::Statement*, 8>;
        // Each list holds statements that run under the same guard. The first becomes the block
        // itself, and each later one ends up in an if at the end of the list before it.
        Vector<StatementList, 8> stack;
        stack.Push(StatementList{});

        const Source& source = block->source;
        const bool is_body = block == function->body;
        // Only the outermost block declares the variables, and it does so before any child is
        // processed, since the rewritten returns refer to them by name. The flag needs no
        // initializer: WGSL zero-initializes it to false.
        if (is_body) {
            flag = b.Symbols().New("kest_return_flag");
            stack.Back().Push(b.Decl(b.Var(source, flag, b.ty.bool_())));
            if (function->return_type) {
                value = b.Symbols().New("kest_return_value");
                stack.Back().Push(
                    b.Decl(b.Var(source, value, ctx.ctx.Clone(function->return_type))));
            }
        }

        for (const ast::Statement* statement : block->statements) {
            // Must precede the clone below, which picks up the replacements registered here.
            ProcessStatement(statement);
            stack.Back().Push(ctx.ctx.Clone(statement));
            if (!MayReturn(statement)) {
                continue;
            }
            if (in_loop_or_switch) {
                // A break written for a return leaves only the innermost loop or switch. After
                // such a construct that itself sits in another one, a further break is needed to
                // carry the return outwards. Ifs and plain blocks need none, as a break inside
                // them already leaves the enclosing construct.
                const bool leaves_construct = IsExactly<ast::LoopStatement>(statement) ||
                                              IsExactly<ast::ForLoopStatement>(statement) ||
                                              IsExactly<ast::WhileStatement>(statement) ||
                                              IsExactly<ast::SwitchStatement>(statement);
                if (leaves_construct) {
                    const Source& at = statement->source;
                    if (MayContinue(statement)) {
                        stack.Back().Push(
                            b.If(at, Name(flag),
                                 b.Block(at, Vector<const ast::Statement*, 1>{b.Break(at)})));
                    } else {
                        // Without kNext, control gets past the construct only through a break that
                        // stands for a return, so the flag is known to be set and needs no test.
                        stack.Back().Push(b.Break(at));
                    }
                }
            } else {
                // What follows runs only when nothing returned.
                stack.Push(StatementList{});
            }
        }

        // Folds from the innermost list outwards. For `if (c) { return 1; } return 2;` the lists
        // are the declarations with the if, the rewritten `return 2`, and an empty one. The empty
        // list is dropped, and the second goes under `if (!(flag))` at the end of the first.
        while (stack.Length() > 1) {
            StatementList top = stack.Pop();
            if (top.IsEmpty()) {
                continue;
            }
            const ast::Expression* not_returned = b.Unary(source, core::UnaryOp::kNot, Name(flag));
            stack.Back().Push(b.If(source, not_returned, b.Block(source, std::move(top))));
        }

        // The value symbol is set only for functions with a result; others simply run off their
        // end.
        if (is_body && value.IsValid()) {
            stack.Back().Push(b.Return(source, Name(value)));
        }
        // When the enclosing statement is cloned, or the whole program for a function body, this
        // block is taken in place of the old one.
        ctx.ctx.Replace(block, b.Block(source, std::move(stack.Back())));
    }

    const Program& src;
    program::CloneContext& ctx;
    ProgramBuilder& b;
    const ast::Function* function;
    // Unset until ProcessBlock reaches the function's body.
    Symbol flag;
    Symbol value;
    bool in_loop_or_switch = false;

  private:
    template <typename T>
    static const T* ExactlyAs(const ast::Statement* statement) {
        return ast::transform::ExactlyAs<T>(statement);
    }
};

MergeReturn::MergeReturn() = default;
MergeReturn::~MergeReturn() = default;

MergeReturn::ApplyResult MergeReturn::Apply(const Program& src,
                                            const ast::transform::DataMap&,
                                            ast::transform::DataMap&) const {
    // Whether `function` may return other than by a `return` of its body's own list.
    auto needs_merging = [&](const ast::Function* function) {
        // Entry points keep their early returns.
        if (function->IsEntryPoint() || function->body == nullptr ||
            function->body->statements.IsEmpty()) {
            return false;
        }
        // The first statement that may return decides. If it is itself a return, nothing after it
        // can run, so the function already has a single exit; if it is an if or a loop, the return
        // is nested and must be merged.
        for (const ast::Statement* statement : function->body->statements) {
            if (HasBehavior(src, statement, sem::Behavior::kReturn)) {
                return !statement->Is<ast::ReturnStatement>();
            }
        }
        return false;
    };
    bool any = false;
    for (const ast::Function* function : src.AST()->functions) {
        if (needs_merging(function)) {
            any = true;
            break;
        }
    }
    if (!any) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    for (const ast::Function* function : src.AST()->functions) {
        if (needs_merging(function)) {
            // A fresh State per function gives each its own flag and value symbols, while the
            // shared context collects the replacements of all of them.
            State state(src, ctx, function);
            state.ProcessStatement(function->body);
        }
    }
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
