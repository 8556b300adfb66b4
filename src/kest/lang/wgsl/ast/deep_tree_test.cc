// Cloning and walking the deepest trees that WGSL text can give, on a thread whose stack is as
// small as a compiler's caller may offer.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/small_stack.h"

namespace kest::ast {
namespace {

// The reader parses operator chains, accessor chains and `else if` chains in loops, so their
// length is limited by nothing but the text; it nests everything else (parentheses, brackets,
// argument and template lists, prefix operators, braces) at most this deep.
constexpr int kMaxParseDepth = 128;
// Long enough that recursion once per link would need far more than the thread's stack.
constexpr int kChainLength = 100000;

#if KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER
// The sanitizers make every frame several times larger.
constexpr size_t kStackSize = size_t{4} << 20;
#else
constexpr size_t kStackSize = size_t{1} << 20;
#endif

/// Runs `body` on a new thread with a stack of kStackSize bytes and waits for it.
void RunOnSmallStack(std::function<void()> body) {
    ::kest::test::RunOnSmallStack(body, kStackSize);
}

/// The number of expressions under `root`, counted by the walk; -1 when it failed.
int64_t CountExpressions(const Expression* root) {
    int64_t count = 0;
    bool finished = TraverseExpressions(root, [&](const Expression*) {
        count++;
        return TraverseAction::kDescend;
    });
    return finished ? count : -1;
}

struct Outcome {
    int64_t source_expressions = 0;
    int64_t copied_expressions = 0;
    std::vector<std::string> errors;
};

/// Builds a module whose function returns `make(b)`, copies it, walks both trees and destroys
/// everything, all on the small stack.
Outcome CloneOnSmallStack(std::function<const Expression*(Builder&)> make) {
    Outcome outcome;
    RunOnSmallStack([&] {
        ICECaptureForTesting ice;
        Builder src;
        const Expression* root = make(src);
        src.Func(Source{}, "f", {}, Type{},
                 Vector<const Statement*, 1>{src.Return(Source{}, root)});
        Builder dst;
        CloneContext ctx(&dst, src.ID());
        dst.AST()->Copy(ctx, src.AST());
        const Function* func =
            dst.AST()->functions.Length() == 1 ? dst.AST()->functions[0] : nullptr;
        const ReturnStatement* ret = func != nullptr && func->body->statements.Length() == 1
                                         ? func->body->statements[0]->As<ReturnStatement>()
                                         : nullptr;
        outcome.source_expressions = CountExpressions(root);
        outcome.copied_expressions = ret != nullptr ? CountExpressions(ret->value) : -1;
        outcome.errors = ice.Messages();
    });
    return outcome;
}

const IdentifierExpression* Name(Builder& b, std::string_view name) {
    return b.Expr(b.Ident(Source{}, name));
}

TEST(DeepTreeTest, LongOperatorChain) {
    // a + a + a + ... : every left operand is the previous sum.
    auto outcome = CloneOnSmallStack([](Builder& b) {
        const Expression* expr = Name(b, "a");
        for (int i = 1; i < kChainLength; i++) {
            expr = b.Binary(Source{}, core::BinaryOp::kAdd, expr, Name(b, "a"));
        }
        return expr;
    });
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.source_expressions, 2 * kChainLength - 1);
    EXPECT_EQ(outcome.copied_expressions, outcome.source_expressions);
}

TEST(DeepTreeTest, LongAccessorChain) {
    // -s.m[0].m[0]...: member and index accessors alternate, under one unary operator.
    auto outcome = CloneOnSmallStack([](Builder& b) {
        const Expression* expr = Name(b, "s");
        for (int i = 0; i < kChainLength / 2; i++) {
            expr = b.MemberAccessor(Source{}, expr, b.Ident(Source{}, "m"));
            expr = b.IndexAccessor(Source{}, expr, b.Expr(0));
        }
        return b.Unary(Source{}, core::UnaryOp::kNegation, expr);
    });
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.source_expressions, 2 + kChainLength + kChainLength / 2);
    EXPECT_EQ(outcome.copied_expressions, outcome.source_expressions);
}

TEST(DeepTreeTest, DeepestNestingTheReaderAccepts) {
    // Every nesting level of the text (here a call's argument list) opens a new rung of
    // operators: x || y < z + w * f(<next level>), whose right operands are each one level of
    // precedence deeper, and whose left operands are long chains.
    auto outcome = CloneOnSmallStack([](Builder& b) {
        const Expression* expr = Name(b, "leaf");
        for (int level = 0; level < kMaxParseDepth; level++) {
            const Expression* call = b.Call(Source{}, b.Ident(Source{}, "f"), expr);
            const Expression* product = Name(b, "w");
            for (int i = 0; i < 100; i++) {
                product = b.Binary(Source{}, core::BinaryOp::kMultiply, product, Name(b, "w"));
            }
            product = b.Binary(Source{}, core::BinaryOp::kMultiply, product, call);
            const Expression* sum = b.Binary(Source{}, core::BinaryOp::kAdd, Name(b, "z"), product);
            const Expression* less =
                b.Binary(Source{}, core::BinaryOp::kLessThan,
                         b.Unary(Source{}, core::UnaryOp::kNegation, Name(b, "y")), sum);
            const Expression* chain = Name(b, "x");
            for (int i = 0; i < 100; i++) {
                chain = b.Binary(Source{}, core::BinaryOp::kLogicalOr, chain, Name(b, "x"));
            }
            expr = b.Binary(Source{}, core::BinaryOp::kLogicalOr, chain, less);
        }
        return expr;
    });
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_GT(outcome.source_expressions, kMaxParseDepth * 400);
    EXPECT_EQ(outcome.copied_expressions, outcome.source_expressions);
}

TEST(DeepTreeTest, LongElseIfChainInsideDeepBlocks) {
    // { { ... { if c {} else if c {} ... else {} } ... } }: blocks as deep as the reader lets
    // them be, around an `else if` chain as long as the text.
    RunOnSmallStack([] {
        ICECaptureForTesting ice;
        Builder src;
        const Statement* chain = src.Block(Source{}, {});
        for (int i = 0; i < kChainLength; i++) {
            chain = src.If(Source{}, Name(src, "c"), src.Block(Source{}, {}), chain);
        }
        const Statement* stmt = chain;
        for (int level = 0; level < kMaxParseDepth; level++) {
            stmt = src.Block(Source{}, Vector<const Statement*, 1>{stmt});
        }
        src.Func(Source{}, "f", {}, Type{}, Vector<const Statement*, 1>{stmt});

        Builder dst;
        CloneContext ctx(&dst, src.ID());
        dst.AST()->Copy(ctx, src.AST());
        EXPECT_TRUE(ice.Messages().empty());

        // Walk down the copy without recursion: the blocks, then the chain.
        ASSERT_EQ(dst.AST()->functions.Length(), 1u);
        const Statement* at = dst.AST()->functions[0]->body->statements[0];
        int blocks = 0;
        while (auto* block = kest::As<BlockStatement>(at)) {
            if (block->statements.IsEmpty()) {
                break;
            }
            at = block->statements[0];
            blocks++;
        }
        int links = 0;
        while (auto* if_stmt = kest::As<IfStatement>(at)) {
            EXPECT_EQ(if_stmt->generation_id, dst.ID());
            at = if_stmt->else_statement;
            links++;
        }
        EXPECT_EQ(blocks, kMaxParseDepth);
        EXPECT_EQ(links, kChainLength);
        EXPECT_TRUE(kest::Is<BlockStatement>(at));
    });
}

}  // namespace
}  // namespace kest::ast
