// Tests of blocks and the simple statements.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// Runs short WGSL texts through the parser's statement rule and checks the tree it builds, the
// errors it reports and the source ranges of its nodes. The table-driven tests take a text, and
// mostly an expected string, as their parameter; the single tests after them look at recovery and
// at node sources. A test first makes a parser over its text, then calls the rule, and only then
// reads the errors and the token cursor, because both reflect what the rule has done.
struct StatementCase {
    const char* text;
    // The printed tree in the tests of valid statements, but the full error text in
    // ParserStatementErrorTest.
    const char* expected;
};

// GoogleTest finds this operator by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of StatementCase. Without it a failing case would be shown as raw
// bytes instead of its text.
std::ostream& operator<<(std::ostream& out, const StatementCase& c) {
    return out << c.text;
}

class ParserStatementTest : public ParserTest, public testing::WithParamInterface<StatementCase> {};

// A case passes only if the rule matches without an error, prints as expected and uses up the
// text.
TEST_P(ParserStatementTest, Tree) {
    Parser& p = Make(GetParam().text);
    auto stmt = p.statement();
    EXPECT_EQ(Errors(), "");
    // This must stop the test, since the value read on the next line means something only after a
    // match.
    ASSERT_TRUE(stmt.matched);
    EXPECT_EQ(TreePrinter::Print(stmt.value), GetParam().expected);
    // The tree alone would not show tokens left over behind the statement, so the cursor has to
    // stand at the end of the file.
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile)) << "stopped at " << p.peek().source();
}

// The expected text is the printer's form, not the input: binary and dereference expressions gain
// parentheses, so "return 1 + 2;" gives "return (1 + 2);" and "*p = 1;" gives "(*p) = 1;". In the
// last case the rule passes over three empty statements and returns the one behind them.
INSTANTIATE_TEST_SUITE_P(
    Simple,
    ParserStatementTest,
    testing::Values(StatementCase{"return;", "return;"},
                    StatementCase{"return 1 + 2;", "return (1 + 2);"},
                    StatementCase{"f(1, 2);", "f(1, 2);"},
                    StatementCase{"f();", "f();"},
                    StatementCase{"let x = 1;", "let x = 1;"},
                    StatementCase{"let x : i32 = 1;", "let x : i32 = 1;"},
                    StatementCase{"const x = 1;", "const x = 1;"},
                    StatementCase{"var x;", "var x;"},
                    StatementCase{"var<function> x : i32 = 1;", "var<function> x : i32 = 1;"},
                    StatementCase{"var x = y;", "var x = y;"},
                    StatementCase{"break;", "break;"},
                    StatementCase{"continue;", "continue;"},
                    StatementCase{"discard;", "discard;"},
                    StatementCase{"a = b;", "a = b;"},
                    StatementCase{"_ = f();", "_ = f();"},
                    StatementCase{"a += 1;", "a += 1;"},
                    StatementCase{"a >>= 1;", "a >>= 1;"},
                    StatementCase{"a <<= 1;", "a <<= 1;"},
                    StatementCase{"a++;", "a++;"},
                    StatementCase{"a--;", "a--;"},
                    StatementCase{"a.b[1] = 2;", "a.b[1] = 2;"},
                    StatementCase{"*p = 1;", "(*p) = 1;"},
                    StatementCase{"(*p).x += 1;", "(*p).x += 1;"},
                    StatementCase{"const_assert x > 0;", "const_assert (x > 0);"},
                    StatementCase{";;; return;", "return;"}));

// Empty statements leave nothing in a block, so "{ ;;; }" prints as "{}". The attribute in the
// last case is part of the statement and has to reappear in front of the braces.
INSTANTIATE_TEST_SUITE_P(
    Blocks,
    ParserStatementTest,
    testing::Values(StatementCase{"{ }", "{}"},
                    StatementCase{"{ ;;; }", "{}"},
                    StatementCase{"{ ; return; }", "{ return; }"},
                    StatementCase{"{ let a = 1; { a = 2; } }", "{ let a = 1; { a = 2; } }"},
                    StatementCase{"@diagnostic(off, x) { }", "@diagnostic(off, x) {}"}));

