// Tests of TraverseExpressions: order, depths, skipping, stopping, filters and missing operands.

#include "kest/lang/wgsl/ast/traverse_expressions.h"

#include <string>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Builds small expression trees with the builder `b`, walks them with TraverseExpressions and
// compares the recorded visits with the exact sequence expected. Most callbacks turn the
// expression into a short label, so an expectation reads like the tree in pre-order; others keep
// pointers, literal values or a count. Each test checks the returned bool as well as the visits,
// since a walk that ends early can still have recorded a plausible prefix. Where one test walks
// twice, the list must be emptied between the walks.
class TraverseExpressionsTest : public AstTest {
  protected:
    /// a + b * c
    const Expression* SumOfProduct() {
        // The product is made first because it becomes the right operand of the sum. The tree has
        // "+" at depth 0, "a" and "*" at depth 1, and "b" and "c" at depth 2.
        auto* product = b.Binary(Source{}, core::BinaryOp::kMultiply, Name("b"), Name("c"));
        return b.Binary(Source{}, core::BinaryOp::kAdd, Name("a"), product);
    }

    /// A label per expression: its name, or the operator or class for the others.
    static std::string Label(const Expression* expr) {
        if (auto* ident = expr->As<IdentifierExpression>()) {
            return ident->identifier->symbol.Name();
        }
        if (auto* binary = expr->As<BinaryExpression>()) {
            return std::string(core::ToString(binary->op));
        }
        if (expr->Is<CallExpression>()) {
            return "call";
        }
        if (expr->Is<IndexAccessorExpression>()) {
            return "[]";
        }
        if (expr->Is<MemberAccessorExpression>()) {
            return ".";
        }
        if (expr->Is<UnaryOpExpression>()) {
            return "unary";
        }
        if (expr->Is<BitcastExpression>()) {
            return "bitcast";
        }
        // Classes without a branch above, literals among them, share this label, so tests that
        // must tell literals apart compare values instead.
        return "?";
    }
};

