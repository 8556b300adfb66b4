// Tests of the expression rules: precedence and the mixing rule, unary operators, primary
// expressions, accessors, lists with their template-list hints, and left-hand sides.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// Feeds short WGSL snippets to the expression, left-hand side, literal and compound assignment
// rules and compares what comes back with expected trees, diagnostics and source ranges. A test
// calls Make for a parser, runs a rule on it and then reads Errors(), which covers just the latest
// parser. Trees are compared as text in which operators carry parentheses, so grouping shows in
// the string. A test that needs several parsers finishes with the nodes and diagnostics of one
// before it calls Make again. Source ranges are half-open: the end column is one past the last
// character.
struct ExpressionCase {
    const char* text;
    const char* tree;
};

// GoogleTest finds this overload when it prints a parameter, so a failing case is named by its
// snippet and not by a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ExpressionCase& c) {
    return out << c.text;
}

// The parameter comes from WithParamInterface because ParserTest is a fixture already;
// TestWithParam would bring in a second testing::Test base.
class ParserExpressionTest : public ParserTest,
                             public testing::WithParamInterface<ExpressionCase> {};

// Checks the diagnostics before the match, so that a failing case still prints its messages when
// the ASSERT below ends the test.
TEST_P(ParserExpressionTest, Tree) {
    Parser& p = Make(GetParam().text);
    auto expr = p.expression();
    EXPECT_EQ(Errors(), "");
    // The value may be read only after a match, so this has to stop the test and not merely record
    // a failure.
    ASSERT_TRUE(expr.matched);
    EXPECT_EQ(TreePrinter::Print(expr.value), GetParam().tree);
    // A rule stops without an error at the first token it cannot use, so a correct tree alone does
    // not show that the whole snippet was read.
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile)) << "stopped at " << p.peek().source();
}

// In the first case "b * c" and "d % e" group first, then "+" and "-" join them from left to
// right. A shift may stand beside "==" without parentheses, but not beside "+", as the Mixing
// cases show. "&", "|" and "^" may each be chained with themselves. The last case passes because
// the parser checks form and not types: adding to a bool is no syntax error.
INSTANTIATE_TEST_SUITE_P(
    Precedence,
    ParserExpressionTest,
    testing::Values(ExpressionCase{"a + b * c - d % e", "((a + (b * c)) - (d % e))"},
                    ExpressionCase{"a - b - c", "((a - b) - c)"},
                    ExpressionCase{"a / b * c", "((a / b) * c)"},
                    ExpressionCase{"a + b < c * d", "((a + b) < (c * d))"},
                    ExpressionCase{"a << b == c", "((a << b) == c)"},
                    ExpressionCase{"a >> b", "(a >> b)"},
                    ExpressionCase{"a >= b + 1", "(a >= (b + 1))"},
                    ExpressionCase{"a <= b", "(a <= b)"},
                    ExpressionCase{"a != b", "(a != b)"},
                    ExpressionCase{"a < b && c != d && e", "(((a < b) && (c != d)) && e)"},
                    ExpressionCase{"a || b || c", "((a || b) || c)"},
                    ExpressionCase{"a < b || c > d", "((a < b) || (c > d))"},
                    ExpressionCase{"a & b & c", "((a & b) & c)"},
                    ExpressionCase{"a | b | c", "((a | b) | c)"},
                    ExpressionCase{"a ^ b ^ c", "((a ^ b) ^ c)"},
                    ExpressionCase{"(a << b) << c", "((a << b) << c)"},
                    ExpressionCase{"(a & b) | c", "((a & b) | c)"},
                    ExpressionCase{"true + 1", "(true + 1)"}));

// A "--" after an operand is read as two minus signs. In "a -- -b" the first is the subtraction
// and the other two are negations, which gives (a - (-(-b))). Accessors bind tighter than prefix
// operators, so "&a[1]" takes the address of the element and "-a.x" negates the member.
INSTANTIATE_TEST_SUITE_P(Unary,
                         ParserExpressionTest,
                         testing::Values(ExpressionCase{"-a * b", "((-a) * b)"},
                                         ExpressionCase{"a - -b", "(a - (-b))"},
                                         ExpressionCase{"a--b", "(a - (-b))"},
                                         ExpressionCase{"a -- -b", "(a - (-(-b)))"},
                                         ExpressionCase{"-!a", "(-(!a))"},
                                         ExpressionCase{"~a", "(~a)"},
                                         ExpressionCase{"*&p", "(*(&p))"},
                                         ExpressionCase{"&a[1]", "(&a[1])"},
                                         ExpressionCase{"-a.x", "(-a.x)"}));

