// Tests of the planned chain's analyses: steps' declarations, the census, the check that names one.

#include "kest/lang/hlsl/writer/ast_printer/chain_analyses.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using A = Analysis;

// --- Declarations --------------------------------------------------------------------------------

TEST(ChainAnalysesTest, AStepKeepsWhatItDeclaresAndMakesWhatItMakes) {
    const StepAnalyses keeps_all{};
    const StepAnalyses drops_pointers{.keeps = kAllAnalyses - A::kPointersSimplified};
    const StepAnalyses makes_pointers{.makes = {A::kPointersSimplified}};
    const AnalysisSet valid{A::kNoNumWorkgroups, A::kPointersSimplified};

    EXPECT_EQ(keeps_all.After(valid), valid);
    EXPECT_EQ(drops_pointers.After(valid), AnalysisSet{A::kNoNumWorkgroups});
    EXPECT_EQ(makes_pointers.After(AnalysisSet{}), AnalysisSet{A::kPointersSimplified});
    // One step and then another stand as one step: what the second drops is gone, even when the
    // first made it; what the second makes is there.
    EXPECT_EQ(makes_pointers.Then(drops_pointers).After(valid), AnalysisSet{A::kNoNumWorkgroups});
    EXPECT_EQ(drops_pointers.Then(makes_pointers).After(valid), valid);
    for (AnalysisSet before : {AnalysisSet{}, valid, kAllAnalyses}) {
        EXPECT_EQ(drops_pointers.Then(makes_pointers).After(before),
                  makes_pointers.After(drops_pointers.After(before)));
        EXPECT_EQ(makes_pointers.Then(drops_pointers).After(before),
                  drops_pointers.After(makes_pointers.After(before)));
    }
}

// --- Check ---------------------------------------------------------------------------------------

// Each analysis of the census and of SimplifyPointers, over a program that bears it out and one
// that does not.
TEST(ChainAnalysesTest, TheCheckNamesAnAnalysisTheProgramContradicts) {
    struct Case {
        const char* what;
        Analysis analysis;
        const char* holds;
        const char* fails;
    };
    const Case cases[] = {
        {"continue in a switch", A::kNoContinueInSwitch, R"(
@compute @workgroup_size(1) fn main() {
  var i = 0;
  loop { i++; if (i > 4) { break; } continue; }
}
)",
         R"(
@compute @workgroup_size(1) fn main() {
  var i = 0;
  loop { i++; if (i > 4) { break; } switch (i) { default { continue; } } }
}
)"},
        {"num_workgroups", A::kNoNumWorkgroups, R"(
@compute @workgroup_size(1) fn main(@builtin(workgroup_id) id : vec3u) { _ = id; }
)",
         R"(
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) { _ = n; }
)"},
        {"compound assignments", A::kCompoundAssignmentsPrinted, R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main() { x += 2; x++; }
)",
         R"(
var<private> a : array<i32, 4>;
@compute @workgroup_size(1) fn main() { a[1] += 2; }
)"},
        {"struct-array assignment", A::kNoStructArrayAssignment, R"(
struct S { arr : array<i32, 4> }
var<private> s : S;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  s.arr[2] = 1;
  var a : array<i32, 4>;
  a[i] = 1;
}
)",
         R"(
struct S { arr : array<i32, 4> }
var<private> s : S;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) { s.arr[i] = 1; }
)"},
        {"pointers", A::kPointersSimplified, R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main() { x = 1; }
)",
         R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main() { let p = &x; *p = 1; }
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ParsedProgram holds = test::Parse(c.holds);
        test::ParsedProgram fails = test::Parse(c.fails);
        ASSERT_TRUE(holds.program.IsValid()) << holds.program.Diagnostics().Str();
        ASSERT_TRUE(fails.program.IsValid()) << fails.program.Diagnostics().Str();
        EXPECT_EQ(CheckAnalyses({c.analysis}, holds.program, nullptr), "");
        EXPECT_EQ(CheckAnalyses({c.analysis}, fails.program, nullptr), AnalysisName(c.analysis));
        // What is not valid is not checked.
        EXPECT_EQ(CheckAnalyses(kAllAnalyses - c.analysis, fails.program, nullptr), "");
        // The census finds the same of the program the chain starts from.
        EXPECT_TRUE(AnalysesOf(TakeCensus(holds.program)).Contains(c.analysis));
        EXPECT_FALSE(AnalysesOf(TakeCensus(fails.program)).Contains(c.analysis));
    }
}

TEST(ChainAnalysesTest, TheCheckNamesEveryAnalysisThatFails) {
    test::ParsedProgram parsed = test::Parse(R"(
var<private> x : i32;
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) {
  let p = &x;
  *p = i32(n.x);
}
)");
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    EXPECT_EQ(CheckAnalyses(kAllAnalyses, parsed.program, nullptr),
              std::string(AnalysisName(A::kNoNumWorkgroups)) + ", " +
                  AnalysisName(A::kPointersSimplified));
}

// The accesses left to the printer hold for the program they were found in, and for no other,
// even one of the same text.
TEST(ChainAnalysesTest, TheAccessesLeftToThePrinterHoldOnlyForTheirProgram) {
    const char* kShader = R"(
struct S { a : u32, b : array<u32> }
@group(0) @binding(0) var<storage, read_write> s : S;
@compute @workgroup_size(1) fn main() { s.b[0] = s.a + arrayLength(&s.b); }
)";
    test::ParsedProgram parsed = test::Parse(kShader);
    test::ParsedProgram other = test::Parse(kShader);
    ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    ASSERT_TRUE(other.program.IsValid()) << other.program.Diagnostics().Str();
    const PrintedMemoryAccess found(parsed.program);
    ASSERT_TRUE(found.printable);
    EXPECT_EQ(CheckAnalyses({A::kPrintedMemoryAccess}, parsed.program, &found), "");
    EXPECT_EQ(CheckAnalyses({A::kPrintedMemoryAccess}, other.program, &found),
              AnalysisName(A::kPrintedMemoryAccess));
    // Where the step wrote the accesses out itself, nothing was left to the printer.
    EXPECT_EQ(CheckAnalyses({A::kPrintedMemoryAccess}, other.program, nullptr), "");
}

}  // namespace
}  // namespace kest::hlsl::writer
