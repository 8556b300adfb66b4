// Tests of statement frames: builders stand in their place until the frame is finalized, and
// build the statements their parts were given.

#include "kest/lang/spirv/reader/ast_parser/statement_frame.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::spirv::reader::ast_parser {
namespace {

// Checks that a statement frame keeps a builder's place among its statements and, once finalized,
// holds the statement built from whatever parts the builder was given. Both tests add builders,
// set parts through the pointer the frame returns, and call Finalize before they look at any
// result. The first reads the list handed to the completion callback, the second the frame's own
// list.
TEST(SpirvReaderStatementFrameTest, BuildersAreReplacedInPlace) {
    ProgramBuilder b;
    StatementVector handed;
    StatementFrame frame(nullptr, 7,
                         [&handed](const StatementVector& statements) { handed = statements; });
    const ast::Statement* first = b.Break(Source{});
    frame.Add(first);
    auto* loop = frame.AddBuilderStatement<LoopStatementBuilder>();
    EXPECT_EQ(frame.LastAddedBuilder(), loop);
    auto* branch = frame.AddBuilderStatement<IfStatementBuilder>(b.Literal(Source{}, true));
    const ast::Statement* last = b.Break(Source{});
    frame.Add(last);
    // A plain statement now ends the list, so no builder is reported, although two still wait for
    // Finalize further up.
    EXPECT_EQ(frame.LastAddedBuilder(), nullptr);
    const ast::BlockStatement* then_block = b.Block(Source{}, StatementVector{});
    // The part is set after a later statement was added: the builder pointer has to stay usable
    // until Finalize.
    branch->body = then_block;

    frame.Finalize(b);

    // Two breaks and two builders give four entries, so each builder turns into exactly one
    // statement.
    ASSERT_EQ(handed.Length(), 4u);
    EXPECT_EQ(handed[0], first);
    EXPECT_EQ(handed[3], last);
    // A loop whose parts were never set has an empty body and no continuing block; an if
    // without an else statement has no else branch.
    const auto* built_loop = handed[1]->As<ast::LoopStatement>();
    ASSERT_NE(built_loop, nullptr);
    ASSERT_NE(built_loop->body, nullptr);
    EXPECT_TRUE(built_loop->body->statements.IsEmpty());
    EXPECT_EQ(built_loop->continuing, nullptr);
    const auto* built_if = handed[2]->As<ast::IfStatement>();
    ASSERT_NE(built_if, nullptr);
    EXPECT_EQ(built_if->body, then_block);
    EXPECT_EQ(built_if->else_statement, nullptr);
}

// Clauses pushed with selectors 0, 1, 2 come out as 2, 1, 0. Code that fills `cases` has to push
// the clause it wants first in the output last.
TEST(SpirvReaderStatementFrameTest, SwitchClausesComeOutInTheReverseOfTheirSlots) {
    ProgramBuilder b;
    // This frame has no completion callback, so Finalize must cope with a null one, and the result
    // is read through statements().
    StatementFrame frame(nullptr, 0, nullptr);
    auto* builder = frame.AddBuilderStatement<SwitchStatementBuilder>(b.Literal(Source{}, true));
    const ast::CaseStatement* clauses[3];
    for (int i = 0; i < 3; i++) {
        kest::Vector<const ast::CaseSelector*, 1> selectors;
        selectors.Push(b.create<ast::CaseSelector>(
            Source{}, static_cast<const ast::Expression*>(
                          b.Literal(Source{}, i, ast::IntLiteralExpression::Suffix::kI))));
        clauses[i] = b.Case(Source{}, selectors, b.Block(Source{}, StatementVector{}));
        builder->cases.Push(clauses[i]);
    }
    frame.Finalize(b);
    const auto* built = frame.statements()[0]->As<ast::SwitchStatement>();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->body.Length(), 3u);
    EXPECT_EQ(built->body[0], clauses[2]);
    EXPECT_EQ(built->body[1], clauses[1]);
    EXPECT_EQ(built->body[2], clauses[0]);
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