// The printed form is not the source text: 0x10 comes back as 16, redundant parentheses leave no
// trace in the tree, and a trailing comma is dropped from call arguments and template lists alike.
// A template argument is an expression too, which is why "N * 2" gains parentheses inside the
// list. A templated name needs no call after it to be a complete expression.
INSTANTIATE_TEST_SUITE_P(
    Primary,
    ParserExpressionTest,
    testing::Values(ExpressionCase{"1u", "1u"},
                    ExpressionCase{"1i", "1i"},
                    ExpressionCase{"1", "1"},
                    ExpressionCase{"0x10", "16"},
                    ExpressionCase{"1.0", "1.0"},
                    ExpressionCase{"1.5f", "1.5f"},
                    ExpressionCase{"0.25h", "0.25h"},
                    ExpressionCase{"true", "true"},
                    ExpressionCase{"false", "false"},
                    ExpressionCase{"(a)", "a"},
                    ExpressionCase{"((a + b))", "(a + b)"},
                    ExpressionCase{"type", "type"},
                    ExpressionCase{"f()", "f()"},
                    ExpressionCase{"f(a,)", "f(a)"},
                    ExpressionCase{"f(a, b + 1)", "f(a, (b + 1))"},
                    ExpressionCase{"vec3<f32>(1.0)", "vec3<f32>(1.0)"},
                    ExpressionCase{"array<f32, 4>", "array<f32, 4>"},
                    ExpressionCase{"array<f32, 4>(1, 2, 3, 4)", "array<f32, 4>(1, 2, 3, 4)"},
                    ExpressionCase{"vec3<f32,>", "vec3<f32>"},
                    ExpressionCase{"ptr<function, array<vec4<f32>, N * 2>>",
                                   "ptr<function, array<vec4<f32>, (N * 2)>>"},
                    ExpressionCase{"bitcast<u32>(x)", "bitcast<u32>(x)"},
                    ExpressionCase{"bitcast<vec2<f32>>(x + 1)", "bitcast<vec2<f32>>((x + 1))"}));

// Accessors apply from left to right, each to all that was read before it, so "a.b[c].d" is a
// member of an index of a member. An index is a full expression with its own grouping: "a[i + 1] *
// 2" multiplies the element and leaves the index alone.
INSTANTIATE_TEST_SUITE_P(Accessors,
                         ParserExpressionTest,
                         testing::Values(ExpressionCase{"a.b[c].d", "a.b[c].d"},
                                         ExpressionCase{"a[b][c]", "a[b][c]"},
                                         ExpressionCase{"a.xyz", "a.xyz"},
                                         ExpressionCase{"f(x).y", "f(x).y"},
                                         ExpressionCase{"(a + b).x", "(a + b).x"},
                                         ExpressionCase{"a[i + 1] * 2", "(a[(i + 1)] * 2)"}));

// Whether "<" opens a list depends on the tokens that follow it, not on what the name refers to.
// Compare "a < b || c > d" among the Precedence cases, where the "||" between the two signs keeps
// them from pairing and both remain comparisons.
INSTANTIATE_TEST_SUITE_P(TemplateLists,
                         ParserExpressionTest,
                         testing::Values(
                             // A "<" without a ">" to pair with is a comparison.
                             ExpressionCase{"a < b", "(a < b)"},
                             // A ">>" closes the list and leaves a ">" behind.
                             ExpressionCase{"a < b >> c", "(a<b> > c)"},
                             // Parentheses keep comparisons out of the template list.
                             ExpressionCase{"(a < b) > c", "((a < b) > c)"},
                             ExpressionCase{"select(a, b, c < d)", "select(a, b, (c < d))"},
                             // Nested lists close with one ">>".
                             ExpressionCase{"array<vec2<u32>>", "array<vec2<u32>>"},
                             ExpressionCase{"array<vec2<u32>> == b", "(array<vec2<u32>> == b)"}));