// Names that extend a keyword begin the statements of names; parentheses around an assigned
// name make no node.
INSTANTIATE_TEST_SUITE_P(Names,
                         ParserStatementTest,
                         testing::Values(StatementCase{"returned = 1;", "returned = 1;"},
                                         StatementCase{"let_a = 1;", "let_a = 1;"},
                                         StatementCase{"vars++;", "vars++;"},
                                         StatementCase{"ifx(1);", "ifx(1);"},
                                         StatementCase{"breaking -= 2;", "breaking -= 2;"},
                                         StatementCase{"(a) = 1;", "a = 1;"},
                                         StatementCase{"discards = f(1);", "discards = f(1);"}));

// The parameter is the text alone, because the expected outcome is the same for each case.
class ParserNoStatementTest : public ParserTest, public testing::WithParamInterface<const char*> {};

// Tokens that begin no statement: nothing is read and nothing is reported.
TEST_P(ParserNoStatementTest, NothingMatches) {
    Parser& p = Make(GetParam());
    // Taken before the rule runs, to compare the cursor's position afterwards.
    const Source before = p.peek().source();
    auto stmt = p.statement();
    // No match and an error are different results: with both flags false, the caller is free to
    // handle the token itself.
    EXPECT_FALSE(stmt.matched);
    EXPECT_FALSE(stmt.errored);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(p.peek().source().range, before.range);
}

// Several of these tokens belong to something around a statement: "}" ends a block, "else" follows
// an if, and "case" stands in a switch. Were the statement rule to consume or report them, the
// enclosing construct could not read them.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserNoStatementTest,
    testing::Values("1;", "}", "else {}", "+ a;", "] = 1;", "case 1: {}", "fn f() {}"));

// Reuses StatementCase, with `expected` compared to the errors instead of a tree.
class ParserStatementErrorTest : public ParserTest,
                                 public testing::WithParamInterface<StatementCase> {};

TEST_P(ParserStatementErrorTest, Errors) {
    Parser& p = Make(GetParam().text);
    // The result is dropped on purpose; these cases check only the wording, position and order of
    // the messages.
    p.statement();
    EXPECT_EQ(Errors(), GetParam().expected);
}

// A missing token is reported at the token found in its place, so "return }" gives 1:8, the column
// of the brace. At the end of the text that is the column behind the last character: 1:4 for
// "a++". An unclosed "<" is reported at the "<" itself. In the last case the error inside the
// block comes before the one for its attributes, and two unexpected attributes give one message,
// at the first.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserStatementErrorTest,
    testing::Values(
        StatementCase{"return }", "1:8: expected ';' for return statement"},
        StatementCase{"x : i32 = 1;", "1:1: expected 'var' for variable declaration"},
        StatementCase{"a = ;", "1:5: unable to parse right side of assignment"},
        StatementCase{"a++", "1:4: expected ';' for statement"},
        StatementCase{"a += 1", "1:7: expected ';' for statement"},
        StatementCase{"a = 1", "1:6: expected ';' for assignment statement"},
        StatementCase{"f(1)", "1:5: expected ';' for function call"},
        StatementCase{"let x = 1", "1:10: expected ';' for variable declaration"},
        StatementCase{"break", "1:6: expected ';' for break statement"},
        StatementCase{"continue", "1:9: expected ';' for continue statement"},
        StatementCase{"discard", "1:8: expected ';' for discard statement"},
        StatementCase{"const_assert true", "1:18: expected ';' for statement"},
        StatementCase{"let x;", "1:6: expected '=' for 'let' declaration"},
        StatementCase{"const x;", "1:8: expected '=' for 'const' declaration"},
        StatementCase{"let x = ;", "1:9: missing initializer for 'let' declaration"},
        StatementCase{"const x = ;", "1:11: missing initializer for 'const' declaration"},
        StatementCase{"var x = ;", "1:9: missing initializer for 'var' declaration"},
        StatementCase{"let x : = 1;", "1:9: invalid type for 'let' declaration"},
        StatementCase{"let if = 1;", "1:5: expected identifier for 'let' declaration"},
        StatementCase{"var<function x : i32;", "1:4: missing closing '>' for variable declaration"},
        StatementCase{"break if c;", "1:7: expected ';' for break statement"},
        StatementCase{"_ 1;", "1:3: expected '=' for assignment"},
        StatementCase{"a 1;", "1:3: expected '=' for assignment"},
        StatementCase{"const_assert ;", "1:14: unable to parse condition expression"},
        StatementCase{"@location(0) return;", "1:2: unexpected attributes"},
        StatementCase{"{ return; ", "1:11: expected '}' for block statement"},
        StatementCase{"@location(0) @vertex { let x = ; }",
                      "1:32: missing initializer for 'let' declaration\n"
                      "1:2: unexpected attributes"}));

