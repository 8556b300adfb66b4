// Tests of the rules that read attributes and diagnostic controls.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"

namespace kest::wgsl::reader {
namespace {

// `expected` has two meanings: the printed attributes in the suite of valid lists, and the
// complete error text in the suite of errors.
struct AttributeCase {
    const char* text;
    const char* expected;
};

// GoogleTest prints a failing case's parameter with this operator, so the report shows the WGSL
// text. It has to stay in the namespace of AttributeCase to be found.
std::ostream& operator<<(std::ostream& out, const AttributeCase& c) {
    return out << c.text;
}

/// The attributes of `list`, each printed, separated by spaces.
std::string PrintList(const Parser::AttributeList& list) {
    std::string text;
    for (const ast::Attribute* attr : list) {
        // The separator goes before each attribute except the first, so the text has no trailing
        // space to upset the exact comparison.
        if (!text.empty()) {
            text += " ";
        }
        text += TreePrinter::Print(attr);
    }
    return text;
}

// The parameter is added through WithParamInterface so that ParserTest itself stays free of
// parameters and can serve the plain TEST_F tests below.
class ParserAttributeTest : public ParserTest, public testing::WithParamInterface<AttributeCase> {};

// Parses the text, prints the nodes and compares the two, so a case covers the argument order as
// well as the attribute kind.
TEST_P(ParserAttributeTest, List) {
    Parser& p = Make(GetParam().text);
    auto list = p.attribute_list();
    EXPECT_EQ(Errors(), "");
    // An assertion rather than an expectation, as the value is read right after it and is there
    // only on a match.
    ASSERT_TRUE(list.matched);
    EXPECT_EQ(PrintList(list.value), GetParam().expected);
    // Shows that the whole text was consumed. A parser that stopped early could otherwise pass if
    // the part it had read printed as expected.
    EXPECT_TRUE(p.peek_is(Token::Type::kEndOfFile));
}

// The printed form is normalized, so it may differ from the input. "@location(0,)" loses its
// trailing comma, "N + 1" gains parentheses, and "@ vertex" loses its space, which is allowed
// because '@' and the name are separate tokens.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserAttributeTest,
    testing::Values(
        AttributeCase{"@vertex @fragment", "@vertex @fragment"},
        AttributeCase{"@compute @invariant @must_use", "@compute @invariant @must_use"},
        AttributeCase{"@location(0)", "@location(0)"},
        AttributeCase{"@location(0,)", "@location(0)"},
        AttributeCase{"@location(N + 1)", "@location((N + 1))"},
        AttributeCase{"@builtin(position)", "@builtin(position)"},
        AttributeCase{"@group(0) @binding(1)", "@group(0) @binding(1)"},
        AttributeCase{"@id(3) @index(1)", "@id(3) @index(1)"},
        AttributeCase{"@align(16) @size(4u)", "@align(16) @size(4u)"},
        AttributeCase{"@workgroup_size(8)", "@workgroup_size(8)"},
        AttributeCase{"@workgroup_size(8, 8)", "@workgroup_size(8, 8)"},
        AttributeCase{"@workgroup_size(8, 8, 1,)", "@workgroup_size(8, 8, 1)"},
        AttributeCase{"@interpolate(flat)", "@interpolate(flat)"},
        AttributeCase{"@interpolate(perspective, center)", "@interpolate(perspective, center)"},
        AttributeCase{"@diagnostic(off, derivative_uniformity)",
                      "@diagnostic(off, derivative_uniformity)"},
        AttributeCase{"@diagnostic(warning, foo.bar,)", "@diagnostic(warning, foo.bar)"},
        AttributeCase{"@ vertex", "@vertex"}));

// Checks the nodes directly, for what the printed text doesn't show: source ranges, and null for
// the arguments left out.
TEST_F(ParserTest, AttributeNodes) {
    Parser& p = Make("@workgroup_size(8) @interpolate(flat) @vertex @diagnostic(info, a.b)");
    auto list = p.attribute_list();
    ASSERT_TRUE(list.matched);
    // Guards the indexing below; a shorter list ends the test here instead of being read out of
    // bounds.
    ASSERT_EQ(list.value.Length(), 4u);

    auto* workgroup = list.value[0]->As<ast::WorkgroupAttribute>();
    ASSERT_NE(workgroup, nullptr);
    // One argument fills `x` and leaves the other two null, so later code can tell an omitted size
    // from a written one.
    EXPECT_NE(workgroup->x, nullptr);
    EXPECT_EQ(workgroup->y, nullptr);
    EXPECT_EQ(workgroup->z, nullptr);
    // Every attribute has the source of its name.
    EXPECT_EQ(Describe(workgroup->source), "1:2-1:16");

    auto* interpolate = list.value[1]->As<ast::InterpolateAttribute>();
    ASSERT_NE(interpolate, nullptr);
    // "flat" is the first argument, and no second one was given.
    EXPECT_EQ(interpolate->sampling, nullptr);

    auto* stage = list.value[2]->As<ast::StageAttribute>();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stage, ast::PipelineStage::kVertex);

