// Printing the deepest and longest trees that WGSL text gives, on a small stack.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"

namespace kest::wgsl::writer {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's redzones make every frame several times larger.
constexpr size_t kStackSize = size_t{4} << 20;
#else
constexpr size_t kStackSize = size_t{1} << 20;
#endif

/// Runs `body` on a new thread with a stack of kStackSize bytes and waits for it.
void RunOnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackSize), 0);
    pthread_t thread;
    auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

/// `text` written `count` times.
std::string Repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; i++) {
        out += text;
    }
    return out;
}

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
