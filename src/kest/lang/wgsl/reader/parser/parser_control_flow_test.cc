// Tests of if, switch, loop, for and while.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// Checks the control-flow rules by parsing short WGSL texts and comparing either the printed tree
// or the exact error text. Two parameterised fixtures share this pair of strings: one wants a
// match, no errors and the whole input consumed, the other wants a failed statement and its
// messages. The printer puts binary expressions in parentheses, so the expected trees also show
// how operators were grouped. The remaining tests walk the nodes for what printing hides, such as
// source ranges, null fields and node types.
struct StatementCase {
    const char* text;
    const char* expected;
};

// Found by GoogleTest when it prints a parameter, so a failing case shows its WGSL text rather
// than the bytes of two pointers.
std::ostream& operator<<(std::ostream& out, const StatementCase& c) {
    return out << c.text;
}

// WithParamInterface is used because ParserTest already brings testing::Test; TestWithParam would
// add a second copy of that base.
class ParserControlFlowTest : public ParserTest,
                              public testing::WithParamInterface<StatementCase> {};

TEST_P(ParserControlFlowTest, Tree) {
    Parser& p = Make(GetParam().text);
    auto stmt = p.statement();
    // Compared before the assertion below, so a failed parse still shows its messages in the log.
    EXPECT_EQ(Errors(), "");
    // Fatal, since the next line reads the value, which is only meaningful after a match.
    ASSERT_TRUE(stmt.matched);
    EXPECT_EQ(TreePrinter::Print(stmt.value), GetParam().expected);
    // A rule that stops early could still print the expected tree; this check exposes the tokens
    // it left behind.
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile)) << "stopped at " << p.peek().source();
}

// Parentheses around a condition leave no trace, so `if (a)` prints as `if a`, while `a < b && c >
// d` gains some from the printer. Attributes are tried in three places: before `if`, before the
// body and before the else block.
INSTANTIATE_TEST_SUITE_P(
    If,
    ParserControlFlowTest,
    testing::Values(StatementCase{"if a {}", "if a {}"},
                    StatementCase{"if (a) { return; }", "if a { return; }"},
                    StatementCase{"if a {} else {}", "if a {} else {}"},
                    StatementCase{"if a {} else if b {} else if c {} else {}",
                                  "if a {} else if b {} else if c {} else {}"},
                    StatementCase{"if a < b && c > d {}", "if ((a < b) && (c > d)) {}"},
                    StatementCase{"@diagnostic(off, x) if a {} else if b {}",
                                  "@diagnostic(off, x) if a {} else if b {}"},
                    StatementCase{"if a @diagnostic(off, x) { }", "if a @diagnostic(off, x) {}"},
                    StatementCase{"if a {} else @diagnostic(off, x) { }",
                                  "if a {} else @diagnostic(off, x) {}"}));

// A lone `default` prints as `case default`, because both spellings give a selector without an
// expression. The optional colon and a trailing comma vanish: `case 1, :` prints as `case 1`. The
// last case puts different attributes on the switch, on its body and on a case body, so a mix-up
// between them would show.
INSTANTIATE_TEST_SUITE_P(
    Switch,
    ParserControlFlowTest,
    testing::Values(
        StatementCase{"switch x {}", "switch x {}"},
        StatementCase{"switch x { case 1, 2, default: {} }", "switch x { case 1, 2, default {} }"},
        StatementCase{"switch x { case 1: {} default {} }",
                      "switch x { case 1 {} case default {} }"},
        StatementCase{"switch x { case 1, : { break; } }", "switch x { case 1 { break; } }"},
        StatementCase{"switch (x + 1) { default: {} }", "switch (x + 1) { case default {} }"},
        StatementCase{"@diagnostic(off, a) switch x @diagnostic(off, b) { case 1 @diagnostic(off, "
                      "c) {} }",
                      "@diagnostic(off, a) switch x @diagnostic(off, b) { case 1 "
                      "@diagnostic(off, c) {} }"}));