TEST_F(ParserTest, TemplateListThatLooksLikeComparisons) {
    // The classification pairs the "<" with the ">", so a<b>c is the templated name a<b>,
    // followed by c.
    Parser& p = Make("a<b>c");
    auto expr = p.expression();
    ASSERT_TRUE(expr.matched);
    EXPECT_EQ(TreePrinter::Print(expr.value), "a<b>");
    // The rule matches and reports nothing although c is still unread; it is up to the caller to
    // notice what is left over.
    EXPECT_EQ(p.peek().to_str(), "c");

    // Within a statement the leftover name does become an error: the declaration ends after a<b>,
    // and column 22, where ";" is expected, holds the c.
    EXPECT_FALSE(ParseModule("fn f() { let x = a<b>c; }"));
    EXPECT_EQ(Errors(), "1:22: expected ';' for variable declaration");
}

// The errors field holds the complete text from Errors(), position included, so an extra or
// repeated diagnostic fails the case as well.
struct ErrorCase {
    const char* text;
    const char* errors;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.text;
}

class ParserExpressionErrorTest : public ParserTest,
                                  public testing::WithParamInterface<ErrorCase> {};

// Checks the flag as well as the text, because a rule can report an error and still match, as
// "array<>(1)" does further down. These cases must fail outright and yield no expression.
TEST_P(ParserExpressionErrorTest, Errors) {
    Parser& p = Make(GetParam().text);
    auto expr = p.expression();
    EXPECT_TRUE(expr.errored);
    EXPECT_FALSE(expr.matched);
    EXPECT_EQ(Errors(), GetParam().errors);
}

// The message names two operators in source order and its position is that of the first: in "x + a
// & b & c" the "+" at column 3 is blamed, not either "&". Shifts and comparisons may not even
// follow themselves, so "a << b << c" and "a < b < c" fail while "a & b & c" is accepted among the
// Precedence cases.
INSTANTIATE_TEST_SUITE_P(
    Mixing,
    ParserExpressionErrorTest,
    testing::Values(ErrorCase{"a & b | c", "1:3: mixing '&' and '|' requires parenthesis"},
                    ErrorCase{"a & b + c", "1:3: mixing '&' and '+' requires parenthesis"},
                    ErrorCase{"a + b & c", "1:3: mixing '+' and '&' requires parenthesis"},
                    ErrorCase{"a < b & c", "1:3: mixing '<' and '&' requires parenthesis"},
                    ErrorCase{"a & b == c", "1:3: mixing '&' and '==' requires parenthesis"},
                    ErrorCase{"a << b << c", "1:3: mixing '<<' and '<<' requires parenthesis"},
                    ErrorCase{"a << b + c", "1:3: mixing '<<' and '+' requires parenthesis"},
                    ErrorCase{"a + b << c", "1:3: mixing '+' and '<<' requires parenthesis"},
                    ErrorCase{"a < b < c", "1:3: mixing '<' and '<' requires parenthesis"},
                    ErrorCase{"a == b != c", "1:3: mixing '==' and '!=' requires parenthesis"},
                    ErrorCase{"a && b || c", "1:3: mixing '&&' and '||' requires parenthesis"},
                    ErrorCase{"a & b && c", "1:3: mixing '&' and '&&' requires parenthesis"},
                    ErrorCase{"a | b ^ c", "1:3: mixing '|' and '^' requires parenthesis"},
                    ErrorCase{"x + a & b & c", "1:3: mixing '+' and '&' requires parenthesis"}));

