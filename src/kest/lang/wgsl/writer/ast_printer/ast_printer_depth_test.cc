// Printing the deepest and longest trees that WGSL text gives, on a small stack.
#include <cstddef>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/analysis_test_helper.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"

namespace kest::wgsl::writer {
namespace {

using resolver::Repeat;
using resolver::RunOnSmallStack;

/// The reader parses operator, accessor and else-if chains in loops, so nothing but the text
/// limits their length.
constexpr size_t kChainLength = 100000;

/// The reader nests everything else at most this deep; the function and its body take two
/// levels of it.
constexpr size_t kNesting = 126;

struct DeepCase {
    const char* name;
    /// The body of a function.
    std::string wgsl;
    /// The printed body, without the function's lines.
    std::string expected;
};

class ASTPrinterDepthTest : public testing::TestWithParam<DeepCase> {};

TEST_P(ASTPrinterDepthTest, PrintsOnASmallStack) {
    std::string text;
    RunOnSmallStack([&] { text = PrintWgsl("fn f() {\n" + GetParam().wgsl + "\n}\n"); });
    const std::string expected = "fn f() {\n" + GetParam().expected + "}\n";
    // The texts are long: compare their sizes first, so that a failure reports little.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

INSTANTIATE_TEST_SUITE_P(
    ,
    ASTPrinterDepthTest,
    testing::Values(
        DeepCase{"BinaryChain", "let x = a" + Repeat(" + a * b", kChainLength) + ";",
                 "  let x = " + Repeat("(", kChainLength) + "a" +
                     Repeat(" + (a * b))", kChainLength) + ";\n"},
        DeepCase{"LogicalChain", "let x = a" + Repeat(" && a", kChainLength) + ";",
                 "  let x = " + Repeat("(", kChainLength) + "a" + Repeat(" && a)", kChainLength) +
                     ";\n"},
        DeepCase{"AccessorChain", "let x = a" + Repeat(".b[0]", kChainLength) + ";",
                 "  let x = a" + Repeat(".b[0]", kChainLength) + ";\n"},
        DeepCase{"IndirectionChain", Repeat("*", kChainLength) + "p = 1;",
                 "  " + Repeat("*(", kChainLength) + "p" + Repeat(")", kChainLength) + " = 1;\n"},
        DeepCase{"ElseIfChain", "if a {}" + Repeat(" else if a {}", kChainLength / 10) + " else {}",
                 "  if (a) {\n" + Repeat("  } else if (a) {\n", kChainLength / 10) +
                     "  } else {\n  }\n"},
        DeepCase{"ArgumentList", "f(" + Repeat("a, ", kChainLength) + "a);",
                 "  f(" + Repeat("a, ", kChainLength) + "a);\n"},
        DeepCase{"NestedCalls", "f(" + Repeat("f(", kNesting - 2) + Repeat(")", kNesting - 1) + ";",
                 "  f(" + Repeat("f(", kNesting - 2) + Repeat(")", kNesting - 1) + ";\n"},
        DeepCase{
            "NestedTemplates",
            "let x = " + Repeat("vec2<", kNesting - 2) + "f32" + Repeat(">", kNesting - 2) + "();",
            "  let x = " + Repeat("vec2<", kNesting - 2) + "f32" + Repeat(">", kNesting - 2) +
                "();\n"},
        DeepCase{
            "NestedNegations", "let x = " + Repeat("- ", kNesting - 2) + "a;",
            "  let x = " + Repeat("-(", kNesting - 2) + "a" + Repeat(")", kNesting - 2) + ";\n"}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

TEST(ASTPrinterDepthLimitTest, NestedBlocksPrintOnASmallStack) {
    // Blocks nest as deep as the reader allows; each level indents by two more spaces.
    const size_t depth = kNesting - 1;
    std::string text;
    RunOnSmallStack(
        [&] { text = PrintWgsl("fn f() {" + Repeat("{", depth) + Repeat("}", depth) + "}"); });
    std::string expected = "fn f() {\n";
    for (size_t i = 1; i <= depth; i++) {
        expected += std::string(2 * i, ' ') + "{\n";
    }
    for (size_t i = depth; i >= 1; i--) {
        expected += std::string(2 * i, ' ') + "}\n";
    }
    expected += "}\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace kest::wgsl::writer
