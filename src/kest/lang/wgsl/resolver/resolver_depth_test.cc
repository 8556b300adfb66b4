// Deep and long inputs: the deepest nesting the reader accepts resolves on a 1 MiB stack, and
// what nests deeper than the resolver's limits is reported, never a stack overflow.
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/analysis_test_helper.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

/// An input family: the text for a nesting depth.
struct DeepCase {
    const char* name;
    std::function<std::string(size_t depth)> text;
    /// The diagnostics, without their position, that the deepest accepted input must give; empty
    /// when it must be valid.
    const char* diagnostics;
};

std::string InFunction(const std::string& body) {
    return "fn f(a : bool, p : ptr<function, i32>) {\n" + body + "\n}\n";
}

bool Parses(const std::string& text) {
    Source::File file("deep.wgsl", text);
    reader::Parser parser(&file);
    return parser.Parse();
}

/// The deepest nesting of `family` that the parser accepts, looked for up to `limit`.
size_t DeepestAccepted(const DeepCase& family, size_t limit) {
    size_t low = 1;  // accepted
    size_t high = limit + 1;
    EXPECT_TRUE(Parses(family.text(low)));
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        (Parses(family.text(middle)) ? low : high) = middle;
    }
    return low;
}

/// `diagnostics` without the position in front of the first one.
std::string WithoutPosition(const std::string& diagnostics) {
    return diagnostics.substr(diagnostics.empty() ? 0 : diagnostics.find(' ') + 1);
}

constexpr const char* kStatementLimit =
    "error: statement nesting depth / chaining length exceeds limit of 127";

class ResolverDeepInputTest : public testing::TestWithParam<DeepCase> {};