// The position is that of the token found in place of the operand, or one past the text at the end
// of input: "a +" has three characters and reports column 4, while "a * )" reports the ")" at
// column 5. In "a--" the second minus is a negation that lacks its operand; that failure is
// reported once and not again for the subtraction around it.
INSTANTIATE_TEST_SUITE_P(
    MissingOperands,
    ParserExpressionErrorTest,
    testing::Values(ErrorCase{"a +", "1:4: unable to parse right side of + expression"},
                    ErrorCase{"a * )", "1:5: unable to parse right side of * expression"},
                    ErrorCase{"a--", "1:4: unable to parse right side of - expression"},
                    ErrorCase{"a ==", "1:5: unable to parse right side of == expression"},
                    ErrorCase{"a >=", "1:5: unable to parse right side of >= expression"},
                    ErrorCase{"a <<", "1:5: unable to parse right side of << expression"},
                    ErrorCase{"a >> ;", "1:6: unable to parse right side of >> expression"},
                    ErrorCase{"a &&", "1:5: unable to parse right side of && expression"},
                    ErrorCase{"a || b ||", "1:10: unable to parse right side of || expression"},
                    ErrorCase{"a &", "1:4: unable to parse right side of & expression"},
                    ErrorCase{"a ^ b ^", "1:8: unable to parse right side of ^ expression"},
                    ErrorCase{"!", "1:2: unable to parse right side of ! expression"},
                    ErrorCase{"- ;", "1:3: unable to parse right side of - expression"}));

// Lists may be empty or end in a comma, but "f(,)" has a comma with no argument before it and is
// refused at that comma. For "1 + $" the message about the invalid character takes the place of
// the one about a missing right side.
INSTANTIATE_TEST_SUITE_P(
    Primary,
    ParserExpressionErrorTest,
    testing::Values(
        ErrorCase{"++a",
                  "1:1: prefix increment and decrement operators are reserved for a future WGSL "
                  "version"},
        ErrorCase{"--a",
                  "1:1: prefix increment and decrement operators are reserved for a future WGSL "
                  "version"},
        ErrorCase{"a[]", "1:3: unable to parse expression inside []"},
        ErrorCase{"a[1", "1:4: expected ']' for index accessor"},
        ErrorCase{"a.;", "1:3: expected identifier for member accessor"},
        ErrorCase{"a.type", "1:3: 'type' is a reserved keyword"},
        ErrorCase{"()", "1:2: unable to parse expression"},
        ErrorCase{"(a", "1:3: expected ')'"},
        ErrorCase{"f(a b)", "1:5: expected ',' for function call"},
        ErrorCase{"f(,)", "1:3: expected expression for function call"},
        ErrorCase{"f(a", "1:4: expected ',' for function call"},
        ErrorCase{"bitcast<>(x)", "1:9: invalid type for bitcast expression"},
        ErrorCase{"bitcast<u32>x", "1:13: expected '('"},
        ErrorCase{"bitcast(x)", "1:8: expected '<' for bitcast expression"},
        ErrorCase{"1 + $", "1:5: invalid character found"}));

TEST_F(ParserTest, TemplateListHintForGreaterThan) {
    // The classification made <b, c> a template list of a.
    Parser& p = Make("f(a < b, c > d)");
    // Once a<b, c> is read as one argument, the next token is d, which is neither "," nor ")". The
    // same situation in "f(a b)" gives the plain "expected ','" message; here the template list
    // before the stray token turns it into the hint.
    EXPECT_TRUE(p.expression().errored);
    EXPECT_EQ(Errors(),
              "1:3: parsed as template list\n"
              "1:10: note: if this is intended to be a greater-than expression then wrap in "
              "parentheses");
    auto it = diagnostics().begin();
    // The error covers the argument as it was parsed, "a < b, c >" in columns 3 to 12. The note
    // covers the comparison that may have been meant, "c > d" in columns 10 to 14, so the two
    // ranges overlap.
    EXPECT_EQ(Describe(it[0].source), "1:3-1:13");
    EXPECT_EQ(Describe(it[1].source), "1:10-1:15");
}

TEST_F(ParserTest, TemplateListHintForLessThan) {
    // y<a> is a template list, but the member name y cannot take one.
    Parser& p = Make("f(x.y<a>b)");
    EXPECT_TRUE(p.expression().errored);
    EXPECT_EQ(Errors(),
              "1:3: parsed as template list\n"
              "1:3: note: if this is intended to be a less-than expression then wrap in "
              "parentheses");
    auto it = diagnostics().begin();
    // The error spans "x.y<a>", columns 3 to 8, and the note stops one column earlier, at "x.y<a",
    // which is the possible less-than expression. Both start at the object x and not at the member
    // name.
    EXPECT_EQ(Describe(it[0].source), "1:3-1:9");
    EXPECT_EQ(Describe(it[1].source), "1:3-1:8");
}