    auto* diagnostic = list.value[3]->As<ast::DiagnosticAttribute>();
    ASSERT_NE(diagnostic, nullptr);
    EXPECT_EQ(diagnostic->control.severity, DiagnosticSeverity::kInfo);
    // Asserted because the next line dereferences the category, which is there because of the
    // period in "a.b".
    ASSERT_NE(diagnostic->control.rule_name->category, nullptr);
    EXPECT_EQ(diagnostic->control.rule_name->category->symbol.Name(), "a");
    EXPECT_EQ(diagnostic->control.rule_name->name->symbol.Name(), "b");
    // End columns are one past the last character: "a.b" stands in columns 65 to 67. The range
    // runs from the category through the name, while the attribute's own source, checked next,
    // covers just the word "diagnostic".
    EXPECT_EQ(Describe(diagnostic->control.rule_name->source), "1:65-1:68");
    EXPECT_EQ(Describe(diagnostic->source), "1:48-1:58");
}

// A no-match is neither matched nor errored, and it consumes nothing: `fn` is still the next
// token, ready for whichever rule is tried next.
TEST_F(ParserTest, NoAttributes) {
    Parser& p = Make("fn");
    auto list = p.attribute_list();
    EXPECT_FALSE(list.matched);
    EXPECT_FALSE(list.errored);
    EXPECT_TRUE(p.peek_is(Token::Type::kFn));
}

// A fixture apart from ParserAttributeTest, because an instantiation runs every TEST_P of its
// fixture. With a shared one, the invalid texts would also go through the List test and fail
// there.
class ParserAttributeErrorTest : public ParserTest,
                                 public testing::WithParamInterface<AttributeCase> {};

// Compares the whole error text, so an extra follow-on error fails a case just as a wrong message
// or column does.
TEST_P(ParserAttributeErrorTest, Errors) {
    Parser& p = Make(GetParam().text);
    auto list = p.attribute_list();
    EXPECT_TRUE(list.errored);
    EXPECT_EQ(Errors(), GetParam().expected);
}

// Columns count from 1. Errors about the number of arguments point at the name, column 2, while a
// missing token is reported where it was expected: "@location(0" has 11 characters and gives
// column 12. In "a:b" the colon isn't a period, so `a` is taken as the complete rule name and ')'
// is expected at the colon, column 19.
INSTANTIATE_TEST_SUITE_P(
    All,
    ParserAttributeErrorTest,
    testing::Values(
        AttributeCase{"@vertex()", "1:8: vertex attribute doesn't take parenthesis"},
        AttributeCase{"@must_use(1)", "1:10: must_use attribute doesn't take parenthesis"},
        AttributeCase{"@location()", "1:2: location expects 1 argument"},
        AttributeCase{"@location(0, 1)", "1:2: location expects 1 argument, got 2"},
        AttributeCase{"@workgroup_size()", "1:2: workgroup_size expects at least 1 argument"},
        AttributeCase{"@workgroup_size(1, 2, 3, 4)",
                      "1:2: workgroup_size expects at most 3 arguments, got 4"},
        AttributeCase{"@interpolate(a, b, c)",
                      "1:2: interpolate expects at most 2 arguments, got 3"},
        AttributeCase{"@const", "1:2: const attribute may not appear in shaders"},
        AttributeCase{"@location(,)", "1:11: expected expression for location"},
        AttributeCase{"@location 0", "1:11: expected '(' for location attribute"},
        AttributeCase{"@location(0", "1:12: expected ')' for location attribute"},
        AttributeCase{"@",
                      "1:2: expected attribute\n"
                      "Possible values: 'align', 'binding', 'builtin', 'compute', "
                      "'diagnostic', 'fragment', 'group', 'id', 'index', 'interpolate', "
                      "'invariant', 'location', 'must_use', 'size', 'vertex', "
                      "'workgroup_size'"},
        AttributeCase{"@locaton(0)",
                      "1:2: expected attribute\n"
                      "Did you mean 'location'?\n"
                      "Possible values: 'align', 'binding', 'builtin', 'compute', "
                      "'diagnostic', 'fragment', 'group', 'id', 'index', "
                      "'interpolate', 'invariant', 'location', 'must_use', 'size', "
                      "'vertex', 'workgroup_size'"},
        AttributeCase{"@diagnostic off", "1:13: expected '(' for diagnostic control"},
        AttributeCase{"@diagnostic(off derivative_uniformity)",
                      "1:17: expected ',' for diagnostic control"},
        AttributeCase{"@diagnostic(off, x", "1:19: expected ')' for diagnostic control"},
        AttributeCase{"@diagnostic(of, x)",
                      "1:13: expected severity control\n"
                      "Did you mean 'off'?\n"
                      "Possible values: 'error', 'info', 'off', 'warning'"},
        AttributeCase{"@diagnostic(off, 1)", "1:18: expected diagnostic rule name"},
        AttributeCase{"@diagnostic(off, a.)", "1:20: expected diagnostic rule name"},
        AttributeCase{"@diagnostic(off, if.a)", "1:18: expected diagnostic rule category"},
        AttributeCase{"@diagnostic(off, a:b)", "1:19: expected ')' for diagnostic control"},
        AttributeCase{"@diagnostic(off, type)", "1:18: 'type' is a reserved keyword"}));