// The continuing block prints after the loop's closing brace although it is written inside, since
// the tree keeps it beside the body. The for cases cover empty headers, `var`, `let`, calls and
// assignments as initializer, and calls, assignments and increments as the last part.
INSTANTIATE_TEST_SUITE_P(
    Loops,
    ParserControlFlowTest,
    testing::Values(StatementCase{"loop { }", "loop {}"},
                    StatementCase{"loop { a = 1; continuing { break if i > 4; } }",
                                  "loop { a = 1; } continuing { break if (i > 4); }"},
                    StatementCase{"loop { continuing { a++; break if a; break if b; } }",
                                  "loop {} continuing { a++; break if a; break if b; }"},
                    StatementCase{"@diagnostic(off, a) loop @diagnostic(off, b) { break; }",
                                  "@diagnostic(off, a) loop @diagnostic(off, b) { break; }"},
                    StatementCase{"loop { continuing @diagnostic(off, a) { } }",
                                  "loop {} continuing @diagnostic(off, a) {}"},
                    StatementCase{"for (;;) {}", "for (; ; ) {}"},
                    StatementCase{"for (var i = 0; i < 4; i++) {}",
                                  "for (var i = 0; (i < 4); i++) {}"},
                    StatementCase{"for (let i = 0; i < 4; i = i + 1) {}",
                                  "for (let i = 0; (i < 4); i = (i + 1)) {}"},
                    StatementCase{"for (f(); ; g()) { break; }", "for (f(); ; g()) { break; }"},
                    StatementCase{"for (i = 0; ; i += 2) {}", "for (i = 0; ; i += 2) {}"},
                    StatementCase{"@diagnostic(off, a) for (;;) @diagnostic(off, b) {}",
                                  "@diagnostic(off, a) for (; ; ) @diagnostic(off, b) {}"},
                    StatementCase{"while a {}", "while a {}"},
                    StatementCase{"while (a) { break; }", "while a { break; }"},
                    StatementCase{"@diagnostic(off, a) while a @diagnostic(off, b) {}",
                                  "@diagnostic(off, a) while a @diagnostic(off, b) {}"}));

// A fixture of its own is needed because GoogleTest runs every TEST_P of a fixture with all of its
// instantiated values; sharing one would send these broken inputs to the Tree test.
class ParserControlFlowErrorTest : public ParserTest,
                                   public testing::WithParamInterface<StatementCase> {};

TEST_P(ParserControlFlowErrorTest, Errors) {
    Parser& p = Make(GetParam().text);
    // Asks for errored and not merely for a missing match, as an unmatched statement would report
    // nothing by itself.
    EXPECT_TRUE(p.statement().errored);
    // The full text is compared, so an extra follow-up error fails the test as well.
    EXPECT_EQ(Errors(), GetParam().expected);
}

// Columns mostly point at the token found in place of the expected one. `if a { ` has seven
// characters and its error is in column 8, the end of the input. A missing `break if` condition is
// the exception and points at `break`, column 21. Inputs with leading attributes give a second
// message at 1:2, just after the `@`, because the failed rule did not take them from the caller.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserControlFlowErrorTest,
    testing::Values(
        StatementCase{"if {}", "1:4: unable to parse condition expression"},
        StatementCase{"if a }", "1:6: expected '{' for if statement"},
        StatementCase{"if a { ", "1:8: expected '}' for if statement"},
        StatementCase{"if a {} else }", "1:14: expected '{' for else statement"},
        StatementCase{"if a {} else @diagnostic(off, x) if b {}",
                      "1:34: expected '{' for else statement"},
        StatementCase{"if a {} else if {}", "1:17: unable to parse condition expression"},
        StatementCase{"@diagnostic(off, x) if {}",
                      "1:24: unable to parse condition expression\n1:2: unexpected attributes"},
        StatementCase{"switch {}", "1:8: unable to parse selector expression"},
        StatementCase{"switch x }", "1:10: expected '{' for switch statement"},
        StatementCase{"switch x { case : {} }",
                      "1:17: expected case selector expression or `default`"},
        StatementCase{"switch x { case 1 }", "1:19: expected '{' for case statement"},
        StatementCase{"switch x { case 1 {} x }", "1:22: expected '}' for switch statement"},
        StatementCase{"loop }", "1:6: expected '{' for loop"},
        StatementCase{"loop { continuing {} x = 1; }", "1:22: expected '}' for loop"},
        StatementCase{"loop { continuing { break if; } }",
                      "1:21: expected expression for `break-if`"},
        StatementCase{"loop { continuing { break if a } }",
                      "1:32: expected ';' for `break-if` statement"},
        StatementCase{"loop { continuing }", "1:19: expected '{'"},
        StatementCase{"loop { continuing { ", "1:21: expected '}'"},
        StatementCase{"for ;;) {}", "1:5: expected '(' for for loop"},
        StatementCase{"for (i = 0 i < 4;) {}", "1:12: expected ';' for initializer in for loop"},
        StatementCase{"for (;i < 4) {}", "1:12: expected ';' for condition in for loop"},
        StatementCase{"for (;;;) {}", "1:8: expected ')' for for loop"},
        StatementCase{"for (return;;) {}", "1:6: expected ';' for initializer in for loop"},
        StatementCase{"for (;;) }", "1:10: expected '{' for for loop"},
        StatementCase{"while {}", "1:7: unable to parse while condition expression"},
        StatementCase{"@diagnostic(off, x) while {}",
                      "1:27: unable to parse while condition expression\n"
                      "1:2: unexpected attributes"},
        StatementCase{"while a }", "1:9: expected '{' for while loop"}));