// The result is matched, not errored, although a diagnostic was reported, so a match alone does
// not mean that the source was valid. The name loses its empty list but keeps its call arguments.
TEST_F(ParserTest, ErrorInsideTemplateListStillMakesTheName) {
    Parser& p = Make("array<>(1)");
    auto expr = p.expression();
    ASSERT_TRUE(expr.matched);
    EXPECT_EQ(TreePrinter::Print(expr.value), "array(1)");
    EXPECT_EQ(Errors(), "1:7: expected expression for template argument list");
}

// One bad argument drops the whole list, including the arguments read before it: "array<f32,,>(1)"
// becomes array(1) without the f32. Reading then picks up after the closing ">", so the call is
// still built and no further error follows. The third case shows the same for a templated call
// nested in another call.
TEST_F(ParserTest, ErrorAfterTemplateArgumentsMakesTheNameWithoutThem) {
    struct Case {
        const char* text;
        const char* tree;
        const char* errors;
    };
    for (const Case& c : {
             Case{"array<f32,,>(1)", "array(1)",
                  "1:11: expected expression for template argument list"},
             Case{"vec3<f32, 2 3>(1)", "vec3(1)", "1:13: expected ',' for template argument list"},
             Case{"f(g<a, b c>(2))", "f(g(2))", "1:10: expected ',' for template argument list"},
         }) {
        // The cases share the same assertion lines, so the trace is what tells which snippet
        // failed.
        SCOPED_TRACE(c.text);
        Parser& p = Make(c.text);
        auto expr = p.expression();
        ASSERT_TRUE(expr.matched);
        EXPECT_EQ(TreePrinter::Print(expr.value), c.tree);
        EXPECT_EQ(Errors(), c.errors);
    }
}

TEST_F(ParserTest, MixingErrorCoversOperatorToNextToken) {
    Parser& p = Make("a & b | c");
    EXPECT_TRUE(p.expression().errored);
    // Columns 3 to 7 hold "& b |", from the first operator to the end of the one that clashes with
    // it.
    EXPECT_EQ(Describe(diagnostics().begin()->source), "1:3-1:8");
    // The offending token is not consumed.
    EXPECT_TRUE(p.peek_is(Token::Type::kPipe));
}

TEST_F(ParserTest, ExpressionSources) {
    Parser& p = Make("a & b & c");
    auto* outer = p.expression().value->As<ast::BinaryExpression>();
    ASSERT_NE(outer, nullptr);
    // In a chain of "&" the outer node and the inner one both carry the position of the first
    // operator, column 3. The "*" chain below differs: there each node has its own operator,
    // column 7 for the outer and column 3 for the inner.
    EXPECT_EQ(Describe(outer->source), "1:3-1:4");
    EXPECT_EQ(Describe(outer->lhs->source), "1:3-1:4");

    Parser& q = Make("a * b * c");
    outer = q.expression().value->As<ast::BinaryExpression>();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(Describe(outer->source), "1:7-1:8");
    EXPECT_EQ(Describe(outer->lhs->source), "1:3-1:4");

    Parser& r = Make("a.b[c].d");
    auto* member = r.expression().value->As<ast::MemberAccessorExpression>();
    ASSERT_NE(member, nullptr);
    // Each accessor node starts at the root of the chain and ends with its own part: "a.b" ends
    // before column 4, "a.b[c]" before column 7 and the whole before column 9.
    EXPECT_EQ(Describe(member->source), "1:1-1:9");
    auto* index = member->object->As<ast::IndexAccessorExpression>();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(Describe(index->source), "1:1-1:7");
    EXPECT_EQ(Describe(index->object->source), "1:1-1:4");

    Parser& s = Make("vec3<f32>(1, 2)");
    auto* call = s.expression().value->As<ast::CallExpression>();
    ASSERT_NE(call, nullptr);
    // The call runs through its closing parenthesis, while its target ends with the template list,
    // before column 10.
    EXPECT_EQ(Describe(call->source), "1:1-1:16");
    EXPECT_EQ(Describe(call->target->source), "1:1-1:10");
    EXPECT_TRUE(call->target->identifier->Is<ast::TemplatedIdentifier>());

    Parser& t = Make("bitcast<u32>(x)");
    // A bitcast is located by its keyword alone, the seven characters before "<", unlike the
    // ordinary call above. A unary expression is likewise located by its operator and not by its
    // operand.
    EXPECT_EQ(Describe(t.expression().value->source), "1:1-1:8");

    Parser& u = Make("-x");
    EXPECT_EQ(Describe(u.expression().value->source), "1:1-1:2");
}