// The use in the errors about an attribute's parentheses names the attribute, whatever the
// length of its name.
INSTANTIATE_TEST_SUITE_P(
    UseNamesTheAttribute,
    ParserAttributeErrorTest,
    testing::Values(
        AttributeCase{"@align 0", "1:8: expected '(' for align attribute"},
        AttributeCase{"@align(0", "1:9: expected ')' for align attribute"},
        AttributeCase{"@binding 0", "1:10: expected '(' for binding attribute"},
        AttributeCase{"@binding(0", "1:11: expected ')' for binding attribute"},
        AttributeCase{"@builtin 0", "1:10: expected '(' for builtin attribute"},
        AttributeCase{"@builtin(0", "1:11: expected ')' for builtin attribute"},
        AttributeCase{"@group 0", "1:8: expected '(' for group attribute"},
        AttributeCase{"@group(0", "1:9: expected ')' for group attribute"},
        AttributeCase{"@id 0", "1:5: expected '(' for id attribute"},
        AttributeCase{"@id(0", "1:6: expected ')' for id attribute"},
        AttributeCase{"@index 0", "1:8: expected '(' for index attribute"},
        AttributeCase{"@index(0", "1:9: expected ')' for index attribute"},
        AttributeCase{"@interpolate 0", "1:14: expected '(' for interpolate attribute"},
        AttributeCase{"@interpolate(0", "1:15: expected ')' for interpolate attribute"},
        AttributeCase{"@size 0", "1:7: expected '(' for size attribute"},
        AttributeCase{"@size(0", "1:8: expected ')' for size attribute"},
        AttributeCase{"@workgroup_size 0", "1:17: expected '(' for workgroup_size attribute"},
        AttributeCase{"@workgroup_size(0", "1:18: expected ')' for workgroup_size attribute"}));

TEST_F(ParserTest, AttributeListGoesOnAfterAnError) {
    // The list stays in step after the bad attribute and reads the next one.
    Parser& p = Make("@location() @vertex @size() fn");
    // The list as a whole is errored although "@vertex" between the two bad attributes is valid.
    EXPECT_TRUE(p.attribute_list().errored);
    // Both errors come from a single call, in source order, one per line. The second, at column
    // 22, shows that reading went on past the first.
    EXPECT_EQ(Errors(), "1:2: location expects 1 argument\n1:22: size expects 1 argument");
    // The parser stands right after the last attribute, so a declaration that follows can still be
    // read.
    EXPECT_TRUE(p.peek_is(Token::Type::kFn));

    // An unknown name loses the parser its place, which ends the list.
    Parser& q = Make("@foo @bar");
    EXPECT_TRUE(q.attribute_list().errored);
    // The count is for the second text alone, without the two errors of the first. "@bar" is
    // unknown as well, so a second error here would mean that the list had gone on after "@foo".
    EXPECT_EQ(diagnostics().Count(), 1u);
}

}  // namespace
}  // namespace kest::wgsl::reader
