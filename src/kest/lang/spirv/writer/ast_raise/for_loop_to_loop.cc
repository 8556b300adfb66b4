// ForLoopToLoop: each `for (init; cond; cont) { ... }` becomes
// `{ init; loop { if (!(cond)) { break; } ... continuing { cont } } }`.

#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/utils/containers/vector.h"

namespace kest::spirv::writer {

// Apply returns nullopt when the program holds no for statement. Otherwise it registers one
// replacement callback for that statement type, clones the whole program through it into a new
// builder and resolves the result. The callback clones the parts of each loop itself, and those
// nested clones go through the same context, so inner for loops are lowered in the same run.
ForLoopToLoop::ForLoopToLoop() = default;
ForLoopToLoop::~ForLoopToLoop() = default;

ForLoopToLoop::ApplyResult ForLoopToLoop::Apply(const Program& src,
                                                const ast::transform::DataMap&,
                                                ast::transform::DataMap&) const {
    if (!ast::transform::AnyNode(
            src, [](const ast::Node* node) { return node->Is<ast::ForLoopStatement>(); })) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ctx.ctx.ReplaceAll([&](const ast::ForLoopStatement* statement) -> const ast::Node* {
        const Source& source = statement->source;
        Vector<const ast::Statement*, 8> body;
        // Without a condition no test is emitted, so `for (;;)` ends only by what its body does.
        // With one, the test must come first in the body so that it runs before every iteration:
        // `i < 4` leaves at i == 4 without running the body.
        if (statement->condition != nullptr) {
            const ast::Expression* condition = ctx.ctx.Clone(statement->condition);
            const ast::Expression* negated = b.Unary(source, core::UnaryOp::kNot, condition);
            body.Push(b.If(source, negated,
                           b.Block(source, Vector<const ast::Statement*, 1>{b.Break(source)})));
        }
        for (const ast::Statement* inner : statement->body->statements) {
            body.Push(ctx.ctx.Clone(inner));
        }

        const ast::BlockStatement* continuing = nullptr;
        if (statement->continuing != nullptr) {
            continuing = b.Block(
                source, Vector<const ast::Statement*, 1>{ctx.ctx.Clone(statement->continuing)});
        }
        const ast::Statement* loop = b.Loop(source, b.Block(source, std::move(body)), continuing);
        // With an initializer, the extra block keeps its variable in scope for the loop alone, as
        // the for statement did.
        if (statement->initializer == nullptr) {
            return loop;
        }
        const ast::Statement* initializer = ctx.ctx.Clone(statement->initializer);
        return b.Block(source, Vector<const ast::Statement*, 2>{initializer, loop});
    });
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
