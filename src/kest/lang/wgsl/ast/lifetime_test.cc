// Programs of thousands of nodes made, copied with edits, moved and destroyed in every order.
// Run under the address sanitizer, this shows that arenas free every node once and that no copy
// keeps a pointer into what it was copied from.

#include <memory>
#include <utility>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/sample_module_for_testing.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"

namespace kest::ast {
namespace {

using testing::IsEmpty;

/// Visits every expression reachable from the module's functions, reading each node's fields.
size_t TouchEveryExpression(const Module* module) {
    size_t count = 0;
    auto visit = [&](const Expression* expr) {
        count += expr->source.range.begin.line + 1;
        return TraverseAction::kDescend;
    };
    for (const Function* func : module->functions) {
        for (const Statement* stmt : func->body->statements) {
            if (auto* ret = stmt->As<ReturnStatement>(); ret != nullptr && ret->value != nullptr) {
                TraverseExpressions(ret->value, visit);
            } else if (auto* decl = stmt->As<VariableDeclStatement>()) {
                TraverseExpressions(decl->variable->initializer, visit);
            } else if (auto* assign = stmt->As<CompoundAssignmentStatement>()) {
                TraverseExpressions(assign->lhs, visit);
                TraverseExpressions(assign->rhs, visit);
            }
        }
    }
    return count;
}

class LifetimeTest : public AstTest {};

TEST_F(LifetimeTest, BuildCopyMoveAndDestroy) {
    constexpr int kFunctions = 40;
    auto file = std::make_shared<const Source::File>("big.wgsl", "fn f() {}\n");
    const Source at = At(1, 1, 3, file.get());
    std::weak_ptr<const Source::File> watch = file;

    auto source = std::make_unique<Builder>();
    source->AdoptFile(std::move(file));
    BuildSampleModule(*source, kFunctions, at);
    ASSERT_GT(source->ASTNodes().Count(), 4000u);
    const size_t source_touch = TouchEveryExpression(source->AST());

    // A copy with edits of several kinds: every return loses its value, the first function goes,
    // a declaration is inserted at the front and after the last function.
    auto copy = std::make_unique<Builder>();
    {
        CloneContext ctx(copy.get(), source->ID());
        const Module* module = source->AST();
        ctx.ReplaceAll([&](const ReturnStatement* ret) -> const Node* {
            return ctx.dst->Return(ret->source);
        });
        ctx.Remove(module->global_declarations, module->functions[0]);
        ctx.InsertFront(module->global_declarations, [&] {
            return copy->Const(at, copy->Ident(at, "front"), Type{}, copy->Expr(1));
        });
        ctx.InsertAfter(module->global_declarations, module->functions.Back(),
                        copy->Const(at, copy->Ident(at, "back"), Type{}, copy->Expr(2)));
        copy->AST()->Copy(ctx, module);
        copy->AdoptFiles(source->Files());
    }
    EXPECT_EQ(copy->AST()->functions.Length(), size_t{kFunctions - 1});
    EXPECT_EQ(copy->AST()->global_declarations.Length(),
              source->AST()->global_declarations.Length() + 1);

    // A plain copy of the copy, made before the original is gone.
    Builder second;
    {
        CloneContext ctx(&second, copy->ID());
        second.AST()->Copy(ctx, copy->AST());
        second.AdoptFiles(copy->Files());
    }

    // The original goes first; the copies stand on their own, files included.
    source.reset();
    EXPECT_FALSE(watch.expired());
    const size_t copy_touch = TouchEveryExpression(copy->AST());
    EXPECT_GT(copy_touch, 0u);
    EXPECT_LT(copy_touch, source_touch);  // The return values are gone.
    EXPECT_EQ(copy->AST()->functions[0]->source.file->path, "big.wgsl");

    // Moves hand the nodes over without copying; the moved-into builders keep working.
    Builder moved(std::move(*copy));
    copy.reset();
    EXPECT_EQ(TouchEveryExpression(moved.AST()), copy_touch);
    Builder assigned;
    assigned = std::move(moved);
    assigned.Ident(at, "more");
    EXPECT_EQ(TouchEveryExpression(assigned.AST()), copy_touch);
    EXPECT_EQ(TouchEveryExpression(second.AST()), copy_touch);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(LifetimeTest, ManyProgramsInTurn) {
    for (int round = 0; round < 8; round++) {
        Builder src;
        BuildSampleModule(src, 10 + round);
        Builder dst;
        CloneContext ctx(&dst, src.ID());
        dst.AST()->Copy(ctx, src.AST());
        EXPECT_EQ(TouchEveryExpression(dst.AST()), TouchEveryExpression(src.AST()));
        // The copy dies with its builder while the original lives on.
        if (round % 2 == 0) {
            dst = Builder();
            EXPECT_GT(TouchEveryExpression(src.AST()), 0u);
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
}  // namespace kest::ast