// Each call to literal() takes one token, so the three calls walk through the text and the fourth
// finds no literal left. The first value is the largest that fits in 32 bits. The hexadecimal
// float is 1 times 2 to the power of -2, hence 0.25; this and 1500 are exact in binary, so plain
// equality is enough.
TEST_F(ParserTest, LiteralValuesAndSuffixes) {
    Parser& p = Make("4294967295u 1.5e3 0x1p-2h");
    auto* u = p.literal().value->As<ast::IntLiteralExpression>();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->value, 4294967295);
    EXPECT_EQ(u->suffix, ast::IntLiteralExpression::Suffix::kU);
    auto* f = p.literal().value->As<ast::FloatLiteralExpression>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->value, 1500.0);
    EXPECT_EQ(f->suffix, ast::FloatLiteralExpression::Suffix::kNone);
    auto* h = p.literal().value->As<ast::FloatLiteralExpression>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value, 0.25);
    EXPECT_EQ(h->suffix, ast::FloatLiteralExpression::Suffix::kH);
    EXPECT_FALSE(p.literal().matched);
}

TEST_F(ParserTest, PrefixOperatorDepthLimit) {
    // A fresh parser starts at depth 0, so 128 prefix operators are the most that parse.
    Parser& p = Make(std::string(128, '!') + "a");
    EXPECT_TRUE(p.expression().matched);
    EXPECT_EQ(Errors(), "");

    // One more operator goes over the limit. The error is placed at column 130, the operand after
    // the 129 operators.
    Parser& q = Make(std::string(129, '!') + "a");
    EXPECT_TRUE(q.expression().errored);
    EXPECT_EQ(Errors(), "1:130: maximum parser recursive depth reached");
}

TEST_F(ParserTest, MembersAndCallsAreIdentifierNodes) {
    Parser& p = Make("foo(bar)");
    auto* call = p.expression().value->As<ast::CallExpression>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->target->identifier->symbol.Name(), "foo");
    // The callee is reached through target and is not counted among the arguments, so foo(bar) has
    // just one.
    ASSERT_EQ(call->args.Length(), 1u);
    EXPECT_TRUE(call->args[0]->Is<ast::IdentifierExpression>());
}

// A plain name takes no identifier node: its expression holds it. A templated name is a node.
TEST_F(ParserTest, PlainNamesAreHeldInTheirExpressions) {
    Parser& p = Make("vec3<f32>(a, b.c)");
    auto* call = p.expression().value->As<ast::CallExpression>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Errors(), "");
    const ast::TemplatedIdentifier* templated = call->target->identifier.Templated();
    ASSERT_NE(templated, nullptr);
    // NameNode() gives the node that stands for the name: the identifier node when the name is
    // templated, and the expression itself when it is plain, as checked for a below.
    EXPECT_EQ(call->target->NameNode(), templated);
    ASSERT_EQ(templated->arguments.Length(), 1u);
    auto* element = templated->arguments[0]->As<ast::IdentifierExpression>();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->identifier.IsHeld());
    EXPECT_EQ(element->identifier->symbol.Name(), "f32");
    EXPECT_EQ(element->identifier->source.range, element->source.range);
    auto* a = call->args[0]->As<ast::IdentifierExpression>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->identifier.IsHeld());
    EXPECT_EQ(a->identifier->symbol.Name(), "a");
    EXPECT_EQ(a->NameNode(), a);
    // The identifier nodes: the templated name and the member name.
    std::vector<std::string> identifiers;
    // Walks all nodes the builder holds, not just the tree, so that a stray identifier node would
    // be found too. The source has five names, but f32, a and b are held in their expressions,
    // which leaves two nodes. The matcher ignores order, so the test does not depend on which node
    // was created first.
    for (const ast::Node* node : p.builder().ASTNodes().Objects()) {
        if (auto* identifier = node->As<ast::Identifier>()) {
            identifiers.push_back(identifier->symbol.Name());
        }
    }
    EXPECT_THAT(identifiers, testing::UnorderedElementsAre("vec3", "c"));
}

