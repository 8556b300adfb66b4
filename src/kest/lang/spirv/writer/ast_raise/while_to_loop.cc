// WhileToLoop: each `while (c) { ... }` becomes `loop { if (!(c)) { break; } ... }`.

#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/containers/vector.h"

namespace kest::spirv::writer {

WhileToLoop::WhileToLoop() = default;
WhileToLoop::~WhileToLoop() = default;

WhileToLoop::ApplyResult WhileToLoop::Apply(const Program& src,
                                            const ast::transform::DataMap&,
                                            ast::transform::DataMap&) const {
    // With no `while` in the program there is nothing to rewrite, so it is returned as skipped
    // before any builder or clone is set up.
    if (!ast::transform::AnyNode(
            src, [](const ast::Node* node) { return node->Is<ast::WhileStatement>(); })) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    // The callback runs during the Clone below, and the loop it returns takes the place of the
    // `while` statement.
    ctx.ctx.ReplaceAll([&](const ast::WhileStatement* statement) -> const ast::Node* {
        const Source& source = statement->source;
        const ast::Expression* condition = ctx.ctx.Clone(statement->condition);
        const ast::Expression* negated = b.Unary(source, core::UnaryOp::kNot, condition);
        const ast::Statement* exit = b.If(
            source, negated, b.Block(source, Vector<const ast::Statement*, 1>{b.Break(source)}));

        // The exit test has to be the first statement: a `while` checks its condition before every
        // iteration, so a condition that is false at the start must run none of the body.
        Vector<const ast::Statement*, 8> body{exit};
        // The statements are placed directly after the test in the same block, in their original
        // order.
        for (const ast::Statement* inner : statement->body->statements) {
            body.Push(ctx.ctx.Clone(inner));
        }
        // The loop gets no continuing block. A `continue` in the body goes back to the top, where
        // the condition is tested again, just as in the `while`.
        return b.Loop(source, b.Block(source, std::move(body)));
    });
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