TEST_P(ResolverDeepInputTest, DeepestParsedInputResolvesOnASmallStack) {
    const DeepCase& c = GetParam();
    const size_t depth = DeepestAccepted(c, 4096);
    const std::string text = c.text(depth);
    std::string diagnostics;
    size_t ices = 0;
    RunOnSmallStack([&] {
        ICECaptureForTesting ice;
        Program program = ResolveWgsl(text);
        diagnostics = DiagnosticsOf(program);
        ices = ice.Reports().size();
    });
    EXPECT_EQ(WithoutPosition(diagnostics), c.diagnostics) << "depth " << depth;
    EXPECT_EQ(ices, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Nesting,
    ResolverDeepInputTest,
    testing::Values(
        DeepCase{"Parentheses",
                 [](size_t d) {
                     return InFunction("let x = " + Repeat("(", d) + "1" + Repeat(")", d) + ";");
                 },
                 ""},
        DeepCase{"Blocks", [](size_t d) { return InFunction(Repeat("{", d) + Repeat("}", d)); },
                 ""},
        // Each `if` and its body take a level each: the reader nests deeper than the resolver's
        // statement limit. So do the loops and switches.
        DeepCase{"Ifs", [](size_t d) { return InFunction(Repeat("if a {", d) + Repeat("}", d)); },
                 kStatementLimit},
        DeepCase{"Loops",
                 [](size_t d) {
                     return InFunction(Repeat("loop { if a { break; }", d) + Repeat("}", d));
                 },
                 kStatementLimit},
        DeepCase{"Switches",
                 [](size_t d) {
                     return InFunction(Repeat("switch 1 { default {", d) + Repeat("}}", d));
                 },
                 kStatementLimit},
        DeepCase{"Fors",
                 [](size_t d) { return InFunction(Repeat("for (; a; ) {", d) + Repeat("}", d)); },
                 kStatementLimit},
        DeepCase{"ArrayTypes",
                 [](size_t d) {
                     return "var<private> x : " + Repeat("array<", d) + "f32" + Repeat(", 1>", d) +
                            ";";
                 },
                 ""},
        DeepCase{"ArraysInExpressions",
                 [](size_t d) {
                     return InFunction("let x = " + Repeat("array<", d) + "f32" +
                                       Repeat(", 1>", d) + "();");
                 },
                 ""},
        DeepCase{"Calls",
                 [](size_t d) {
                     return InFunction("let x = " + Repeat("abs(", d) + "1" + Repeat(")", d) + ";");
                 },
                 ""},
        DeepCase{"IndexAccessors",
                 [](size_t d) {
                     return "const c = array(0, 0);\n" +
                            InFunction("let x = " + Repeat("c[", d) + "0" + Repeat("]", d) + ";");
                 },
                 ""},
        DeepCase{"Bitcasts",
                 [](size_t d) {
                     return InFunction("let x = " + Repeat("bitcast<u32>(", d) + "1u" +
                                       Repeat(")", d) + ";");
                 },
                 ""},
        DeepCase{"Indirections",
                 [](size_t d) { return InFunction("let x = " + Repeat("*&", d) + "*p;"); }, ""},
        DeepCase{"AttributeArguments",
                 [](size_t d) {
                     return "@group(" + Repeat("(", d) + "0" + Repeat(")", d) +
                            ") @binding(0) var<uniform> x : vec4<f32>;";
                 },
                 ""}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

/// Nested templates that only a builder can make, deeper than the reader's limit: the template
/// arguments count towards the expression depth, so even these stop before the stack does.
TEST(ResolverDeepInputTest, BuiltTemplateNesting) {
    // Each template level is two below the one holding it, under the identifier.
    for (auto [nesting, diagnostics] :
         {std::pair{255, ""},
          std::pair{256, "error: array has nesting depth of 256, maximum is 255"},
          std::pair{257, "error: reached max expression depth of 512"},
          std::pair{5000, "error: reached max expression depth of 512"}}) {
        const int depth = nesting;
        SCOPED_TRACE(depth);
        std::string result;
        size_t ices = 0;
        RunOnSmallStack([&] {
            ICECaptureForTesting ice;
            ProgramBuilder b;
            ast::Type type = b.ty(b.Symbols().Register("f32"));
            for (int i = 0; i < depth; i++) {
                type = b.ty.array(Source{}, type, 1u);
            }
            b.AST()->AddGlobalDeclaration(
                b.create<ast::Alias>(Source{}, b.Ident(Source{}, "T"), type));
            Program program = Resolve(b);
            result = DiagnosticsOf(program);
            ices = ice.Reports().size();
        });
        EXPECT_EQ(WithoutPosition(result), diagnostics);
        EXPECT_EQ(ices, 0u);
    }
}

/// Long inputs that the reader takes at any length: the resolver either resolves them without
/// deepening its stack, or stops at one of its limits.
TEST(ResolverDeepInputTest, LongInputs) {
    constexpr size_t kLength = 100000;
    struct LongCase {
        std::string text;
        const char* diagnostics;
    };
    // The diagnostics without their position.
    const LongCase cases[] = {
        {InFunction("let x = 1" + Repeat(" + 2 * 3", kLength) + ";"),
         "error: reached max expression depth of 512"},
        {InFunction("let x = a" + Repeat(" && a", kLength) + ";"),
         "error: reached max expression depth of 512"},
        {InFunction(Repeat("_ = a;\n", kLength)), ""},
        {InFunction("if a {}" + Repeat(" else if a {}", kLength / 10) + " else {}"),
         "error: statement nesting depth / chaining length exceeds limit of 127"},
        {InFunction(Repeat("*", kLength) + "p = 1;"), "error: reached max expression depth of 512"},
        {Repeat("const c = 1;\n", 1) +
             [] {
                 std::string text;
                 for (size_t i = 0; i < kLength / 10; i++) {
                     text += "const c" + std::to_string(i + 1) + " = c" +
                             (i == 0 ? std::string() : std::to_string(i)) + " + 1;\n";
                 }
                 return text;
             }(),
         ""},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::string diagnostics;
        size_t ices = 0;
        RunOnSmallStack([&] {
            ICECaptureForTesting ice;
            Program program = ResolveWgsl(c.text);
            diagnostics = DiagnosticsOf(program);
            ices = ice.Reports().size();
        });
        EXPECT_EQ(WithoutPosition(diagnostics), c.diagnostics);
        EXPECT_EQ(ices, 0u);
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
