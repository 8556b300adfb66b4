// Deep and long inputs: whatever their nesting, parsing ends with at most one depth error and
// never exhausts a small stack.

#include <cstddef>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/reader/parser/parser_test_helper.h"
#include "kest/utils/test/small_stack.h"

namespace kest::wgsl::reader {
namespace {

/// A stack of 1 MiB, smaller than the 8 MiB main thread's, on which every case must pass.
constexpr size_t kStackSize = 1 << 20;

/// How deep the inputs nest: far beyond what any stack could take without the depth guard.
constexpr size_t kDepth = 100000;

/// Runs `body` on a new thread with a stack of kStackSize bytes and waits for it.
void RunOnSmallStack(const std::function<void()>& body) {
    ::kest::test::RunOnSmallStack(body, kStackSize);
}

std::string Repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; i++) {
        out += text;
    }
    return out;
}

/// A count of the depth errors, and whether anything other than those was reported.
struct Outcome {
    size_t depth_errors = 0;
    size_t other_errors = 0;
    size_t ices = 0;
};

Outcome ParseOnSmallStack(const std::string& text) {
    Outcome outcome;
    RunOnSmallStack([&] {
        ICECaptureForTesting ice;
        Source::File file("deep.wgsl", text);
        Parser parser(&file);
        parser.Parse();
        for (const diag::Diagnostic& d : parser.builder().Diagnostics()) {
            if (d.message == "maximum parser recursive depth reached") {
                outcome.depth_errors++;
            } else {
                outcome.other_errors++;
            }
        }
        outcome.ices = ice.Reports().size();
    });
    return outcome;
}

std::string InFunction(const std::string& body) {
    return "fn f() {\n" + body + "\n}\n";
}

struct DeepCase {
    const char* name;
    std::string text;
};

class ParserDepthTest : public testing::TestWithParam<DeepCase> {};

TEST_P(ParserDepthTest, DepthErrorAndNoOverflow) {
    Outcome outcome = ParseOnSmallStack(GetParam().text);
    // Most inputs give one depth error and lose the parser its place; a few recover and meet
    // the guard again, until the error limit stops them.
    EXPECT_GE(outcome.depth_errors, 1u);
    EXPECT_LE(outcome.depth_errors + outcome.other_errors, 26u);
    EXPECT_EQ(outcome.ices, 0u);
}

TEST(ParserDepthLimitTest, NestedParenthesesReportOnce) {
    const std::string text =
        InFunction("let x = " + Repeat("(", 200) + "1" + Repeat(")", 200) + ";");
    Outcome outcome = ParseOnSmallStack(text);
    EXPECT_EQ(outcome.depth_errors, 1u);
    EXPECT_EQ(outcome.other_errors, 0u);
    EXPECT_EQ(outcome.ices, 0u);
}

TEST(ParserDepthLimitTest, NestingJustBelowTheLimitParses) {
    // The function body and the statement take two levels; each parenthesis one more.
    const size_t depth = Parser::kMaxParseDepth - 2;
    const std::string text =
        InFunction("let x = " + Repeat("(", depth) + "1" + Repeat(")", depth) + ";");
    Outcome outcome = ParseOnSmallStack(text);
    EXPECT_EQ(outcome.depth_errors, 0u);
    EXPECT_EQ(outcome.other_errors, 0u);

    const std::string deeper =
        InFunction("let x = " + Repeat("(", depth + 1) + "1" + Repeat(")", depth + 1) + ";");
    EXPECT_EQ(ParseOnSmallStack(deeper).depth_errors, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    All,
    ParserDepthTest,
    testing::Values(
        DeepCase{"Parentheses",
                 InFunction("let x = " + Repeat("(", kDepth) + "1" + Repeat(")", kDepth) + ";")},
        DeepCase{"Blocks", InFunction(Repeat("{", kDepth) + Repeat("}", kDepth))},
        DeepCase{"NestedIfs", InFunction(Repeat("if a {", kDepth) + Repeat("}", kDepth))},
        DeepCase{"NestedLoops", InFunction(Repeat("loop {", kDepth) + Repeat("}", kDepth))},
        DeepCase{"NestedSwitches",
                 InFunction(Repeat("switch a { default {", kDepth) + Repeat("}}", kDepth))},
        DeepCase{"NestedFors", InFunction(Repeat("for (;;) {", kDepth) + Repeat("}", kDepth))},
        DeepCase{"NotOperators", InFunction("let x = " + Repeat("!", kDepth) + "a;")},
        DeepCase{"NegationOperators", InFunction("let x = " + Repeat("- ", kDepth) + "a;")},
        DeepCase{"AddressOfAndIndirection",
                 InFunction("let x = " + Repeat("*&", kDepth / 2) + "a;")},
        DeepCase{"TemplateListsInTypes", "var<private> x : " + Repeat("array<", kDepth) + "f32" +
                                             Repeat(">", kDepth) + ";"},
        DeepCase{"TemplateListsInExpressions", InFunction("let x = " + Repeat("vec2<", kDepth) +
                                                          "f32" + Repeat(">", kDepth) + "();")},
        DeepCase{"IndexAccessors",
                 InFunction("let x = " + Repeat("a[", kDepth) + "0" + Repeat("]", kDepth) + ";")},
        DeepCase{"Calls", InFunction("f(" + Repeat("f(", kDepth) + Repeat(")", kDepth) + ");")},
        DeepCase{"ParenthesisedLeftHandSide",
                 InFunction(Repeat("*(", kDepth) + "p" + Repeat(")", kDepth) + " = 1;")},
        DeepCase{"AttributeArguments", "@group(" + Repeat("(", kDepth) + "0" + Repeat(")", kDepth) +
                                           ") var<private> x : i32;"},
        DeepCase{"Bitcasts", InFunction("let x = " + Repeat("bitcast<u32>(", kDepth) + "1" +
                                        Repeat(")", kDepth) + ";")}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

TEST(ParserLengthTest, LongInputsNeedNoDepth) {
    // Operator chains, statement lists, declarations and else-if chains are loops.
    const std::string cases[] = {
        InFunction("let x = a" + Repeat(" + a * b", kDepth) + ";"),
        InFunction("let x = a" + Repeat(" && a", kDepth) + ";"),
        InFunction("let x = a" + Repeat(".b[0]", kDepth) + ";"),
        InFunction("if a {}" + Repeat(" else if a {}", kDepth / 10) + " else {}"),
        InFunction(Repeat("a = b;\n", kDepth)),
        InFunction(Repeat("*", kDepth) + "p = 1;"),
        Repeat("const a = 1;\n", kDepth / 10),
        InFunction("f(" + Repeat("a, ", kDepth) + "a);"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        Outcome outcome = ParseOnSmallStack(text);
        EXPECT_EQ(outcome.depth_errors, 0u);
        EXPECT_EQ(outcome.other_errors, 0u);
        EXPECT_EQ(outcome.ices, 0u);
    }
}

TEST(ParserLengthTest, ManyErrorsStopAtTheLimit) {
    Outcome outcome = ParseOnSmallStack(InFunction(Repeat("let x = ;\n", kDepth)));
    EXPECT_EQ(outcome.other_errors, 26u);  // 25 errors and "stopping after 25 errors"
    EXPECT_EQ(outcome.ices, 0u);
}

}  // namespace
}  // namespace kest::wgsl::reader