// Walks the chain through else_statement, where each `else if` is an IfStatement nested in the one
// before, and the final `else` is a bare block.
TEST_F(ParserTest, IfChainNodes) {
    Parser& p = Make("@diagnostic(off, x) if a {} else if b {} else if c {} else {}");
    auto stmt = p.statement();
    auto* first = stmt.value->As<ast::IfStatement>();
    ASSERT_NE(first, nullptr);
    // The attribute has to stay on the outermost node; the second node is checked to have none.
    EXPECT_EQ(first->attributes.Length(), 1u);
    EXPECT_EQ(Describe(first->source), "1:21-1:23");
    auto* second = first->else_statement->As<ast::IfStatement>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->attributes.IsEmpty());
    // Column 34 is the second `if`, not the `else` in column 29. The end column is exclusive, so
    // the two letters span 34 to 36.
    EXPECT_EQ(Describe(second->source), "1:34-1:36");
    auto* third = second->else_statement->As<ast::IfStatement>();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->else_statement->Is<ast::BlockStatement>());
}

// Makes 201 clauses in one chain. The parser refuses 200 nested parentheses in a function body as
// too deep, so a rule that went one level down per `else if` would be at risk of the same error.
TEST_F(ParserTest, LongElseIfChainCostsNoDepth) {
    std::string text = "if a {}";
    for (int i = 0; i < 200; i++) {
        text += " else if a {}";
    }
    Parser& p = Make(text);
    EXPECT_TRUE(p.statement().matched);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ParserTest, LoopBlocks) {
    Parser& p = Make("loop { a(); }");
    auto* loop = p.statement().value->As<ast::LoopStatement>();
    ASSERT_NE(loop, nullptr);
    // The loop's own source is just its keyword, whereas the body's runs from the opening brace in
    // column 6 to just past the closing one in column 13.
    EXPECT_EQ(Describe(loop->source), "1:1-1:5");
    EXPECT_EQ(Describe(loop->body->source), "1:6-1:14");
    // Without `continuing` the continuing block is empty and has no source.
    ASSERT_NE(loop->continuing, nullptr);
    EXPECT_TRUE(loop->continuing->statements.IsEmpty());
    EXPECT_EQ(loop->continuing->source.file, nullptr);
    EXPECT_EQ(Describe(loop->continuing->source), "0:0-0:0");

    Parser& q = Make("loop { continuing { a(); } }");
    loop = q.statement().value->As<ast::LoopStatement>();
    ASSERT_NE(loop, nullptr);
    // Starts at the brace in column 19, not at the `continuing` keyword in column 8.
    EXPECT_EQ(Describe(loop->continuing->source), "1:19-1:27");
}

// The first selector is `a + 1`, yet its source covers only the `a` in column 17. The clause in
// turn has the source of the `case` keyword alone.
TEST_F(ParserTest, CaseSelectorsHaveTheSourceOfTheirFirstToken) {
    Parser& p = Make("switch x { case a + 1, default {} }");
    auto* stmt = p.statement().value->As<ast::SwitchStatement>();
    ASSERT_NE(stmt, nullptr);
    ASSERT_EQ(stmt->body.Length(), 1u);
    const ast::CaseStatement* clause = stmt->body[0];
    EXPECT_EQ(Describe(clause->source), "1:12-1:16");
    // `default` after the comma joins the same clause instead of starting another, hence one
    // clause with two selectors.
    ASSERT_EQ(clause->selectors.Length(), 2u);
    EXPECT_EQ(Describe(clause->selectors[0]->source), "1:17-1:18");
    // The null expression is what marks a `default` selector; its source is still the keyword's
    // own token.
    EXPECT_EQ(clause->selectors[1]->expr, nullptr);
    EXPECT_EQ(Describe(clause->selectors[1]->source), "1:24-1:31");
}

// Checks the node type of each header part, then that an empty header leaves all three null. This
// differs from LoopStatement, whose absent continuing part is an empty block.
TEST_F(ParserTest, ForLoopParts) {
    Parser& p = Make("for (var i = 0; i < 4; i++) {}");
    auto* loop = p.statement().value->As<ast::ForLoopStatement>();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->initializer->Is<ast::VariableDeclStatement>());
    EXPECT_TRUE(loop->condition->Is<ast::BinaryExpression>());
    EXPECT_TRUE(loop->continuing->Is<ast::IncrementDecrementStatement>());

    Parser& q = Make("for (;;) {}");
    loop = q.statement().value->As<ast::ForLoopStatement>();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->initializer, nullptr);
    EXPECT_EQ(loop->condition, nullptr);
    EXPECT_EQ(loop->continuing, nullptr);
}

// In a loop body `break` is read as an ordinary statement, so the parser wants a semicolon where
// the `if` stands, in column 23.
TEST_F(ParserTest, BreakIfOnlyInContinuing) {
    EXPECT_FALSE(ParseModule("fn f() { loop { break if a; } }"));
    EXPECT_EQ(Errors(), "1:23: expected ';' for break statement");
}

}  // namespace
}  // namespace kest::wgsl::reader