// Popping "+" pushes "*" and then "a", so "a" comes off the stack first. "*" then pushes "c"
// before "b", both one step deeper. The two-parameter callback selects the call that passes the
// depth.
TEST_F(TraverseExpressionsTest, LeftToRightIsPreOrderWithDepths) {
    std::vector<std::pair<std::string, size_t>> visits;
    EXPECT_TRUE(TraverseExpressions(SumOfProduct(), [&](const Expression* expr, size_t depth) {
        visits.emplace_back(Label(expr), depth);
        return TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre(std::pair{"+", 0}, std::pair{"a", 1}, std::pair{"*", 1},
                                    std::pair{"b", 2}, std::pair{"c", 2}));
}

// Only siblings change places: a parent still comes before its operands. The result is therefore
// not the left-to-right list reversed, which would start with "c" and end with "+".
TEST_F(TraverseExpressionsTest, RightToLeftVisitsTheLastOperandFirst) {
    std::vector<std::string> visits;
    EXPECT_TRUE(TraverseExpressions<TraverseOrder::kRightToLeft>(
        SumOfProduct(), [&](const Expression* expr) {
            visits.push_back(Label(expr));
            return TraverseAction::kDescend;
        }));
    EXPECT_THAT(visits, ElementsAre("+", "*", "c", "b", "a"));
}

TEST_F(TraverseExpressionsTest, CallArgumentsButNotTheTarget) {
    // f(x, y)[i]
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), Name("x"), Name("y"));
    // The call is the object of the index expression, so its whole subtree is walked before "i"
    // from left to right, and after "i" from right to left.
    auto* index = b.IndexAccessor(Source{}, call, Name("i"));
    std::vector<std::string> visits;
    EXPECT_TRUE(TraverseExpressions(index, [&](const Expression* expr) {
        visits.push_back(Label(expr));
        return TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre("[]", "call", "x", "y", "i"));

    visits.clear();
    EXPECT_TRUE(TraverseExpressions<TraverseOrder::kRightToLeft>(index, [&](const Expression* e) {
        visits.push_back(Label(e));
        return TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre("[]", "i", "call", "y", "x"));
}

// These three classes each push a single operand, so the visits form one straight line down to
// "s".
TEST_F(TraverseExpressionsTest, MemberUnaryAndBitcastOperands) {
    // bitcast<u32>(-(s.m))
    auto* member = b.MemberAccessor(Source{}, Name("s"), b.Ident(Source{}, "m"));
    auto* negation = b.Unary(Source{}, core::UnaryOp::kNegation, member);
    auto* cast = b.Bitcast(Source{}, Named("u32"), negation);
    std::vector<std::string> visits;
    EXPECT_TRUE(TraverseExpressions(cast, [&](const Expression* expr) {
        visits.push_back(Label(expr));
        return TraverseAction::kDescend;
    }));
    // Neither the member's name nor the bitcast's type is an operand.
    EXPECT_THAT(visits, ElementsAre("bitcast", "unary", ".", "s"));
}

TEST_F(TraverseExpressionsTest, SkipLeavesOutTheOperandsAndStopEndsTheWalk) {
    // f(x) + y
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), Name("x"));
    auto* sum = b.Binary(Source{}, core::BinaryOp::kAdd, call, Name("y"));

    std::vector<std::string> visits;
    EXPECT_TRUE(TraverseExpressions(sum, [&](const Expression* expr) {
        visits.push_back(Label(expr));
        // Skipping the call keeps "x" off the stack, but "y" was pushed together with the call and
        // is still visited. The walk counts as complete and returns true.
        return expr == call ? TraverseAction::kSkip : TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre("+", "call", "y"));

    visits.clear();
    EXPECT_FALSE(TraverseExpressions(sum, [&](const Expression* expr) {
        visits.push_back(Label(expr));
        // When "x" stops the walk, "y" is still pending and is dropped unvisited.
        return Label(expr) == "x" ? TraverseAction::kStop : TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre("+", "call", "x"));
    // A requested stop returns false just as an unknown class does; the absence of an error report
    // is what tells the two apart.
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TraverseExpressionsTest, NarrowFilterStillWalksThroughOtherClasses) {
    // g(f(1) + 2): the callback sees only the calls.
    auto* inner = b.Call(Source{}, b.Ident(Source{}, "f"), b.Expr(1));
    auto* sum = b.Binary(Source{}, core::BinaryOp::kAdd, inner, b.Expr(2));
    auto* outer = b.Call(Source{}, b.Ident(Source{}, "g"), sum);
    std::vector<const CallExpression*> calls;
    // The parameter can be the narrow type because the walk passes the pointer already cast to
    // FILTER. The sum and the literals never reach this callback, yet the sum's operands are still
    // pushed, which is how the inner call is found.
    auto visit = [&](const CallExpression* call) {
        calls.push_back(call);
        return TraverseAction::kDescend;
    };
    // The result goes into a variable because the comma between the template arguments would split
    // the argument of an EXPECT macro. The order has to be spelled out since FILTER is the second
    // template parameter.
    const bool finished =
        TraverseExpressions<TraverseOrder::kLeftToRight, CallExpression>(outer, visit);
    EXPECT_TRUE(finished);
    EXPECT_THAT(calls, ElementsAre(outer, inner));
}

TEST_F(TraverseExpressionsTest, LeafRootIsVisitedOnce) {
    // The casts give the braced list one element type, without which the range of the loop could
    // not be deduced.
    for (const Expression* root :
         {static_cast<const Expression*>(b.Expr(1)), static_cast<const Expression*>(Name("x")),
          static_cast<const Expression*>(b.Phony(Source{}))}) {
        int calls = 0;
        EXPECT_TRUE(TraverseExpressions(root, [&](const Expression*) {
            calls++;
            return TraverseAction::kDescend;
        }));
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TraverseExpressionsTest, MissingOperandIsReported) {
    // A binary expression without right operand (its constructor reports that first).
    auto* broken = b.Binary(Source{}, core::BinaryOp::kAdd, Name("a"), nullptr);
    // Drops what the constructor reported, so that the error list below holds only the report of
    // the walk.
    ice.Reset();
    std::vector<std::string> visits;
    // The null right operand is pushed first and "a" on top of it, so "a" is still visited before
    // the null is popped and ends the walk. The callback never receives the null, which Label
    // would dereference.
    EXPECT_FALSE(TraverseExpressions(broken, [&](const Expression* expr) {
        visits.push_back(Label(expr));
        return TraverseAction::kDescend;
    }));
    EXPECT_THAT(visits, ElementsAre("+", "a"));
    EXPECT_THAT(Errors(), ElementsAre("unhandled expression type: <null>"));
    // The report is raised in a plain function outside the template, so it carries that function's
    // file and not the header's.
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/traverse_expressions.cc");
}

TEST_F(TraverseExpressionsTest, ManyPendingOperands) {
    // A call of 100 arguments, each a sum: more pending entries than the inline stack holds.
    Vector<const Expression*, 8> args;
    // Expanding the call leaves 100 entries pending against 32 held inline. Popping the first sum
    // and pushing its two literals brings the stack to its peak of 101.
    for (int i = 0; i < 100; i++) {
        args.Push(b.Binary(Source{}, core::BinaryOp::kAdd, b.Expr(i), b.Expr(-i)));
    }
    auto* call = b.Call(Source{}, b.Ident(Source{}, "f"), std::move(args));
    std::vector<int64_t> literals;
    EXPECT_TRUE(TraverseExpressions(call, [&](const Expression* expr) {
        if (auto* literal = expr->As<IntLiteralExpression>()) {
            literals.push_back(literal->value);
        }
        return TraverseAction::kDescend;
    }));
    // This has to be an ASSERT: the loop below reads up to index 199 and would run past the end of
    // a shorter vector.
    ASSERT_EQ(literals.size(), 200u);
    for (int i = 0; i < 100; i++) {
        // Argument i supplies the literals at 2i and 2i + 1; for i = 3, indices 6 and 7 hold 3 and
        // -3. A lost or swapped entry would shift or flip these values.
        EXPECT_EQ(literals[2 * i], i);
        EXPECT_EQ(literals[2 * i + 1], -i);
    }
}

}  // namespace
}  // namespace kest::ast
