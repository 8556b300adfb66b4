// Tests of FoldTrivialLets: WGSL in, the folded WGSL out.

#include "kest/lang/spirv/reader/ast_lower/fold_trivial_lets.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"

namespace kest::spirv::reader {
namespace {

// Every outcome comes back as a string: the diagnostics of a program that does not parse, a marker
// when the transform returns no program, or the printed result. A failure at any step then reads
// as plain text in the comparison.
std::string Fold(const std::string& wgsl) {
    auto parsed = spirv::writer::test::Parse(wgsl);
    if (!parsed.program.IsValid()) {
        return parsed.program.Diagnostics().Str();
    }
    ast::transform::DataMap inputs;
    ast::transform::DataMap outputs;
    auto result = FoldTrivialLets().Apply(parsed.program, inputs, outputs);
    if (!result) {
        return "<skipped>";
    }
    return test::ToWgsl(*result);
}

TEST(SpirvReaderFoldTrivialLetsTest, Cases) {
    // `folded` is in the printer's form: binary expressions gain parentheses, and each line after
    // the first carries its own indentation, because the surrounding text indents only the first.
    struct Case {
        const char* name;
        const char* body;
        const char* folded;
    };
    // In the first case `a` has one use and goes into the initializer of `b`, and `b` goes into
    // the assignment, so x * 2 and a + 1 end up as ((x * 2) + 1) with no let left.
    const Case cases[] = {
        {"ChainsCollapse", "let a = x * 2; let b = a + 1; y = b;", "y = ((x * 2) + 1);"},
        {"TwoUsesStay", "let a = x + 1; y = a + a;", "let a = (x + 1);\n  y = (a + a);"},
        {"IdentifiersFoldIntoEveryUse", "let a = x; y = a + a;", "y = (x + x);"},
        {"ACallStatementStops", "let a = x + 1; f(); y = a;", "let a = (x + 1);\n  f();\n  y = a;"},
        {"TheBodyOfAnIfIsNotFolded", "let a = x + 1; if (a > 0) { y = a; }",
         "let a = (x + 1);\n  if ((a > 0)) {\n    y = a;\n  }"},
        {"AConditionIsFolded", "let a = x + 1; if (a > 0) { y = 1; }",
         "if (((x + 1) > 0)) {\n    y = 1;\n  }"},
        {"SideEffectsAreNeverPending", "let a = g(); y = a;", "let a = g();\n  y = a;"},
        {"ASideEffectEmptiesThePending", "let a = x + 1; let b = g(); y = a + b;",
         "let a = (x + 1);\n  let b = g();\n  y = (a + b);"},
        {"NothingIsFoldedIntoTheLeftHandSide", "let i = x + 1; v[i] = 2;",
         "let i = (x + 1);\n  v[i] = 2;"},
        {"NothingIsFoldedIntoARightHandSideOfSideEffects", "let a = x + 1; y = a + g();",
         "let a = (x + 1);\n  y = (a + g());"},
        {"AnIdentifierNobodyUsesStays", "let a = x;", "let a = x;"},
        {"NoLetsAtAll", "y = x;", "y = x;"},
    };
    for (const Case& c : cases) {
        // g() writes y, which gives the cases an initializer with side effects, while f() serves
        // as a plain call statement.
        const std::string wgsl = std::string(R"(
var<private> x : i32;
var<private> y : i32;
var<private> v : array<i32, 4>;
fn f() {}
fn g() -> i32 { y = 3; return 1; }
fn main() {
  )") + c.body + "\n}\n";
        const std::string expected = std::string(R"(var<private> x : i32;

var<private> y : i32;

var<private> v : array<i32, 4>;

fn f() {
}

fn g() -> i32 {
  y = 3;
  return 1;
}

fn main() {
  )") + c.folded + "\n}\n";
        EXPECT_EQ(Fold(wgsl), expected) << c.name;
    }
}

}  // namespace
}  // namespace kest::spirv::reader