// After an error the rule skips to the ";" and consumes it, so the next statement can be read as
// if nothing had happened.
TEST_F(ParserTest, StatementRecoversAtTheSemicolon) {
    Parser& p = Make("x : i32 = 1; return;");
    EXPECT_TRUE(p.statement().errored);
    // True means that the cursor is at a known position again and that the caller may go on.
    EXPECT_TRUE(p.keep_parsing());
    EXPECT_TRUE(p.peek_is(Token::Type::kReturn));
}

// Valid statements stand between and after the bad ones. An error that swallowed too much or too
// little would lose the second message or add a false one.
TEST_F(ParserTest, ErrorsInSeparateStatementsAreAllReported) {
    EXPECT_FALSE(ParseModule("fn f() {\n  let x = ;\n  a = 1;\n  let y : = 2;\n  b++;\n}"));
    EXPECT_EQ(Errors(),
              "2:11: missing initializer for 'let' declaration\n"
              "4:11: invalid type for 'let' declaration");
}

// The text is on one line, so the ranges can be checked by counting columns. End columns are
// exclusive.
TEST_F(ParserTest, StatementSources) {
    Parser& p = Make("{ var<function> x : i32 = 1; let y : u32 = 2; a = b; a += b; a++; f(); }");
    auto block = p.statement();
    ASSERT_TRUE(block.matched);
    auto* body = block.value->As<ast::BlockStatement>();
    ASSERT_NE(body, nullptr);
    // The text has 72 characters, brace to brace, so the range ends at column 73.
    EXPECT_EQ(Describe(body->source), "1:1-1:73");
    // Stops the test before the indexing below if a statement is missing.
    ASSERT_EQ(body->statements.Length(), 6u);

    // A declaration runs from its keyword to the end of its type; a `var` node shares it, a
    // `let` has the source of its name.
    auto* var_decl = body->statements[0]->As<ast::VariableDeclStatement>();
    ASSERT_NE(var_decl, nullptr);
    EXPECT_EQ(Describe(var_decl->source), "1:3-1:24");
    EXPECT_EQ(Describe(var_decl->variable->source), "1:3-1:24");
    auto* let_decl = body->statements[1]->As<ast::VariableDeclStatement>();
    ASSERT_NE(let_decl, nullptr);
    // The statement runs from `let` at column 30 to behind `u32`, which ends at column 40; the
    // initializer is not included.
    EXPECT_EQ(Describe(let_decl->source), "1:30-1:41");
    EXPECT_EQ(Describe(let_decl->variable->source), "1:34-1:35");

    // Assignments have the source of their operator.
    EXPECT_EQ(Describe(body->statements[2]->source), "1:49-1:50");
    // The operator "+=" fills columns 56 and 57.
    EXPECT_EQ(Describe(body->statements[3]->source), "1:56-1:58");
    EXPECT_EQ(Describe(body->statements[4]->source), "1:63-1:65");
    // A call statement, its call, target and name all have the name's source.
    auto* call = body->statements[5]->As<ast::CallStatement>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Describe(call->source), "1:67-1:68");
    EXPECT_EQ(Describe(call->expr->source), "1:67-1:68");
    EXPECT_EQ(Describe(call->expr->target->identifier->source), "1:67-1:68");
}

// An assignment to "_" follows the same rule as other assignments: the statement is placed at its
// operator and the left side at its own token.
TEST_F(ParserTest, PhonyAssignmentSources) {
    Parser& p = Make("_ = 1;");
    auto stmt = p.statement();
    auto* assign = stmt.value->As<ast::AssignmentStatement>();
    ASSERT_NE(assign, nullptr);
    // The underscore becomes a node of its own class, not an identifier expression.
    EXPECT_TRUE(assign->lhs->Is<ast::PhonyExpression>());
    EXPECT_EQ(Describe(assign->source), "1:3-1:4");
    EXPECT_EQ(Describe(assign->lhs->source), "1:1-1:2");
}

TEST_F(ParserTest, BlockTakesItsAttributes) {
    Parser& p = Make("@diagnostic(off, a) { }");
    Parser::AttributeList none;
    auto stmt = p.statement();
    auto* block = stmt.value->As<ast::BlockStatement>();
    ASSERT_NE(block, nullptr);
    // The two arguments in the parentheses belong to one attribute, so the count is one.
    EXPECT_EQ(block->attributes.Length(), 1u);
}

}  // namespace
}  // namespace kest::wgsl::reader