class ParserLhsTest : public ParserTest, public testing::WithParamInterface<ExpressionCase> {};

TEST_P(ParserLhsTest, Tree) {
    Parser& p = Make(GetParam().text);
    auto expr = p.lhs_expression();
    EXPECT_EQ(Errors(), "");
    ASSERT_TRUE(expr.matched);
    EXPECT_EQ(TreePrinter::Print(expr.value), GetParam().tree);
}

// "&&" is split into two address-of operators here, since a left-hand side has no logical and. A
// prefix operator applies to the whole accessor chain, so "*p.x" dereferences the member, and
// parentheses are needed to dereference p first. Parentheses that change nothing, as in
// "((a))[1]", leave no node behind.
INSTANTIATE_TEST_SUITE_P(All,
                         ParserLhsTest,
                         testing::Values(ExpressionCase{"a", "a"},
                                         ExpressionCase{"*&p", "(*(&p))"},
                                         ExpressionCase{"&&p", "(&(&p))"},
                                         ExpressionCase{"**p", "(*(*p))"},
                                         ExpressionCase{"*p.x", "(*p.x)"},
                                         ExpressionCase{"(*p).x", "(*p).x"},
                                         ExpressionCase{"(a)", "a"},
                                         ExpressionCase{"((a))[1]", "a[1]"},
                                         ExpressionCase{"a.b[c + 1].d", "a.b[(c + 1)].d"}));

// Covers the two ways to fail and the way to decline. After a prefix operator an operand is
// required, and the error is at the "=" in column 3. For empty parentheses the error is at the
// opening one, whereas expression() reports "()" at the closing one.
TEST_F(ParserTest, LhsErrors) {
    Parser& p = Make("* = 1");
    EXPECT_TRUE(p.lhs_expression().errored);
    EXPECT_EQ(Errors(), "1:3: missing expression");

    Parser& q = Make("() = 1");
    EXPECT_TRUE(q.lhs_expression().errored);
    EXPECT_EQ(Errors(), "1:1: invalid expression");

    // A literal cannot begin a left-hand side, so the rule declines without a diagnostic. The
    // caller must tell this outcome from an error, since nothing has been reported yet.
    Parser& r = Make("1 = 2");
    auto no_match = r.lhs_expression();
    EXPECT_FALSE(no_match.matched);
    EXPECT_FALSE(no_match.errored);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ParserTest, CompoundAssignmentOperators) {
    Parser& p = Make("+= -= *= /= %= &= |= ^= <<= >>= =");
    // Listed in the same order as the operators in the text, because each pass of the loop takes
    // the next token from the parser.
    const core::BinaryOp expected[] = {core::BinaryOp::kAdd,       core::BinaryOp::kSubtract,
                                       core::BinaryOp::kMultiply,  core::BinaryOp::kDivide,
                                       core::BinaryOp::kModulo,    core::BinaryOp::kAnd,
                                       core::BinaryOp::kOr,        core::BinaryOp::kXor,
                                       core::BinaryOp::kShiftLeft, core::BinaryOp::kShiftRight};
    for (core::BinaryOp op : expected) {
        auto result = p.compound_assignment_operator();
        ASSERT_TRUE(result.matched);
        EXPECT_EQ(result.value, op);
    }
    // A plain "=" is not a compound operator. It must stay unread, so that the rule for simple
    // assignment can still take it.
    EXPECT_FALSE(p.compound_assignment_operator().matched);
    EXPECT_TRUE(p.peek_is(Token::Type::kEqual));
}

}  // namespace
}  // namespace kest::wgsl::reader
