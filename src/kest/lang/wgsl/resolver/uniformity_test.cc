// Tests of the uniformity analysis: violations with their notes and severities, and robustness.

#include "kest/lang/wgsl/resolver/uniformity.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/analysis_test_helper.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/resolver/uniformity_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_graph.h"
#include "kest/lang/wgsl/sem/info.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/// One expected diagnostic, placed at the `occurrence`-th (from 0) appearance of `word`.
struct Expected {
    // Opens the printed line: "error", "warning" or "note". A violation whose rule is set to info
    // also prints as "note", so this text alone does not separate such a violation from the notes
    // that explain one. Its place in the list does: the violation comes first and its explanations
    // follow.
    const char* severity;
    // Looked up as a whole word: in "fn f() { workgroupBarrier(); }" the search for "f" passes
    // over the "f" of "fn", so occurrence 0 is the declared name. It need not be an identifier;
    // cases also search for "&&", "&v" and "&a".
    const char* word;
    // Counted over the whole program text, declarations and entry point header included, not just
    // over the body a case supplies. With Compute() the parameter `lid` is occurrence 0, so the
    // first use in the body is 1. Adding another use of the word ahead of the wanted one shifts
    // this number.
    size_t occurrence;
    // The whole text after the position, compared exactly, so a change of wording in the analysis
    // has to be repeated here.
    const char* message;
};

// One program and the complete outcome of resolving it. An empty `diagnostics` list therefore
// states that nothing at all is reported, and not merely that there is no error.
struct UniformityCase {
    // Becomes the last part of the gtest name through CaseName, so it has to be made of letters,
    // digits and underscores and be unique within its instantiation.
    const char* name;
    // The full source text, since line and column of each expected diagnostic are computed from
    // it.
    std::string wgsl;
    /// Whether the program is valid: no violation of severity error.
    bool valid;
    // In the order in which they are reported: a violation, then the notes that lead from it back
    // to the source of the non-uniform value. Order and count both matter to the comparison.
    std::vector<Expected> diagnostics;
};

// gtest finds this overload by argument-dependent lookup and uses it when it prints a parameter,
// so a failure shows the case's name and not a dump of the structure.
void PrintTo(const UniformityCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the same "severity line:column message" form that DiagnosticLines gives. For Compute("
// if lid > 0u {\n    workgroupBarrier();\n  }") the two header lines come first, so the report of
// BarrierReport("if", 0) becomes "error 4:5 ...", "note 3:3 ..." for the `if` and "note 3:6 ..."
// for `lid`.
std::vector<std::string> ExpectedLines(const std::string& wgsl,
                                       const std::vector<Expected>& expected) {
    std::vector<std::string> lines;
    for (const Expected& e : expected) {
        // Positions come from a search in the text and not from numbers written into the cases, so
        // a program may gain or lose lines without a change to its expectations, as long as the
        // occurrence stays right.
        const Source::Location at = FindWord(wgsl, e.word, e.occurrence);
        lines.push_back(std::string(e.severity) + " " + std::to_string(at.line) + ":" +
                        std::to_string(at.column) + " " + e.message);
    }
    return lines;
}

// Fixture of the suites that check positions and texts through UniformityCase. It holds no state;
// each case resolves its own program.
class UniformityTest : public testing::TestWithParam<UniformityCase> {};

// Goes through the normal resolver entry, so it covers the analysis as part of resolution:
// violations have to reach the program's diagnostics and decide its validity.
TEST_P(UniformityTest, Diagnostics) {
    const UniformityCase& c = GetParam();
    Program program = ResolveWgsl(c.wgsl);
    // Validity is checked apart from the diagnostics because a warning or an info report is listed
    // and still leaves the program valid. Only this line tells whether the severity had its effect
    // on the program and not just on the printed word.
    EXPECT_EQ(program.IsValid(), c.valid) << program.Diagnostics().Str();
    // ElementsAreArray wants the same lines in the same order with none left over, so a surplus
    // note or a second report fails a case just as a missing one does.
    EXPECT_THAT(DiagnosticLines(program.Diagnostics()),
                ElementsAreArray(ExpectedLines(c.wgsl, c.diagnostics)))
        << program.Diagnostics().Str();
}

// gtest appends this to the instantiation and test name, which makes a single case selectable with
// a filter, for instance one of the Loops suite by its own name. Without it the cases would be
// numbered, and inserting one would rename those after it.
std::string CaseName(const testing::TestParamInfo<UniformityCase>& info) {
    return info.param.name;
}

// A compute entry point whose `lid` is non-uniform.
std::string Compute(const std::string& body, const std::string& before = "") {
    return before +
           "@compute @workgroup_size(64)\n"
           "fn main(@builtin(local_invocation_index) lid : u32) {\n" +
           body + "\n}\n";
}

// Also used as a suffix or substring by the depth and budget tests, which check the text of a line
// without its position.
constexpr const char* kBarrierMessage =
    "'workgroupBarrier' must only be called from uniform control flow";
// The same text serves every construct that splits control flow; which one is meant shows only in
// the position, at the `if`, `while`, `for`, `switch`, `break` or `&&`.
constexpr const char* kControlFlowNote = "control flow depends on possibly non-uniform value";
// Names both the parameter and the entry point, so it fits just programs whose entry point is
// called `main` and whose index parameter is called `lid`, as Compute() writes them.
constexpr const char* kLidNote = "builtin 'lid' of 'main' may be non-uniform";

/// The report of a barrier whose control flow depends, at the `occurrence`-th `point`, on the
/// value that `source` explains: the error, the control-flow note and the source note.
std::vector<Expected> BarrierReport(const char* point,
                                    size_t occurrence,
                                    Expected source = {"note", "lid", 1, kLidNote}) {
    // The order goes from effect to cause: the call that needs uniformity, the construct that
    // splits control flow, the value that decides it. The error is fixed at the first
    // `workgroupBarrier` of the text, so a program with several barriers can use this helper only
    // if the first one is the one reported.
    return {
        {"error", "workgroupBarrier", 0, kBarrierMessage},
        {"note", point, occurrence, kControlFlowNote},
        source,
    };
}

// Cases that report nothing. Some read values that the analysis takes as uniform: workgroup_id,
// num_workgroups, uniform buffers, read-only storage, const and override. In others control flow
// has come together again before the barrier, or the non-uniform value is overwritten or left
// behind before the condition reads it: after `let p = &v; *p = 0u;` the whole of `v` is replaced,
// so its earlier `lid` no longer counts. One case switches the analysis off instead.
INSTANTIATE_TEST_SUITE_P(
    Uniform,
    UniformityTest,
    testing::Values(
        UniformityCase{"BarrierAtTheTop", Compute("  workgroupBarrier();"), true, {}},
        UniformityCase{"BarrierAfterANonUniformIf",
                       Compute("  var x = 0u;\n  if lid > 0u { x = 1u; }\n  workgroupBarrier();"),
                       true,
                       {}},
        UniformityCase{"WorkgroupIdAndNumWorkgroupsAreUniform",
                       "@compute @workgroup_size(64)\n"
                       "fn main(@builtin(workgroup_id) wid : vec3<u32>,\n"
                       "        @builtin(num_workgroups) n : vec3<u32>) {\n"
                       "  if wid.x > 0u { workgroupBarrier(); }\n"
                       "  if n.y > 1u { storageBarrier(); }\n"
                       "}\n",
                       true,
                       {}},
        UniformityCase{"UniformBufferReadOnlyStorageConstAndOverride",
                       Compute("  if u.x > 0u && ro[0] > 1u && c > 2u && o > 3u {\n"
                               "    workgroupBarrier();\n"
                               "  }",
                               "@group(0) @binding(0) var<uniform> u : vec4<u32>;\n"
                               "@group(0) @binding(1) var<storage, read> ro : array<u32>;\n"
                               "const c = 4u;\n"
                               "override o : u32 = 5u;\n"),
                       true,
                       {}},
        UniformityCase{"LoopWithUniformBounds",
                       Compute("  for (var i = 0u; i < 4u; i++) { workgroupBarrier(); }"),
                       true,
                       {}},
        UniformityCase{"BarrierAfterALoopLeftUnderANonUniformCondition",
                       Compute("  loop { if lid > 0u { break; } }\n  workgroupBarrier();"),
                       true,
                       {}},
        UniformityCase{"BarrierAfterANonUniformBreakIf",
                       Compute("  loop { continuing { break if lid > 0u; } }\n"
                               "  workgroupBarrier();"),
                       true,
                       {}},
        UniformityCase{"UniformSwitch",
                       Compute("  switch u.x { case 0u { workgroupBarrier(); } default {} }",
                               "@group(0) @binding(0) var<uniform> u : vec4<u32>;\n"),
                       true,
                       {}},
        UniformityCase{"HelperCalledInUniformControlFlow",
                       Compute("  f();\n  _ = lid;", "fn f() { workgroupBarrier(); }\n"),
                       true,
                       {}},
        UniformityCase{"UniformArgumentToAParameterThatMustBeUniform",
                       Compute("  f(7u);\n  f(u.x);",
                               "@group(0) @binding(0) var<uniform> u : vec4<u32>;\n"
                               "fn f(p : u32) { if p > 0u { workgroupBarrier(); } }\n"),
                       true,
                       {}},
        UniformityCase{"ResultDependsOnlyOnTheArgumentItReturns",
                       Compute("  if first(0u, lid) > 0u { workgroupBarrier(); }",
                               "fn first(a : u32, b : u32) -> u32 { return a; }\n"),
                       true,
                       {}},
        UniformityCase{
            "PointerParameterStoresAUniformValue",
            Compute("  var x = lid;\n  store(&x, 3u);\n  if x > 0u { workgroupBarrier(); }",
                    "fn store(p : ptr<function, u32>, v : u32) { *p = v; }\n"),
            true,
            {}},
        UniformityCase{"WorkgroupUniformLoadOfAUniformPointer",
                       Compute("  let x = workgroupUniformLoad(&w);\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               "var<workgroup> w : u32;\n"),
                       true,
                       {}},
        UniformityCase{"PhonyAssignmentOfACall",
                       Compute("  _ = f();", "fn f() -> u32 { workgroupBarrier(); return 1u; }\n"),
                       true,
                       {}},
        UniformityCase{"DiscardIsNotAnExit",
                       "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                       "@group(0) @binding(1) var s : sampler;\n"
                       "@fragment fn main(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
                       "  if x > 0.0 { discard; }\n"
                       "  return textureSample(t, s, vec2<f32>(x));\n"
                       "}\n",
                       true,
                       {}},
        UniformityCase{"TextureLoadOfASampledTextureIsAsUniformAsItsArguments",
                       "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                       "@compute @workgroup_size(1) fn main() {\n"
                       "  if textureLoad(t, vec2<i32>(0, 0), 0).x > 0.0 { workgroupBarrier(); }\n"
                       "}\n",
                       true,
                       {}},
        UniformityCase{"ForWithoutConditionKeepsOnlyTheValuesAtItsBreaks",
                       Compute("  var x = lid;\n  for (;;) {\n    x = 0u;\n    break;\n  }\n"
                               "  if x > 0u { workgroupBarrier(); }"),
                       true,
                       {}},
        UniformityCase{"AssignmentInABranchThatReturnsIsNotSeenAfterIt",
                       Compute("  var x = 0u;\n  if u.x > 0u {\n    x = lid;\n    return;\n  }\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               "@group(0) @binding(0) var<uniform> u : vec4<u32>;\n"),
                       true,
                       {}},
        UniformityCase{"StoreThroughAPointerToAWholeVariableReplacesItsValue",
                       Compute("  var v = lid;\n  let p = &v;\n  *p = 0u;\n"
                               "  if v > 0u { workgroupBarrier(); }"),
                       true,
                       {}},
        UniformityCase{
            "ConversionsAndConstructorsOfUniformValues",
            Compute("  if u32(f32(u.x)) + vec2<u32>(u.y, 1u).x > 0u { workgroupBarrier(); }",
                    "@group(0) @binding(0) var<uniform> u : vec4<u32>;\n"),
            true,
            {}},
        UniformityCase{
            "PointerParameterOnlyReadKeepsUniformContents",
            Compute("  var x = 0u;\n  _ = peek(&x);\n  if x > 0u { workgroupBarrier(); }",
                    "fn peek(p : ptr<function, u32>) -> u32 { return *p; }\n"),
            true,
            {}},
        UniformityCase{"AnalysisDisabledByExtension",
                       Compute("  if lid > 0u { workgroupBarrier(); }",
                               "enable brisalin_disable_uniformity_analysis;\n"),
                       true,
                       {}}),
    CaseName);

// Each case has one source of non-uniformity and names it in the last note. Occurrences follow the
// text: in "var<private> q", "q = 1u", "if q > 0u" the read is number 2, and the uniform store at
// 1 does not help because a module-scope variable stays non-uniform. In the last case main calls
// `b` first, yet the report is about `a`, which is declared first, and `b` gets none.
INSTANTIATE_TEST_SUITE_P(
    NonUniform,
    UniformityTest,
    testing::Values(
        UniformityCase{"BarrierInANonUniformIf",
                       Compute("  if lid > 0u {\n    workgroupBarrier();\n  }"), false,
                       BarrierReport("if", 0)},
        UniformityCase{
            "OneNonUniformMemberMakesAStructureInputNonUniform",
            "struct In {\n"
            "  @builtin(workgroup_id) wid : vec3<u32>,\n"
            "  @builtin(local_invocation_index) index : u32,\n"
            "}\n"
            "@compute @workgroup_size(64) fn main(input : In) {\n"
            "  if input.wid.x > 0u { workgroupBarrier(); }\n"
            "}\n",
            false,
            BarrierReport("if",
                          0,
                          {"note", "input", 1, "parameter 'input' of 'main' may be non-uniform"})},
        UniformityCase{
            "ReadWriteStorageBuffer",
            Compute("  if buf[0] > 0u { workgroupBarrier(); }",
                    "@group(0) @binding(0) var<storage, read_write> buf : array<u32>;\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "buf", 1,
                           "reading from read_write storage buffer 'buf' may result in a "
                           "non-uniform value"})},
        UniformityCase{"WorkgroupVariable",
                       Compute("  if w > 0u { workgroupBarrier(); }", "var<workgroup> w : u32;\n"),
                       false,
                       BarrierReport("if",
                                     0,
                                     {"note", "w", 1,
                                      "reading from workgroup storage variable 'w' may result in a "
                                      "non-uniform value"})},
        UniformityCase{
            "PrivateVariable",
            Compute("  if q > 0u { workgroupBarrier(); }", "var<private> q : u32;\n"), false,
            BarrierReport("if",
                          0,
                          {"note", "q", 1,
                           "reading from module-scope private variable 'q' may result in a "
                           "non-uniform value"})},
        UniformityCase{
            "ReadThroughAPointerLet",
            Compute("  let v = &q;\n  if *v > 0u { workgroupBarrier(); }",
                    "var<private> q : u32;\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "v", 1, "reading from 'v' may result in a non-uniform value"})},
        UniformityCase{
            "ReturnValueOfAFunction",
            Compute("  if f() > 0u { workgroupBarrier(); }",
                    "var<private> q : u32;\nfn f() -> u32 { return q; }\n"),
            false,
            BarrierReport("if", 0, {"note", "f", 1, "return value of 'f' may be non-uniform"})},
        UniformityCase{"ReturnValueOfAnAtomic",
                       Compute("  if atomicAdd(&a, 1u) > 0u { workgroupBarrier(); }",
                               "var<workgroup> a : atomic<u32>;\n"),
                       false,
                       BarrierReport("if",
                                     0,
                                     {"note", "atomicAdd", 0,
                                      "return value of 'atomicAdd' may be non-uniform"})},
        UniformityCase{"FirstParameterReturnedUnchanged",
                       Compute("  if first(lid, 0u) > 0u { workgroupBarrier(); }",
                               "fn first(a : u32, b : u32) -> u32 { return a; }\n"),
                       false, BarrierReport("if", 0)},
        UniformityCase{
            "FragmentPositionIsNonUniform",
            "@group(0) @binding(0) var t : texture_2d<f32>;\n"
            "@group(0) @binding(1) var s : sampler;\n"
            "@fragment fn main(@builtin(position) pos : vec4<f32>) -> @location(0) "
            "vec4<f32> {\n"
            "  if pos.x > 0.0 { return dpdx(pos); }\n"
            "  return vec4<f32>();\n"
            "}\n",
            false,
            {
                {"error", "dpdx", 0, "'dpdx' must only be called from uniform control flow"},
                {"note", "if", 0, kControlFlowNote},
                {"note", "pos", 1, "builtin 'pos' of 'main' may be non-uniform"},
            }},
        UniformityCase{"CompoundAssignment",
                       Compute("  var x = 0u;\n  x += lid;\n  if x > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"IncrementUnderNonUniformControlFlow",
                       Compute("  var i = 0u;\n  if lid > 0u { i++; }\n"
                               "  if i > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreThroughANonUniformIndex",
                       Compute("  var a = array<u32, 4>();\n  a[lid] = 1u;\n"
                               "  if a[0] > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"UninitialisedVarUnderNonUniformControlFlow",
                       Compute("  var x = 1u;\n  if lid > 0u { var y : u32; x = y; }\n"
                               "  if x > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreThroughAPointerToPartOfAVariableKeepsItsOldValue",
                       Compute("  var a = array<u32, 4>();\n  a[0] = lid;\n  let p = &a[1];\n"
                               "  *p = 0u;\n  if a[0] > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ConstructorOfANonUniformValue",
                       Compute("  if vec2<u32>(lid, 1u).x > 0u { workgroupBarrier(); }"), false,
                       BarrierReport("if", 0)},
        UniformityCase{
            "StoreIntoAModuleScopeVariableKeepsItNonUniform",
            Compute("  q = 1u;\n  if q > 0u { workgroupBarrier(); }", "var<private> q : u32;\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "q", 2,
                           "reading from module-scope private variable 'q' may result in a "
                           "non-uniform value"})},
        UniformityCase{
            "PointerParameterOnlyReadPassesItsContentsOn",
            Compute("  var x = lid;\n  _ = peek(&x);\n  if x > 0u { workgroupBarrier(); }",
                    "fn peek(p : ptr<function, u32>) -> u32 { return *p; }\n"),
            false, BarrierReport("if", 0)},
        UniformityCase{
            "OnlyTheFirstFunctionWithAnErrorIsReported",
            Compute("  b();\n  a();",
                    "var<private> q : u32;\n"
                    "fn a() { if q > 0u { workgroupBarrier(); } }\n"
                    "fn b() { if q > 1u { workgroupBarrier(); } }\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "q", 1,
                           "reading from module-scope private variable 'q' may result in a "
                           "non-uniform value"})}),
    CaseName);

// The note about control flow points at the construct that decides whether the barrier runs. That
// is the loop keyword when its own condition is non-uniform, but the inner `if` when a conditional
// `break` or `continue` lets some invocations skip the barrier. VariableCarriedOutOfALoopByABreak
// uses `if` number 1, since number 0 is the one that holds the `break`. For `lid > 0u && f()` the
// point is the operator, because it decides whether `f` is called.
INSTANTIATE_TEST_SUITE_P(
    Loops,
    UniformityTest,
    testing::Values(
        UniformityCase{"WhileBodyAssignsTheConditionsVariable",
                       Compute("  var i = 0u;\n  while i < 10u {\n    workgroupBarrier();\n"
                               "    i = i + lid;\n  }"),
                       false, BarrierReport("while", 0)},
        UniformityCase{"ForWithANonUniformContinue",
                       Compute("  for (var i = 0u; i < 4u; i++) {\n"
                               "    if lid > i { continue; }\n    workgroupBarrier();\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ForConditionOnANonUniformValue",
                       Compute("  for (var i = 0u; i < lid; i++) { workgroupBarrier(); }"), false,
                       BarrierReport("for", 0)},
        UniformityCase{"LoopWithANonUniformBreakBeforeTheBarrier",
                       Compute("  loop {\n    if lid > 0u { break; }\n    workgroupBarrier();\n"
                               "  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"LoopWithANonUniformBreakIf",
                       Compute("  loop {\n    workgroupBarrier();\n"
                               "    continuing { break if lid > 0u; }\n  }"),
                       false, BarrierReport("break", 0)},
        UniformityCase{"VariableCarriedOutOfALoopByABreak",
                       Compute("  var x = 0u;\n"
                               "  loop {\n    x = lid;\n    if x > 3u { break; }\n  }\n"
                               "  if x > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 1)},
        UniformityCase{"NonUniformSwitch",
                       Compute("  switch lid {\n    case 0u { workgroupBarrier(); }\n"
                               "    default {}\n  }"),
                       false, BarrierReport("switch", 0)},
        UniformityCase{"ShortCircuitOperator",
                       Compute("  let b = lid > 0u && f();",
                               "fn f() -> bool { workgroupBarrier(); return true; }\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "f", 1, "called by 'f' from 'main'"},
                           {"note", "&&", 0, kControlFlowNote},
                           {"note", "lid", 1, kLidNote},
                       }}),
    CaseName);

// A requirement found in a callee is reported in the callee's text and then followed out to the
// caller. For `f(lid)` the notes go from the barrier to the `if`, to `p` in `f`, to the argument,
// and end at `lid`. The last two share a position: one says the value is passed there, the other
// why it is non-uniform. With two calls the pair of notes repeats, once at `r` in `g` and once in
// `main`.
INSTANTIATE_TEST_SUITE_P(
    Calls,
    UniformityTest,
    testing::Values(
        UniformityCase{"BarrierInACalledFunction",
                       Compute("  if lid > 0u { f(); }", "fn f() { workgroupBarrier(); }\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "f", 1, "called by 'f' from 'main'"},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{
            "BarrierCalledIndirectly",
            Compute("  if lid > 0u { f(); }", "fn g() { workgroupBarrier(); }\nfn f() { g(); }\n"),
            false,
            {
                {"error", "workgroupBarrier", 0, kBarrierMessage},
                {"note", "f", 1, "called indirectly by 'f' from 'main'"},
                {"note", "if", 0, kControlFlowNote},
                {"note", "lid", 1, kLidNote},
            }},
        UniformityCase{
            "NonUniformArgumentForAParameterThatMustBeUniform",
            Compute("  f(lid);", "fn f(p : u32) {\n  if p > 0u { workgroupBarrier(); }\n}\n"),
            false,
            {
                {"error", "workgroupBarrier", 0, kBarrierMessage},
                {"note", "if", 0, kControlFlowNote},
                {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                {"note", "lid", 1, "possibly non-uniform value passed here"},
                {"note", "lid", 1, kLidNote},
            }},
        UniformityCase{"NonUniformContentsForAPointerThatMustBeUniform",
                       Compute("  var v = lid;\n  f(&v);",
                               "fn f(p : ptr<function, u32>) {\n"
                               "  if *p > 0u { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "&v", 0, "possibly non-uniform value passed via pointer here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"RequirementPassedThroughTwoCalls",
                       Compute("  g(lid);",
                               "fn f(p : u32) { if p > 0u { workgroupBarrier(); } }\n"
                               "fn g(r : u32) { f(r); }\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "r", 1, "possibly non-uniform value passed here"},
                           {"note", "r", 1, "parameter 'r' of 'g' may be non-uniform"},
                           {"note", "lid", 1, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"PointerToAReadWriteModuleScopeVariable",
                       Compute("  f(&q);",
                               "var<private> q : u32;\n"
                               "fn f(p : ptr<private, u32>) {\n"
                               "  if *p > 0u { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "&q", 0, "possibly non-uniform value passed via pointer here"},
                           {"note", "q", 0,
                            "reading from module-scope private variable 'q' may result in a "
                            "non-uniform value"},
                       }},
        UniformityCase{
            "PointerParameterStoresANonUniformArgument",
            Compute("  var x = 0u;\n  store(&x, lid);\n  if x > 0u { workgroupBarrier(); }",
                    "fn store(p : ptr<function, u32>, v : u32) { *p = v; }\n"),
            false, BarrierReport("if", 0)},
        UniformityCase{
            "PointerContentsMayBecomeNonUniform",
            Compute("  var x = 0u;\n  store(&x);\n  if x > 0u { workgroupBarrier(); }",
                    "var<private> q : u32;\n"
                    "fn store(p : ptr<function, u32>) { *p = q; }\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "&x", 0,
                           "contents of pointer may become non-uniform after calling 'store'"})},
        UniformityCase{"StoreThroughALocalPointer",
                       Compute("  var v = 0u;\n  let p = &v;\n  *p = lid;\n"
                               "  if v > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"WorkgroupUniformLoadOfANonUniformPointer",
                       Compute("  let x = workgroupUniformLoad(&a[lid]);",
                               "var<workgroup> a : array<u32, 64>;\n"),
                       false,
                       {
                           {"error", "&a", 0, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"WorkgroupUniformLoadInNonUniformControlFlow",
                       Compute("  if lid > 0u { let x = workgroupUniformLoad(&a[0]); }",
                               "var<workgroup> a : array<u32, 64>;\n"),
                       false,
                       {
                           {"error", "workgroupUniformLoad", 0,
                            "'workgroupUniformLoad' must only be called from uniform control "
                            "flow"},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "lid", 1, kLidNote},
                       }}),
    CaseName);

// A call's argument nodes are explained through the call that has the argument: arguments at
// every position, arguments that are calls or names themselves, and a callee called twice.
constexpr const char* kFirst = "fn first(a : u32, b : u32) -> u32 { return a; }\n";
// `q` is a private module-scope variable, so the contents behind `p` become non-uniform after the
// call even when `a` is a constant. The pointer is the second parameter on purpose: the note has
// to pick the right argument of the call.
constexpr const char* kStoreOfPrivate =
    "var<private> q : u32;\n"
    "fn store(a : u32, p : ptr<function, u32>) { *p = q + a; }\n";
// Shared by the two cases that call `store`, once with `&x` and once with a pointer held in a
// `let`. The position differs while the text stays the same.
constexpr const char* kContentsNote =
    "contents of pointer may become non-uniform after calling 'store'";
// The contents behind `p` after a call depend on three of the arguments.
constexpr const char* kBlend =
    "fn blend(p : ptr<function, u32>, q : ptr<function, u32>, a : u32, b : u32) {\n"
    "  *p = *q + a + b;\n}\n";

// These cases fail if a note is attached to the wrong argument. In `f(lid, first(lid, 0u), lid)`
// the parameter is `lid` number 0, and the arguments hold 1, 2 and 3; only the second argument has
// to be uniform, so the last note must be at number 2. Likewise the pointer let case expects `p`
// number 3: 0 and 1 are inside `store`, 2 is the `let`, 3 is the argument.
INSTANTIATE_TEST_SUITE_P(
    CallArguments,
    UniformityTest,
    testing::Values(
        UniformityCase{"AnArgumentThatIsACall",
                       Compute("  f(first(lid, 1u));",
                               std::string(kFirst) +
                                   "fn f(p : u32) {\n  if p > 0u { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "first", 1, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{
            "ACallBetweenArgumentsThatRepeatTheNonUniformValue",
            Compute(
                "  f(lid, first(lid, 0u), lid);",
                std::string(kFirst) +
                    "fn f(a : u32, p : u32, c : u32) {\n  if p > 0u { workgroupBarrier(); }\n}\n"),
            false,
            {
                {"error", "workgroupBarrier", 0, kBarrierMessage},
                {"note", "if", 0, kControlFlowNote},
                {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                {"note", "first", 1, "possibly non-uniform value passed here"},
                {"note", "lid", 2, kLidNote},
            }},
        UniformityCase{"TheSecondArgumentMustBeUniform",
                       Compute("  f(1u, lid);",
                               "fn f(a : u32, p : u32) {\n  if p > a { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "lid", 1, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"TheSameCalleeCalledTwice",
                       Compute("  f(0u);\n  f(lid);",
                               "fn f(p : u32) {\n  if p > 0u { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "lid", 1, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"APointerInTheThirdArgument",
                       Compute("  var v = lid;\n  f(1u, 2u, &v);",
                               "fn f(a : u32, b : u32, p : ptr<function, u32>) {\n"
                               "  if *p > a + b { workgroupBarrier(); }\n}\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "&v", 0, "possibly non-uniform value passed via pointer here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{"APointerRequirementPassedThroughTwoCalls",
                       Compute("  var v = lid;\n  g(0u, &v);",
                               "fn f(p : ptr<function, u32>) {\n"
                               "  if *p > 0u { workgroupBarrier(); }\n}\n"
                               "fn g(a : u32, r : ptr<function, u32>) { f(r); }\n"),
                       false,
                       {
                           {"error", "workgroupBarrier", 0, kBarrierMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "p", 1, "parameter 'p' of 'f' may be non-uniform"},
                           {"note", "r", 1, "possibly non-uniform value passed via pointer here"},
                           {"note", "r", 0, "reading from 'r' may result in a non-uniform value"},
                           {"note", "&v", 0, "possibly non-uniform value passed via pointer here"},
                           {"note", "lid", 1, kLidNote},
                       }},
        UniformityCase{
            "ContentsBecomeNonUniformThroughTheSecondArgument",
            Compute("  var x = 0u;\n  store(1u, &x);\n  if x > 0u { workgroupBarrier(); }",
                    kStoreOfPrivate),
            false, BarrierReport("if", 0, {"note", "&x", 0, kContentsNote})},
        UniformityCase{"ContentsBecomeNonUniformThroughAPointerLet",
                       Compute("  var x = 0u;\n  let p = &x;\n  store(1u, p);\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               kStoreOfPrivate),
                       false, BarrierReport("if", 0, {"note", "p", 3, kContentsNote})},
        UniformityCase{"ContentsBehindAPointerFromTheContentsBehindAnother",
                       Compute("  var x = 0u;\n  var y = lid;\n  blend(&x, &y, 1u, 2u);\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               kBlend),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ContentsBehindAPointerFromTheLastValue",
                       Compute("  var x = 0u;\n  var y = 0u;\n  blend(&x, &y, 1u, lid);\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               kBlend),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ContentsBehindAPointerFromUniformArguments",
                       Compute("  var x = 0u;\n  var y = 0u;\n  blend(&x, &y, 1u, 2u);\n"
                               "  if x > 0u { workgroupBarrier(); }",
                               kBlend),
                       true,
                       {}},
        UniformityCase{
            "ReturnValueThroughAPointerToAPrivateVariable",
            Compute("  if peek(1u, &w) > 0u { workgroupBarrier(); }",
                    "var<private> w : u32;\n"
                    "fn peek(a : u32, p : ptr<private, u32>) -> u32 { return *p + a; }\n"),
            false,
            BarrierReport("if",
                          0,
                          {"note", "w", 0,
                           "reading from module-scope private variable 'w' may result in a "
                           "non-uniform value"})},
        UniformityCase{"WorkgroupUniformLoadAsAnArgument",
                       Compute("  let x = max(1u, workgroupUniformLoad(&a[lid]));",
                               "var<workgroup> a : array<u32, 64>;\n"),
                       false,
                       {
                           {"error", "&a", 0, "possibly non-uniform value passed here"},
                           {"note", "lid", 1, kLidNote},
                       }}),
    CaseName);

// A fragment entry point that samples under control flow that depends on the input `x`, with
// `module` in front and `attributes` on the entry point.
std::string Sampling(const std::string& module = "", const std::string& attributes = "") {
    // `module` goes first so that it can carry a `diagnostic(...)` directive, and `attributes`
    // stands directly before `@fragment` so that it applies to the entry point. Callers end each
    // with a newline. `x` number 0 is the parameter and number 1 the condition, which is the one
    // that the notes name; number 2 is the sampling coordinate, which may be non-uniform without a
    // report.
    return module +
           "@group(0) @binding(0) var t : texture_2d<f32>;\n"
           "@group(0) @binding(1) var s : sampler;\n" +
           attributes +
           "@fragment fn main(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
           "  if x > 0.0 {\n"
           "    return textureSample(t, s, vec2<f32>(x));\n"
           "  }\n"
           "  return vec4<f32>(0.0);\n"
           "}\n";
}

// Sampling is governed by the derivative_uniformity rule, unlike the barriers, so a report with
// this text may appear as an error, a warning, a note or not at all.
constexpr const char* kSampleMessage =
    "'textureSample' must only be called from uniform control flow";
// An input with @location is described as a user-defined input, while one with @builtin is
// described as a builtin, hence a text separate from kLidNote.
constexpr const char* kInputNote = "user-defined input 'x' of 'main' may be non-uniform";

// Only the first line takes the rule's severity; the two that explain it stay notes whatever the
// rule says. A rule set to info is passed here as "note", which makes all three lines start with
// the same word.
std::vector<Expected> SamplingDiagnostics(const char* severity) {
    return {
        {severity, "textureSample", 0, kSampleMessage},
        {"note", "if", 0, kControlFlowNote},
        {"note", "x", 1, kInputNote},
    };
}

// The nearest setting wins: an attribute on the function overrides the module's directive in
// either direction, from off to error or from warning to info. What counts is the place of the
// builtin call, so switching the rule off on the helper that samples silences its caller too.
// Barriers stay errors even with the rule off. Warnings do not stop the analysis at the first
// function, so `a` and `b` each get a report.
INSTANTIATE_TEST_SUITE_P(
    DerivativeUniformity,
    UniformityTest,
    testing::Values(
        UniformityCase{"ErrorByDefault", Sampling(), false, SamplingDiagnostics("error")},
        UniformityCase{"ModuleError", Sampling("diagnostic(error, derivative_uniformity);\n"),
                       false, SamplingDiagnostics("error")},
        UniformityCase{"ModuleWarning", Sampling("diagnostic(warning, derivative_uniformity);\n"),
                       true, SamplingDiagnostics("warning")},
        UniformityCase{"ModuleInfo", Sampling("diagnostic(info, derivative_uniformity);\n"), true,
                       SamplingDiagnostics("note")},
        UniformityCase{"ModuleOff",
                       Sampling("diagnostic(off, derivative_uniformity);\n"),
                       true,
                       {}},
        UniformityCase{"FunctionWarning",
                       Sampling("", "@diagnostic(warning, derivative_uniformity)\n"), true,
                       SamplingDiagnostics("warning")},
        UniformityCase{"FunctionOff",
                       Sampling("", "@diagnostic(off, derivative_uniformity)\n"),
                       true,
                       {}},
        UniformityCase{"FunctionErrorOverModuleOff",
                       Sampling("diagnostic(off, derivative_uniformity);\n",
                                "@diagnostic(error, derivative_uniformity)\n"),
                       false, SamplingDiagnostics("error")},
        UniformityCase{"FunctionInfoOverModuleWarning",
                       Sampling("diagnostic(warning, derivative_uniformity);\n",
                                "@diagnostic(info, derivative_uniformity)\n"),
                       true, SamplingDiagnostics("note")},
        UniformityCase{"BarriersIgnoreTheRule",
                       Compute("  if lid > 0u { workgroupBarrier(); }",
                               "diagnostic(off, derivative_uniformity);\n"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"CalleeRequirementKeepsItsWarning",
                       "diagnostic(warning, derivative_uniformity);\n"
                       "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                       "@group(0) @binding(1) var s : sampler;\n"
                       "fn f() -> vec4<f32> { return textureSample(t, s, vec2<f32>()); }\n"
                       "@fragment fn main(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
                       "  if x > 0.0 { return f(); }\n"
                       "  return vec4<f32>();\n"
                       "}\n",
                       true,
                       {
                           {"warning", "textureSample", 0, kSampleMessage},
                           {"note", "f", 1, "called by 'f' from 'main'"},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "x", 1, kInputNote},
                       }},
        UniformityCase{"TheRuleAtTheBuiltinCallDecides",
                       "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                       "@group(0) @binding(1) var s : sampler;\n"
                       "@diagnostic(off, derivative_uniformity)\n"
                       "fn f() -> vec4<f32> { return textureSample(t, s, vec2<f32>()); }\n"
                       "@fragment fn main(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
                       "  if x > 0.0 { return f(); }\n"
                       "  return vec4<f32>();\n"
                       "}\n",
                       true,
                       {}},
        UniformityCase{"EveryFunctionGetsItsWarning",
                       "diagnostic(warning, derivative_uniformity);\n"
                       "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                       "@group(0) @binding(1) var s : sampler;\n"
                       "var<private> q : f32;\n"
                       "fn a() -> vec4<f32> {\n"
                       "  if q > 0.0 { return textureSample(t, s, vec2<f32>()); }\n"
                       "  return vec4<f32>();\n"
                       "}\n"
                       "fn b() -> vec4<f32> {\n"
                       "  if q < 0.0 { return textureSample(t, s, vec2<f32>()); }\n"
                       "  return vec4<f32>();\n"
                       "}\n"
                       "@fragment fn main() -> @location(0) vec4<f32> { return a() + b(); }\n",
                       true,
                       {
                           {"warning", "textureSample", 0, kSampleMessage},
                           {"note", "if", 0, kControlFlowNote},
                           {"note", "q", 1,
                            "reading from module-scope private variable 'q' may result in a "
                            "non-uniform value"},
                           {"warning", "textureSample", 1, kSampleMessage},
                           {"note", "if", 1, kControlFlowNote},
                           {"note", "q", 2,
                            "reading from module-scope private variable 'q' may result in a "
                            "non-uniform value"},
                       }}),
    CaseName);

// A loop that carries many variables: each of them `var`s assigned in the body, one of them from
// `lid` before a `break` (or a `continue`), and read after the loop (none of them when
// `non_uniform` is `count`). Whatever their number, around the count at which the loop's
// variables get an index, only the one assigned from `lid` makes a barrier non-uniform.
std::string ManyVariablesLoop(size_t count, size_t non_uniform, const char* jump) {
    // For count 2, non_uniform 1 and "break" the loop body is "v0 = 0u; v1 = lid; if i == 2u {
    // break; }", followed by a barrier under `v1 > 0u` and one under `v0 > 100u`. The `if` inside
    // the loop is number 0, so the report names number 1. `count` has to be at least 1, because
    // `v0` and `v[count - 1]` are read.
    std::string declarations;
    std::string assignments;
    for (size_t i = 0; i < count; i++) {
        declarations += "  var v" + std::to_string(i) + " = 0u;\n";
        // Every variable gets an assignment in the loop, so the loop may change all `count` of
        // them. With `non_uniform` equal to `count` the comparison is never true and each one gets
        // a constant.
        assignments += "    v" + std::to_string(i) + " = " +
                       (i == non_uniform ? std::string("lid") : std::to_string(i) + "u") + ";\n";
    }
    // Keeps the variable that is read within those declared: with 40 variables and non_uniform 40
    // the barrier depends on `v39`, with non_uniform 33 on `v33`.
    const size_t read = non_uniform < count ? non_uniform : count - 1;
    // The second barrier depends on `v0`, which none of the cases assigns from `lid`. In the
    // uniform case it would turn up as an error if values of different variables were mixed up at
    // the loop's exit.
    return Compute(declarations + "  for (var i = 0u; i < 4u; i++) {\n" + assignments +
                   "    if i == 2u { " + jump + "; }\n  }\n  if v" + std::to_string(read) +
                   " > 0u { workgroupBarrier(); }\n  if v0 > 100u { workgroupBarrier(); }");
}

// 2, 16, 17 and 40 variables lie on both sides of the count at which lookup changes to an index.
// With 17 the non-uniform variable is the last one, `v16`, and with 40 it is `v33`, well past the
// smaller counts. The `continue` case sends the values back through the next iteration before they
// leave by the loop's condition.
INSTANTIATE_TEST_SUITE_P(
    ManyLoopVariables,
    UniformityTest,
    testing::Values(UniformityCase{"TwoBreak", ManyVariablesLoop(2, 1, "break"), false,
                                   BarrierReport("if", 1)},
                    UniformityCase{"SixteenBreak", ManyVariablesLoop(16, 9, "break"), false,
                                   BarrierReport("if", 1)},
                    UniformityCase{"SeventeenBreak", ManyVariablesLoop(17, 16, "break"), false,
                                   BarrierReport("if", 1)},
                    UniformityCase{"FortyContinue", ManyVariablesLoop(40, 33, "continue"), false,
                                   BarrierReport("if", 1)},
                    UniformityCase{"FortyUniform", ManyVariablesLoop(40, 40, "break"), true, {}}),
    CaseName);

// Many variables, then as many loops of one kind that leave at once, then a barrier: each loop
// changes nothing, or only, when `non_uniform` is set, the middle one the middle variable, which
// the barrier then depends on.
std::string ManyVariablesThenManyLoops(size_t count, const char* kind, bool non_uniform) {
    // With a count of 64 this is `v32`. Variables and loops have the same count, so the loop with
    // the same number, 32, is the one that changes it.
    const std::string middle = "v" + std::to_string(count / 2);
    std::string body;
    for (size_t i = 0; i < count; i++) {
        // All variables are declared before the first loop, so each of them is in scope in every
        // loop and could be carried through it.
        body += "  var v" + std::to_string(i) + " = 0u;\n";
    }
    for (size_t i = 0; i < count; i++) {
        // The assignment comes before the `break`; after it, it would be unreachable and the value
        // would not leave the loop.
        const std::string change = non_uniform && i == count / 2 ? middle + " = lid; " : "";
        // `kind` is the head of the loop up to its brace, which gives "loop { break; }", "for (;;)
        // { break; }" or "while true { break; }". No `if` is added, so the one after the loops
        // remains number 0.
        body += std::string("  ") + kind + " { " + change + "break; }\n";
    }
    // Without a change the barrier stands free, so any report would come from control flow that
    // the loops failed to bring back together. With a change its condition reads the variable that
    // only the middle loop assigned.
    return Compute(body + (non_uniform ? "  if " + middle + " > 0u { workgroupBarrier(); }"
                                       : "  workgroupBarrier();"));
}

// In the changing cases loop 32 of 64 assigns `v32 = lid`, and the 31 loops after it leave it
// alone. The value has to come through all of those for the report to appear, and the source note
// has to name the assignment's `lid` and not some loop on the way.
INSTANTIATE_TEST_SUITE_P(
    ManyVariablesThenManyLoops,
    UniformityTest,
    testing::Values(
        UniformityCase{"Loop", ManyVariablesThenManyLoops(64, "loop", false), true, {}},
        UniformityCase{"For", ManyVariablesThenManyLoops(64, "for (;;)", false), true, {}},
        UniformityCase{"While", ManyVariablesThenManyLoops(64, "while true", false), true, {}},
        UniformityCase{"LoopChangingOne", ManyVariablesThenManyLoops(64, "loop", true), false,
                       BarrierReport("if", 0)},
        UniformityCase{"ForChangingOne", ManyVariablesThenManyLoops(64, "for (;;)", true), false,
                       BarrierReport("if", 0)},
        UniformityCase{"WhileChangingOne", ManyVariablesThenManyLoops(64, "while true", true),
                       false, BarrierReport("if", 0)}),
    CaseName);

// A loop or switch carries each variable that it may change, however it changes it, and a break,
// a continue or a return each value that the variable may have there: in each case a non-uniform
// value reaches the barrier only through what is carried, to the next iteration, out of the
// construct or to the caller.
constexpr const char* kPut = "fn put(p : ptr<function, u32>, x : u32) { *p = x; }\n";

// Each program has one path by which `lid` can reach the barrier. In the continue case `v` is 0u
// at the first `continue`, `lid` at the second and 0u at the end of the body, so taking only the
// first or the last value for the next iteration would miss it. The `if` numbers skip the tests
// that hold a jump: two returns in `f` come before main's condition, which makes that one number
// 2.
INSTANTIATE_TEST_SUITE_P(
    ChangesCarried,
    UniformityTest,
    testing::Values(
        UniformityCase{"StoreThroughAPointerReachesTheNextIteration",
                       Compute("  var v = 0u;\n  let p = &v;\n"
                               "  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n    *p = lid;\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreThroughAPartialPointerReachesTheNextIteration",
                       Compute("  var a = array<u32, 2>();\n  let p = &a[1];\n"
                               "  for (var i = 0u; i < 4u; i++) {\n"
                               "    if a[0] > 0u { workgroupBarrier(); }\n    *p = lid;\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"PointerPassedToACallReachesTheNextIteration",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n    put(&v, lid);\n  }",
                               kPut),
                       false, BarrierReport("if", 0)},
        UniformityCase{"PointerLetPassedToACallReachesTheNextIteration",
                       Compute("  var v = 0u;\n  let p = &v;\n"
                               "  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n    put(p, lid);\n  }",
                               kPut),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreInANestedLoopReachesTheNextIteration",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n"
                               "    loop {\n      v = lid;\n      break;\n    }\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreInANestedSwitchReachesTheNextIteration",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n"
                               "    switch i {\n      case 1u { v = lid; }\n      default {}\n"
                               "    }\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreInAnElseReachesTheNextIteration",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n"
                               "    if i == 1u {\n    } else {\n      v += lid;\n    }\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreInTheContinuingBlockReachesTheNextIteration",
                       Compute("  var v = 0u;\n  var i = 0u;\n  loop {\n"
                               "    if v > 0u { workgroupBarrier(); }\n"
                               "    continuing {\n      v = lid;\n      i++;\n"
                               "      break if i > 3u;\n    }\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ForContinuingStoreToTheInitializersVariable",
                       Compute("  for (var i = 0u; i < 4u; i += lid) {\n"
                               "    workgroupBarrier();\n  }"),
                       false, BarrierReport("for", 0)},
        UniformityCase{"ValueAtTheSecondContinueReachesTheNextIteration",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if v > 0u { workgroupBarrier(); }\n    v = 0u;\n"
                               "    if i == 1u { continue; }\n    v = lid;\n"
                               "    if i == 2u { continue; }\n    v = 0u;\n  }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"StoreThroughAPointerLeavesByABreak",
                       Compute("  var v = 0u;\n  let p = &v;\n"
                               "  for (var i = 0u; i < 4u; i++) {\n    *p = lid;\n"
                               "    if i == 2u { break; }\n    *p = 0u;\n  }\n"
                               "  if v > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 1)},
        UniformityCase{"PointerPassedToACallLeavesByABreak",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    put(&v, lid);\n    if i == 2u { break; }\n    v = 0u;\n"
                               "  }\n  if v > 0u { workgroupBarrier(); }",
                               kPut),
                       false, BarrierReport("if", 1)},
        UniformityCase{"ValueAtTheSecondBreakLeavesTheLoop",
                       Compute("  var v = 0u;\n  for (var i = 0u; i < 4u; i++) {\n"
                               "    if i == 1u { break; }\n    v = lid;\n"
                               "    if i == 2u { break; }\n    v = 0u;\n  }\n"
                               "  if v > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 2)},
        UniformityCase{"ValuePutBackAfterABranchLeavesByALaterBreak",
                       Compute("  var v = lid;\n  var i = 0u;\n  loop {\n"
                               "    if i == 0u {\n      v = 0u;\n      break;\n    }\n"
                               "    break;\n  }\n  if v > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 1)},
        UniformityCase{"ValuePutBackAfterACaseLeavesByALaterCase",
                       Compute("  var v = lid;\n  var i = 0u;\n"
                               "  switch i {\n    case 0u { v = 0u; }\n    default {}\n  }\n"
                               "  if v > 0u { workgroupBarrier(); }"),
                       false, BarrierReport("if", 0)},
        UniformityCase{"ValueAtTheSecondReturnReachesTheCaller",
                       Compute("  var v = 0u;\n  f(&v, lid, 2u);\n"
                               "  if v > 0u { workgroupBarrier(); }",
                               "fn f(p : ptr<function, u32>, x : u32, c : u32) {\n"
                               "  *p = 0u;\n  if c == 1u { return; }\n  *p = x;\n"
                               "  if c == 2u { return; }\n  *p = 0u;\n}\n"),
                       false, BarrierReport("if", 2)}),
    CaseName);

// --- Both graphs against the texts that found their differences ----------------------------------

/// A program, with the verdict and the diagnostics that the graph carrying every variable through
/// every loop and switch gives, which the linear graph must give too: programs on which the two
/// differed, or the analysis raised an internal compiler error.
struct ReproducerCase {
    // Serves as the gtest name as well, so the same limits hold as for the names of the other
    // cases.
    const char* name;
    const char* wgsl;
    // Written out for each case, although the cases so far all expect false;
    // WithoutNamesTheSourcesAreInternalErrors relies on that.
    bool valid;
    // The complete text with file name, line and column, one diagnostic to a line and a newline
    // after the last. Unlike the other suites, positions here are fixed numbers, so adding a line
    // to the program means correcting them.
    const char* diagnostics;
    /// The source note that names a variable's declaration for a value node that stands for no
    /// syntax node of its own, or null.
    const char* named_source = nullptr;
};

// Keeps the long program text out of gtest's messages; the name is enough to find the case.
void PrintTo(const ReproducerCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs every reproducer through two tests, one that compares the graphs with each other and one
// that takes away the names of the variables' declarations.
class UniformityReproducerTest : public testing::TestWithParam<ReproducerCase> {};

// Compares three results with one expected text: the graph that carries everything, the linear
// graph, and what normal resolution gives. A change to the linear graph that moves a note to
// another place fails here even if the verdict stays.
TEST_P(UniformityReproducerTest, BothGraphsGiveTheDiagnostics) {
    const ReproducerCase& c = GetParam();
    // Run first as the reference. If this one already disagrees with the expected text, the case's
    // expectation is in question and not the linear graph alone.
    const UniformityRunForTesting everything =
        AnalyzeUniformityForTesting(c.wgsl, UniformityGraphForTesting::kCarryEverything);
    // The comparisons below say something about the analysis only if the program resolved, so the
    // test stops here otherwise and prints what was reported.
    ASSERT_TRUE(everything.resolved) << everything.diagnostics;
    EXPECT_EQ(everything.valid, c.valid);
    EXPECT_EQ(everything.diagnostics, c.diagnostics);

    // The same source text is analysed from the start again; the two runs share nothing but the
    // expectations of the case.
    const UniformityRunForTesting linear =
        AnalyzeUniformityForTesting(c.wgsl, UniformityGraphForTesting::kLinear);
    EXPECT_EQ(linear.valid, c.valid);
    EXPECT_EQ(linear.diagnostics, c.diagnostics);
    // The library answers with the linear graph.
    Program program = ResolveWgsl(c.wgsl);
    // Guards the choice of the default. If the library were switched to another graph that gives
    // other results, these two lines would fail although both runs above still pass.
    EXPECT_EQ(program.IsValid(), linear.valid);
    // UniformityDiagnosticsText brings the program's own list into the form that the test runs
    // return, so the two can be compared as plain text.
    EXPECT_EQ(UniformityDiagnosticsText(program.Diagnostics()), linear.diagnostics);
}

// Shows for every reproducer whether a report depends on a variable's name as its source. Cases
// without a `named_source` have to come out unchanged, which keeps that field honest: a case that
// needs it and leaves it null fails.
TEST_P(UniformityReproducerTest, WithoutNamesTheSourcesAreInternalErrors) {
    // A value node that stands for no syntax node of its own leaves a report nothing to name
    // where it is the source: that note becomes an internal compiler error, and nothing else
    // changes.
    const ReproducerCase& c = GetParam();
    // Has to exist before the analysis runs, so that an internal error raised during it is
    // collected here and can be counted at the end.
    ICECaptureForTesting ice;
    const UniformityRunForTesting unnamed = AnalyzeUniformityForTesting(
        c.wgsl, UniformityGraphForTesting::kCarryEverything, /* name_variables */ false);
    // Starts from the normal text and exchanges a single line, which makes the test state that the
    // rest of the report stays as it was, the notes after the exchanged one included.
    std::string expected = c.diagnostics;
    if (c.named_source != nullptr) {
        const size_t at = expected.find(c.named_source);
        // string::replace throws for a position past the end, so a `named_source` that does not
        // occur in `diagnostics` word for word has to stop the test here.
        ASSERT_NE(at, std::string::npos);
        // `named_source` ends with its newline and so does the replacement, which keeps the
        // following notes on lines of their own. The internal error has no position, since there
        // is no syntax node to take one from.
        expected.replace(at, std::string_view(c.named_source).size(),
                         "internal compiler error: unhandled source of non-uniformity\n");
    }
    // A fixed false, for two reasons: the reproducers all hold a violation of severity error, and
    // an internal error fails the analysis as well.
    EXPECT_EQ(unnamed.valid, false);
    EXPECT_EQ(unnamed.diagnostics, expected);
    // One raise for the one exchanged line, none for the other cases. A second raise would mean
    // that the analysis went on from the failure and met it again.
    EXPECT_EQ(ice.Messages().size(), c.named_source != nullptr ? 1u : 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
  Reproducers,
  UniformityReproducerTest,
  testing::Values(
    ReproducerCase{
     "LoopThenNestedWhileOverAPointerNotChanged",
     R"(@group(0) @binding(0) var<uniform> u : i32;
fn put(p : ptr<function, i32>, v : i32) { *p = v; }
fn f(p : ptr<function, i32>, q : ptr<function, i32>, v : i32) {
  loop {
    if u == 0 { break; }
  }
  while u == 2 {
    while *q == 0 {
      if v == 0 { workgroupBarrier(); }
    }
    *q = u;
  }
}
@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) lid : u32) {
  var x0 = 0;
  var x2 = 0;
  switch u {
    case 0: {
      if u == 2 {
        loop {
          x2 = i32(lid);
          if u == 1 { break; }
        }
      }
    }
    default: {
    }
  }
  f(&x0, &x2, u);
}
)",
     false,
     "test.wgsl:9:19 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:8:5 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:3:30 note: reading from 'q' may result in a non-uniform value\n"
     "test.wgsl:29:10 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:21:20 note: builtin 'lid' of 'main' may be non-uniform\n"},
    ReproducerCase{
     "ForOverAPointerInsideAWhile",
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn uni() -> i32 { return ub.x; }
fn setp(p : ptr<function, i32>, v : i32) { *p = v; }
fn h1(a : i32, q : ptr<function, i32>) {
  while (a == (1 + 2)) {
    @diagnostic(warning, derivative_uniformity) for (var it2 = 0; it2 < *q; it2 += 1) {
      *q = it2;
      workgroupBarrier();
    }
  }
  switch ((a - ub.x)) {
    case 2: {
      setp(q, ((sb[15] & a) & uni()));
    }
    default: {
    }
  }
}
@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) lid : u32) {
  while (((ub.w | 4) == (uni() - uni())) || (pv == 1)) {
    switch ((ub.w + uni())) {
      case 0, 1: {
        loop {
          continuing {
            break if (uni() > (ub.x & 8)) && (uni() > 0);
          }
        }
      }
      default: {
      }
    }
  }
  var v35 : i32;
  switch (v35) {
    case 5, default: {
      if (v35 == 8) {
        loop {
          if (((0 & 1) < ub.y) && (ub.x > 0)) { break; }
          var v43 = v35;
          @diagnostic(warning, derivative_uniformity) loop {
            if (ub.x != v35) { break; }
            h1(-2, &v43);
          }
        }
        loop {
          @diagnostic(warning, derivative_uniformity) for (var it44 = 0; it44 < i32(lid); it44++) {
            loop {
              break;
            }
          }
          continuing {
            break if 8 >= (i32(lid) | (-2 | -2));
          }
        }
      }
    }
  }
}
)",
     false,
     "test.wgsl:10:7 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:8:49 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:6:16 note: reading from 'q' may result in a non-uniform value\n"
     "test.wgsl:45:20 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:45:20 note: contents of pointer may become non-uniform after calling 'h1'\n",
     "test.wgsl:6:16 note: reading from 'q' may result in a non-uniform value\n"},
    ReproducerCase{
     "IncrementThroughAPointerParameter",
     R"(@group(0) @binding(0) var<uniform> u : i32;
fn f(q : ptr<function, i32>) {
  (*q)++;
  if *q == 0 { workgroupBarrier(); }
}
@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) lid : u32) {
  var v = i32(lid);
  f(&v);
}
)",
     false,
     "test.wgsl:4:16 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:4:3 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:2:6 note: reading from 'q' may result in a non-uniform value\n"
     "test.wgsl:8:5 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:7:15 note: builtin 'lid' of 'main' may be non-uniform\n",
     "test.wgsl:2:6 note: reading from 'q' may result in a non-uniform value\n"},
    ReproducerCase{
     "StoreThroughAPointerParameterOnOnePath",
     R"(@group(0) @binding(0) var<uniform> u : i32;
fn f(q : ptr<function, i32>, c : i32) {
  if c == 0 { *q = 1; }
  if *q == 0 { workgroupBarrier(); }
}
@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) lid : u32) {
  var v = i32(lid);
  f(&v, u);
}
)",
     false,
     "test.wgsl:4:16 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:4:3 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:2:6 note: reading from 'q' may result in a non-uniform value\n"
     "test.wgsl:8:5 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:7:15 note: builtin 'lid' of 'main' may be non-uniform\n",
     "test.wgsl:2:6 note: reading from 'q' may result in a non-uniform value\n"},
    ReproducerCase{
     "PointerStoredOnSomePathsOfANestedFor",
     R"(@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<workgroup> wg : i32;
fn uni() -> i32 { return ub.x; }
fn setp(p : ptr<function, i32>, v : i32) { *p = v; }
fn condset(p : ptr<function, i32>, c : i32) { if (c > 0) { *p = 1; } }
fn h1(q : ptr<function, i32>, a : i32) {
  loop {
    if (1 <= (uni() | workgroupUniformLoad(&wg))) { break; }
  }
  @diagnostic(error, derivative_uniformity) for (var it3 = 0; it3 < *q; it3 += 1) {
    for (var it4 = 0; ; it4 += 1) {
      if (true) { break; }
      it4 = workgroupUniformLoad(&wg);
      condset(q, it3);
    }
  }
}
@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) lid : u32) {
  var z0 = ub.x;
  var z1 = 0;
  loop {
    if (z1 != (0 | uni())) { break; }
    setp(&z0, wg);
  }
  h1(&z0, workgroupUniformLoad(&wg));
}
)",
     false,
     "test.wgsl:13:13 error: 'workgroupUniformLoad' must only be called from uniform control flow\n"
     "test.wgsl:10:45 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:6:7 note: reading from 'q' may result in a non-uniform value\n"
     "test.wgsl:26:6 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:24:15 note: reading from workgroup storage variable 'wg' may result in a non-uniform value\n"},
    ReproducerCase{
     "LoopReadsAPointerParameterItDoesNotChange",
     R"(@group(0) @binding(0) var<uniform> u : i32;
fn f(p : ptr<function, i32>) {
  loop {
    if *p == 0 { workgroupBarrier(); }
    break;
  }
}
@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) lid : u32) {
  var v = i32(lid);
  f(&v);
}
)",
     false,
     "test.wgsl:4:18 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:4:5 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:2:6 note: reading from 'p' may result in a non-uniform value\n"
     "test.wgsl:10:5 note: possibly non-uniform value passed via pointer here\n"
     "test.wgsl:9:15 note: builtin 'lid' of 'main' may be non-uniform\n"},
    ReproducerCase{
     "ControlPointFirstFoundThroughNestedSwitches",
     R"(@group(0) @binding(0) var<uniform> u : i32;
fn put(p : ptr<function, i32>, v : i32) { *p = v; }
@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) lid : u32) {
  var x0 = 0;
  var x1 = u;
  var x2 = 0;
  for (var i0 = 0; i0 < u; i0++) {
    switch u {
      default: {
        switch u {
          default: {
            switch u {
              default: {
                i0 += i32(lid);
              }
            }
            put(&x1, i0);
            while x2 == 0 {
              x0 = 0;
            }
          }
        }
      }
    }
    if u == 3 {
      loop {
        if u == 3 { break; }
      }
    } else {
      loop {
        if u == 0 {
          put(&x0, x0 + x1);
        }
        if u == 2 { break; }
      }
    }
  }
  if x0 == 0 { return; }
  if x0 + x1 + x2 == 0 { workgroupBarrier(); }
}
)",
     false,
     "test.wgsl:39:26 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:7:3 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:14:27 note: builtin 'lid' of 'main' may be non-uniform\n"},
    ReproducerCase{
     "ControlPointFirstFoundInAFragmentShader",
     R"(@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
fn uni() -> i32 { return ub.x; }
fn setp(p : ptr<function, i32>, v : i32) { *p = v; }
fn readp(p : ptr<function, i32>) -> i32 { return *p; }
fn deriv_if(c : i32) -> f32 { if (c > 0) { return dpdx(1.0); } return 0.0; }
@diagnostic(info, derivative_uniformity) @fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  var acc = 0.0;
  loop {
    break;
  }
  for (var it3 = 0; it3 < 6; it3 += 1) {
    if ((uni() | uni()) > uni()) {
      loop {
        if ((it3 & ub.w) >= 5) { break; }
      }
      @diagnostic(info, derivative_uniformity) if (((it3 + 9) == (it3 - it3)) || ((ub.w & 4) == 1)) {
      } else {
        var v9 = (-1 + -2);
        if (uni() < it3) {
          loop {
            continuing {
              break if ((((-3 - readp(&v9)) - v9) ^ readp(&v9)) + ub.z) <= v9;
            }
          }
        } else if (readp(&it3) == (uni() & ub.z)) {
        }
      }
      if (true) { break; }
      if ((1 | it3) != it3) {
        switch (2) {
          case 1, 0: {
            loop {
              return vec4<f32>(acc);
            }
          }
          default: {
          }
        }
      }
      setp(&it3, pv);
      switch ((ub.x & 0)) {
        case 1: {
          acc += deriv_if(uni());
          loop {
            if (true) { break; }
          }
        }
        default: {
        }
      }
    }
  }
  return vec4<f32>(acc);
}
)",
     false,
     "test.wgsl:6:51 error: 'dpdx' must only be called from uniform control flow\n"
     "test.wgsl:45:18 note: called by 'deriv_if' from 'main'\n"
     "test.wgsl:13:3 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:42:18 note: reading from module-scope private variable 'pv' may result in a non-uniform value\n"},
    ReproducerCase{
     "LoopStartTakesTheValueBeforeTheLoop",
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
var<private> pv : i32;
fn h9() {
  loop {
    if (pv > 0) { break; }
    var i = 0;
    loop {
      while (sb[1] <= i) {
        workgroupBarrier();
      }
      if (sb[8] > 0) { break; }
      i += 1;
    }
  }
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)",
     false,
     "test.wgsl:9:9 error: 'workgroupBarrier' must only be called from uniform control flow\n"
     "test.wgsl:11:7 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:11:11 note: reading from read_write storage buffer 'sb' may result in a non-uniform value\n"},
    ReproducerCase{
     "PointerParameterReadInAForConditionAndANestedLoop",
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<workgroup> wg : i32;
fn readp(p : ptr<function, i32>) -> i32 { return *p; }
fn h0(q1 : ptr<function, i32>) {
  for (var it2 = 0; it2 < (readp(q1) & ub.z); it2++) {
        it2 += (sb[15] | ub.z);
      loop {
        if (sb[3] <= readp(q1)) { break; }
        for (var it5 = ub.z; it5 < it2; it5 += 1) {
          if (sb[4] > it2) {
            it5 = workgroupUniformLoad(&wg);
          }
            it2 += it5;
        }
      }
  }
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
}
)",
     false,
     "test.wgsl:12:19 error: 'workgroupUniformLoad' must only be called from uniform control flow\n"
     "test.wgsl:9:9 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:9:13 note: reading from read_write storage buffer 'sb' may result in a non-uniform value\n"},
    ReproducerCase{
     "CaseLeftAfterALoopInAnEarlierCase",
     R"(@group(0) @binding(0) var<storage, read_write> sb : array<i32, 16>;
@group(0) @binding(1) var<uniform> ub : vec4<i32>;
var<private> pv : i32;
var<workgroup> wg : i32;
fn readp(p : ptr<function, i32>) -> i32 { return *p; }
fn keep(p : ptr<function, i32>) -> i32 { return 0; }
fn incp(q : ptr<function, i32>) { (*q)++; }
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  for (var it16 = 0; ; it16 += 1) {
    loop {
      if (pv != it16) { break; }
      if ((keep(&it16) + sb[11]) > (workgroupUniformLoad(&wg) | ub.w)) { continue; }
        incp(&it16);
        switch pv {
          case -2: {
            for (var it18 = pv; it18 < sb[3]; it18 += 1) {
            }
          }
          case -1: {
            if (-2 <= it16) { break; }
              it16 += it16;
          }
          case 0, default: {
          }
        }
    }
    if ((it16 >= it16) && (it16 != readp(&it16))) { break; }
  }
}
)",
     false,
     "test.wgsl:13:37 error: 'workgroupUniformLoad' must only be called from uniform control flow\n"
     "test.wgsl:15:9 note: control flow depends on possibly non-uniform value\n"
     "test.wgsl:15:16 note: reading from module-scope private variable 'pv' may result in a non-uniform value\n"}),
  [](const testing::TestParamInfo<ReproducerCase>& info) { return std::string(info.param.name); });
// clang-format on

/// Programs in which reads find the values of variables at the starts, exits and joins of the
/// constructs that do not change them, which only the graph that carries everything has nodes
/// for: read before and after other loops, after branches with loops in them, inside nested
/// loops, after switches and continues.
class UniformityEventsTest : public testing::TestWithParam<const char*> {
  protected:
    /// The case's body in a compute entry point, beside a uniform and a store through a pointer.
    static std::string Wgsl() {
        return Compute(GetParam(),
                       "@group(0) @binding(0) var<uniform> u : i32;\n"
                       "fn put(p : ptr<function, i32>, v : i32) { *p = v; }\n");
    }
};

// No expected text is written down for these bodies: the graph that carries everything serves as
// the reference, and the linear graph has to give the same verdict and the same notes.
TEST_P(UniformityEventsTest, LinearGraphGivesTheFullGraphsDiagnostics) {
    const std::string wgsl = Wgsl();
    const UniformityRunForTesting linear =
        AnalyzeUniformityForTesting(wgsl, UniformityGraphForTesting::kLinear);
    const UniformityRunForTesting everything =
        AnalyzeUniformityForTesting(wgsl, UniformityGraphForTesting::kCarryEverything);
    ASSERT_TRUE(everything.resolved) << everything.diagnostics;
    // Each body has to contain a violation. Without this line a body that reports nothing would
    // pass the comparisons below by comparing two empty texts.
    EXPECT_FALSE(everything.valid);
    EXPECT_EQ(linear.valid, everything.valid);
    EXPECT_EQ(linear.diagnostics, everything.diagnostics);
}

// Checks what is left when the larger report graph cannot be built: the choice of notes may
// differ, but whether the program is accepted, and which call is blamed, may not.
TEST_P(UniformityEventsTest, PastTheReportBudgetTheVerdictAndTheErrorStay) {
    // With room for one node in the graphs made for reports, the report is made from the default
    // graphs: the notes may name other points, the verdict and the error may not move.
    const std::string wgsl = Wgsl();
    // Taken without a limit of the test's own, as the source of the verdict and of the error line
    // to compare with.
    const UniformityRunForTesting everything =
        AnalyzeUniformityForTesting(wgsl, UniformityGraphForTesting::kCarryEverything);
    UniformityGraphOptions options;
    // One node is too few for the graph of any of these reports, so each body is certain to take
    // the fallback.
    options.report_budget = 1;
    const UniformityRunForTesting short_of_room =
        AnalyzeUniformityWithOptionsForTesting(wgsl, options);
    EXPECT_TRUE(short_of_room.report_cost.fell_back);
    // Spending stops at the budget: the attempt is given up when the next node would pass it, and
    // the count stays at 1.
    EXPECT_EQ(short_of_room.report_cost.spent, 1u);
    EXPECT_EQ(short_of_room.valid, everything.valid);
    // Cuts at the first newline, which leaves the error with its position and drops the notes.
    // Without a newline `find` gives npos and the whole text is kept.
    const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    EXPECT_EQ(first_line(short_of_room.diagnostics), first_line(everything.diagnostics));
    // The fallback must still find a source that it can name. A value node without syntax would
    // show up here as an internal error inside an otherwise plausible report.
    EXPECT_EQ(short_of_room.diagnostics.find("internal compiler error"), std::string::npos);
}

// No name function is given, so gtest numbers the bodies from 0 in the order below; a new body is
// best added at the end if the numbers of the others are to stay.
INSTANTIATE_TEST_SUITE_P(
    Events,
    UniformityEventsTest,
    testing::Values(
        // Read after one loop, then after three more.
        "  var a = i32(lid);\n  var b = 0;\n  loop { if u == 0 { break; } }\n"
        "  if a == 0 { b = 1; }\n  loop { break; }\n  loop { break; }\n"
        "  while u == 1 { if b == 2 { break; } }\n"
        "  if a + b == 0 { workgroupBarrier(); }",
        // Branches with loops in them, then the reads.
        "  var a = i32(lid);\n  var b = 0;\n"
        "  if u == 0 { loop { if u == 1 { break; } } }\n"
        "  if u == 2 { for (;;) { break; } } else { while u == 3 {} }\n"
        "  if u == 4 { loop { break; } }\n"
        "  if b == 0 { if a == 0 { workgroupBarrier(); } }",
        // Nested loops, read at each depth.
        "  var a = i32(lid);\n  var b = 0;\n  loop {\n    if a == b { break; }\n"
        "    loop {\n      if b == 1 { break; }\n      loop {\n"
        "        if a == 0 { workgroupBarrier(); }\n        break;\n      }\n"
        "      continuing { break if u == 0; }\n    }\n  }",
        // A switch whose cases hold loops, a continue after an inner loop, a pointer passed on.
        "  var a = i32(lid);\n  var b = 0;\n  for (var i = 0; i < u; i++) {\n"
        "    switch u {\n      case 0: { loop { break; } }\n"
        "      case 1: { if u == 2 { break; } put(&b, a); }\n      default: {}\n    }\n"
        "    loop { if u == 5 { break; } }\n    if u == 6 { continue; }\n"
        "    if b == 0 { workgroupBarrier(); }\n  }"));

// --- The budget of the reports' graphs -----------------------------------------------------------

/// A helper with `variables` variables read inside `depth` nested loops, which then calls a
/// barrier where its pointer parameter's contents decide, called with a non-uniform value: a
/// report whose graph, carrying every variable through every loop, has variables × depth nodes.
std::string ManyVariablesInNestedLoops(size_t variables, size_t depth) {
    // For two variables and depth 2 the helper declares a0, a1 and s, opens two loops, adds a0 and
    // a1 to s in the inner one, leaves by `if s == 0 { break; }` or by the plain `break`, and then
    // tests `*p` once both loops are closed. `depth` has to be at least 1, since the conditional
    // `break` needs a loop around it.
    std::string wgsl = "fn f(p : ptr<function, i32>) {\n";
    for (size_t i = 0; i < variables; i++) {
        // No initialiser is needed, as WGSL sets such a variable to zero. Each one is declared
        // outside the loops, so a graph that carries everything has a node for it in every loop.
        wgsl += "var a" + std::to_string(i) + " : i32;\n";
    }
    wgsl += "var s : i32;\n";
    for (size_t i = 0; i < depth; i++) {
        wgsl += "loop {\n";
    }
    for (size_t i = 0; i < variables; i++) {
        // Reading every variable at the innermost level forces each lookup to go out through all
        // `depth` loops to the declaration.
        wgsl += "s += a" + std::to_string(i) + ";\n";
    }
    // Gives the innermost loop a second exit, so its values after the loop come from more than one
    // `break`.
    wgsl += "if s == 0 { break; }\n";
    for (size_t i = 0; i < depth; i++) {
        // Every loop ends in a plain `break`, so each one has an exit and is left in its first
        // pass.
        wgsl += "break;\n}\n";
    }
    // Placed after the loops and dependent on the pointer alone, so the variables add to the size
    // of the graph but not to the report.
    wgsl += "if *p == 0 { workgroupBarrier(); }\n}\n";
    // `x` is non-uniform and is passed by pointer, which makes the report cross a call: from the
    // barrier to the contents of `p` and on to `lid` in main.
    return Compute("  var x = i32(lid);\n  f(&x);", wgsl);
}

// A large but ordinary amount of work that has to stay inside the default budget: 3000 variables
// through 61 loops give more than 183000 nodes, and the report still has to equal the one from the
// graph that carries everything.
TEST(UniformityReportBudgetTest, ThousandsOfVariablesInSixtyLoopsGetTheFullReport) {
    const std::string wgsl = ManyVariablesInNestedLoops(3000, 61);
    // Run with the default options, so it is the default budget that is measured here. Lowering
    // that below what this program spends makes the test fail.
    const UniformityRunForTesting run = AnalyzeUniformityForTesting(wgsl);
    const UniformityRunForTesting oracle =
        AnalyzeUniformityForTesting(wgsl, UniformityGraphForTesting::kCarryEverything);
    ASSERT_TRUE(run.resolved) << run.diagnostics;
    EXPECT_FALSE(run.valid);
    // The report's graph carried every variable through every loop, within the budget.
    EXPECT_FALSE(run.report_cost.fell_back);
    // A lower bound that shows the full graph was really built: one node for each variable in each
    // loop is 3000 * 61 = 183000. Should the count fall below it, the program no longer exercises
    // the budget. The size_t keeps the product and the comparison unsigned.
    EXPECT_GT(run.report_cost.spent, size_t{3000} * 61);
    EXPECT_LT(run.report_cost.spent, run.report_cost.budget);
    // Not falling back is not enough by itself; the notes have to be the reference's as well.
    EXPECT_EQ(run.diagnostics, oracle.diagnostics);
    EXPECT_THAT(
        run.diagnostics,
        testing::HasSubstr(":1:6 note: reading from 'p' may result in a non-uniform value"));
}

// Guards against an order taken from node addresses, for example from sorting or hashing pointers.
// Such an order can hold for many runs and then change with an unrelated allocation, so the test
// moves the heap between two runs of the same input.
TEST(UniformityReportBudgetTest, PastTheBudgetTheReportIsTheSameOnEveryHeapLayout) {
    // Past the budget the report comes from the default graphs, whose nodes lie wherever the heap
    // puts them: nothing of where may show in what is reported.
    const std::string wgsl = ManyVariablesInNestedLoops(40, 8);
    UniformityGraphOptions options;
    // 40 variables in 8 loops need at least 320 nodes, so 100 is passed for certain and the report
    // comes from the default graphs.
    options.report_budget = 100;
    // Blocks of many sizes, held through the first run and freed before the second, put the two
    // runs' allocations in different places.
    std::vector<std::unique_ptr<char[]>> ballast;
    for (size_t i = 0; i < 2048; i++) {
        // The sizes run from 16 bytes up to 8207: i = 0 gives 16, i = 1 gives 113, i = 100 gives
        // 16 + 9700 % 8192 = 1524. As 97 and 8192 have no common factor, the 2048 sizes are all
        // different, and so they fall into many of the heap's size classes.
        ballast.push_back(std::make_unique<char[]>(16 + (i * 97) % 8192));
    }
    const UniformityRunForTesting first = AnalyzeUniformityWithOptionsForTesting(wgsl, options);
    // Has to come between the two runs: it opens gaps of many sizes that the second run can use
    // and that the first did not have.
    ballast.clear();
    const UniformityRunForTesting second = AnalyzeUniformityWithOptionsForTesting(wgsl, options);
    ASSERT_TRUE(first.resolved) << first.diagnostics;
    EXPECT_TRUE(first.report_cost.fell_back);
    EXPECT_TRUE(second.report_cost.fell_back);
    // Equal to the budget and not above it, so a report that fell back has not gone on building
    // past the limit.
    EXPECT_EQ(first.report_cost.spent, options.report_budget);
    // A zero would mean that no node was recorded, and the next comparison would then say nothing.
    ASSERT_NE(first.report_cost.first_report_node, 0u);
    // Proves that the experiment took place: the two runs' nodes lay in different places. If this
    // fails, the ballast no longer moves the allocations, and the equal results below prove
    // nothing about layout.
    EXPECT_NE(first.report_cost.first_report_node, second.report_cost.first_report_node);
    EXPECT_FALSE(first.valid);
    EXPECT_EQ(second.valid, first.valid);
    // The text covers the order of the notes and the points they name, which is where a dependence
    // on addresses would show first.
    EXPECT_EQ(second.diagnostics, first.diagnostics);
    // The tags are compared too, since they are a part of the result that the text may not show.
    EXPECT_EQ(second.tags, first.tags);
    // Equality alone would also hold for two empty results, so the expected error is looked for in
    // one of them.
    EXPECT_THAT(first.diagnostics, testing::HasSubstr(kBarrierMessage));
    EXPECT_EQ(first.diagnostics.find("internal compiler error"), std::string::npos);
}

// The budget is shared by the reports of a run: once one of them has passed it, later ones do not
// start a larger graph of their own. Warnings are used because a function with an error would end
// the reporting before the second helper.
TEST(UniformityReportBudgetTest, ReportsAfterTheOneThatPassedItUseTheDefaultGraphs) {
    // Two warnings, each from a helper of its own: the first report passes the budget, the second
    // is made from the default graph without trying. Both are given, and the program is valid.
    const std::string wgsl =
        "diagnostic(warning, derivative_uniformity);\n"
        "var<private> pv : f32;\n"
        "fn g() { if pv > 0.0 { _ = dpdx(1.0); } }\n"
        "fn h() { if pv > 1.0 { _ = dpdy(1.0); } }\n"
        "@fragment fn main() { g(); h(); }\n";
    UniformityGraphOptions options;
    // Too small for the first helper's graph, so the fallback happens at the first report and the
    // second finds nothing left to spend.
    options.report_budget = 4;
    const UniformityRunForTesting run = AnalyzeUniformityWithOptionsForTesting(wgsl, options);
    ASSERT_TRUE(run.resolved) << run.diagnostics;
    // Falling back must not turn a warning into an error or lose the severity on the way.
    EXPECT_TRUE(run.valid);
    EXPECT_TRUE(run.report_cost.fell_back);
    // Still 4 after two reports, which shows that the second one added nothing to the count.
    EXPECT_EQ(run.report_cost.spent, options.report_budget);
    // Column 28 is the call: "fn g() { " takes 9 characters, "if pv > 0.0 { " another 14 and "_ =
    // " 4 more, which makes 27 before `dpdx`. The helper `h` has the same shape one line further
    // down.
    EXPECT_THAT(run.diagnostics,
                testing::HasSubstr("3:28 warning: 'dpdx' must only be called from uniform control "
                                   "flow"));
    EXPECT_THAT(run.diagnostics,
                testing::HasSubstr("4:28 warning: 'dpdy' must only be called from uniform control "
                                   "flow"));
    // With room for both, the two reports are the oracle's.
    const UniformityRunForTesting within = AnalyzeUniformityForTesting(wgsl);
    // Separates the effect of the budget from that of the program: with the default budget the
    // same text does not fall back.
    EXPECT_FALSE(within.report_cost.fell_back);
    EXPECT_EQ(
        within.diagnostics,
        AnalyzeUniformityForTesting(wgsl, UniformityGraphForTesting::kCarryEverything).diagnostics);
}

// --- Deep and long inputs ------------------------------------------------------------------------

/// A program resolved without the analysis, and the graph of its declarations.
struct Resolved {
    // Kept together with the graph because that is computed from this program's syntax tree;
    // callers read both in one analysis.
    Program program;
    // Left empty when the program did not resolve, so callers look at IsValid() before they use
    // it.
    DependencyGraph graph;
};

/// Parses and resolves `wgsl` with the analysis switched off by its enable directive, so that
/// the analysis can then be run on its own.
std::unique_ptr<Resolved> ResolveWithoutAnalysis(const std::string& wgsl) {
    // Returned by pointer so that the program stays at one address after the graph has been
    // computed from its tree.
    auto resolved = std::make_unique<Resolved>();
    // The directive goes in front of the text because `enable` has to come before all
    // declarations. It also moves every position down one line, so tests that use this helper
    // compare messages and not positions. It only affects the analysis as run by the resolver:
    // AnalyzeUniformity called directly still reports violations.
    resolved->program = ResolveWgsl("enable brisalin_disable_uniformity_analysis;\n" + wgsl);
    // The depth search passes programs that are nested too deeply and do not resolve; for those no
    // graph is attempted.
    if (resolved->program.IsValid()) {
        // The resolver has already accepted the program, so whatever this second computation might
        // report is of no interest here.
        diag::List ignored;
        DependencyGraph::Compute(*resolved->program.AST(), ignored, resolved->graph);
    }
    return resolved;
}

// What is copied out of the small stack: the verdict, the printed diagnostics and the number of
// internal errors, none of which refers to anything that lives only during the run.
struct AnalysisOutcome {
    // Starts as false; the deep tests also look at the diagnostics, so a run that never set the
    // fields would not pass for a reported violation.
    bool result = false;
    std::vector<std::string> diagnostics;
    size_t ices = 0;
};

/// Runs the analysis over an already resolved program on a 1 MiB stack.
AnalysisOutcome AnalyzeOnSmallStack(const Resolved& resolved) {
    // Declared outside the closure and captured by reference, because the results have to survive
    // the end of the small stack's run.
    AnalysisOutcome outcome;
    // Parsing and resolving happen before this, on the normal stack. Only the analysis runs on the
    // small one, so an overflow here is due to recursion in the analysis and not in the parser.
    RunOnSmallStack([&] {
        // Created inside the closure and before the call, so it surrounds just the analysis, and
        // read before the closure ends.
        ICECaptureForTesting ice;
        diag::List diagnostics;
        // Works on the const semantic table and writes to a list of its own, so the same resolved
        // program can be analysed again without leftovers from an earlier run.
        outcome.result = AnalyzeUniformity(resolved.program.Sem(), diagnostics, resolved.graph);
        outcome.diagnostics = DiagnosticLines(diagnostics);
        outcome.ices = ice.Reports().size();
    });
    return outcome;
}

// Each DeepCase is a name and a function that makes a program of nesting `n`; the test chooses `n`
// itself.
class UniformityDeepTest : public testing::TestWithParam<DeepCase> {};

// The limit of the parser and resolver is looked up and not written down, so the test follows when
// that limit changes and still tries the deepest program that can reach the analysis.
TEST_P(UniformityDeepTest, DeepestResolvedNestingOnASmallStack) {
    // The deepest nesting that resolves without error.
    const size_t depth = DeepestAccepted(
        [&](size_t n) { return ResolveWithoutAnalysis(GetParam().make(n))->program.IsValid(); });
    // Catches a generator that produces text which never resolves, or a limit that has dropped so
    // far that the depth would test nothing.
    ASSERT_GE(depth, 32u);
    // Made again because the search keeps only the number. The check that follows confirms that
    // this depth does resolve before the analysis is blamed for anything.
    auto resolved = ResolveWithoutAnalysis(GetParam().make(depth));
    ASSERT_TRUE(resolved->program.IsValid());
    AnalysisOutcome outcome = AnalyzeOnSmallStack(*resolved);
    // Every input puts a barrier under control flow that depends on `lid` at the innermost
    // level, so the error and its notes must come out.
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.ices, 0u);
    // Exactly the error, the control-flow note and the source note, however deep the nesting is.
    // Asserted before the three elements are read by index.
    ASSERT_EQ(outcome.diagnostics.size(), 3u);
    EXPECT_THAT(outcome.diagnostics[0], testing::EndsWith(kBarrierMessage));
    EXPECT_THAT(outcome.diagnostics[1], testing::EndsWith(kControlFlowNote));
    EXPECT_THAT(outcome.diagnostics[2], testing::EndsWith(kLidNote));
}

// Each generator nests one construct, so a recursion left in the handling of one of them shows
// under that construct's name. All of them end with a barrier that runs depending on `lid`.
INSTANTIATE_TEST_SUITE_P(
    All,
    UniformityDeepTest,
    testing::Values(
        DeepCase{"Ifs",
                 [](size_t n) {
                     // For n = 2: "if lid > 0u {if lid > 0u {workgroupBarrier();}}". Every level
                     // depends on `lid`, while the report still has a single control-flow note.
                     return Compute(Repeat("if lid > 0u {", n) + "workgroupBarrier();" +
                                    Repeat("}", n));
                 }},
        DeepCase{"ElseIfChain",
                 [](size_t n) {
                     // For n = 2 the first `if` is followed by two `else if` branches and a final
                     // `else` with the barrier. In the syntax tree each `else if` is nested in the
                     // one before it, so a chain that looks flat in the text is deep for the
                     // analysis.
                     return Compute("if lid == 0u {}" + Repeat(" else if lid == 1u {}", n) +
                                    " else { workgroupBarrier(); }");
                 }},
        DeepCase{"Loops",
                 [](size_t n) {
                     // The barrier follows a conditional `break` at every level, so whether it
                     // runs depends on which invocations have left. The loops themselves are the
                     // nesting here; the `if` blocks are closed on the spot.
                     return Compute(Repeat("loop { if lid > 0u { break; }", n) +
                                    "workgroupBarrier();" + Repeat("}", n));
                 }},
        DeepCase{"ForsAndWhiles",
                 [](size_t n) {
                     // One repetition opens two loops, therefore n / 2 of them: n = 6 gives three
                     // `for` and three `while`, nested in turn. An odd n gives one level fewer
                     // than asked, as 7 / 2 is also 3.
                     return Compute(
                         Repeat("for (var i = 0u; i < lid; i++) { while lid > 1u {", n / 2) +
                         "workgroupBarrier();" + Repeat("} }", n / 2));
                 }},
        DeepCase{"Switches",
                 [](size_t n) {
                     // The barrier is in the first case of the innermost switch; the closing part
                     // adds the `default` that WGSL requires of each switch.
                     return Compute(Repeat("switch lid { case 0u {", n) + "workgroupBarrier();" +
                                    Repeat("} default {} }", n));
                 }},
        DeepCase{"Blocks",
                 [](size_t n) {
                     // Only the outer `if` splits control flow. The n plain blocks inside add
                     // depth in the syntax tree without adding any control dependence.
                     return Compute("if lid > 0u {" + Repeat("{", n) + "workgroupBarrier();" +
                                    Repeat("}", n) + "}");
                 }},
        DeepCase{"BinaryChain",
                 [](size_t n) {
                     // For n = 2: "if lid + lid + lid > 0u". The operator groups to the left, so
                     // the tree grows down its left side by one node for each repetition.
                     return Compute("if lid" + Repeat(" + lid", n) +
                                    " > 0u { workgroupBarrier(); }");
                 }},
        DeepCase{"ShortCircuitChain",
                 [](size_t n) {
                     // Like the chain above, but each `&&` is a branch of its own: its right side
                     // is evaluated depending on the left one, so control flow nests along with
                     // the expression.
                     return Compute("if lid > 0u" + Repeat(" && lid > 1u", n) +
                                    " { workgroupBarrier(); }");
                 }},
        DeepCase{"Parentheses",
                 [](size_t n) {
                     // For n = 2: "if ((lid > 0u)) { ... }". The parentheses add nothing to the
                     // value, and the report has to be the same as without them.
                     return Compute("if " + Repeat("(", n) + "lid > 0u" + Repeat(")", n) +
                                    " { workgroupBarrier(); }");
                 }},
        DeepCase{"NestedCallArguments",
                 [](size_t n) {
                     // For n = 2: "max(max(lid, 1u), 1u)". The non-uniform value sits in the
                     // innermost call's first argument and has to be followed out through every
                     // call.
                     return Compute("if " + Repeat("max(", n) + "lid" + Repeat(", 1u)", n) +
                                    " > 0u { workgroupBarrier(); }");
                 }}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

// Call chains are as long as the module has functions, far beyond any stack.
constexpr size_t kChainLength = 5000;

// The need for uniform control flow passes from callee to caller 4999 times before main. The test
// is that this works on a small stack and that the report names the two ends of the chain and not
// each link.
TEST(UniformityDeepTest, LongChainOfCallSiteRequirements) {
    // f0 calls the barrier; each f(i) calls f(i - 1); main calls the last under `lid`.
    std::string wgsl = "fn f0() { workgroupBarrier(); }\n";
    for (size_t i = 1; i < kChainLength; i++) {
        // Callees are declared before their callers, starting with f0, so f1 calls f0 and f4999
        // calls f4998.
        wgsl += "fn f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); }\n";
    }
    // "f4999", the one function that main calls, and therefore the name that the note has to give.
    const std::string last = "f" + std::to_string(kChainLength - 1);
    wgsl += Compute("  if lid > 0u { " + last + "(); }");
    auto resolved = ResolveWithoutAnalysis(wgsl);
    ASSERT_TRUE(resolved->program.IsValid()) << resolved->program.Diagnostics().Str();
    AnalysisOutcome outcome = AnalyzeOnSmallStack(*resolved);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.ices, 0u);
    // The error, one note for the whole chain of calls, the control-flow note and the source note.
    // The number does not grow with the length of the chain.
    ASSERT_EQ(outcome.diagnostics.size(), 4u);
    EXPECT_THAT(outcome.diagnostics[0], testing::EndsWith(kBarrierMessage));
    // "indirectly", because the barrier is not in f4999 itself but in f0 far below it.
    EXPECT_THAT(outcome.diagnostics[1],
                testing::EndsWith("called indirectly by '" + last + "' from 'main'"));
}

// Here the requirement sits on a parameter, and the report does explain each call. The result is a
// very long list of notes that has to be produced without recursion on the small stack.
TEST(UniformityDeepTest, LongChainOfParameterRequirements) {
    // f0 puts its parameter around the barrier; each f(i) passes its own on to f(i - 1).
    std::string wgsl = "fn f0(p : u32) { if p > 0u { workgroupBarrier(); } }\n";
    for (size_t i = 1; i < kChainLength; i++) {
        // Gives "fn f1(p : u32) { f0(p); }" and so on, each function passing on its own parameter
        // unchanged, so `p` of every function has to be uniform.
        wgsl += "fn f" + std::to_string(i) + "(p : u32) { f" + std::to_string(i - 1) + "(p); }\n";
    }
    // main passes `lid` to f4999, which is where the chain of notes ends.
    wgsl += Compute("  f" + std::to_string(kChainLength - 1) + "(lid);");
    auto resolved = ResolveWithoutAnalysis(wgsl);
    ASSERT_TRUE(resolved->program.IsValid()) << resolved->program.Diagnostics().Str();
    AnalysisOutcome outcome = AnalyzeOnSmallStack(*resolved);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.ices, 0u);
    // f0's report (3), then two notes for each caller down the chain (f1 ... main).
    ASSERT_EQ(outcome.diagnostics.size(), 3 + 2 * kChainLength);
    // The first three lines belong to f0 alone: the error, its `if`, and `p` of 'f0' as the value
    // behind the condition. From index 3 on there are pairs, the argument passed and the parameter
    // it comes from, beginning with f1.
    EXPECT_THAT(outcome.diagnostics[0], testing::EndsWith(kBarrierMessage));
    EXPECT_THAT(outcome.diagnostics[2],
                testing::EndsWith("parameter 'p' of 'f0' may be non-uniform"));
    EXPECT_THAT(outcome.diagnostics[3],
                testing::EndsWith("possibly non-uniform value passed here"));
    EXPECT_THAT(outcome.diagnostics[4],
                testing::EndsWith("parameter 'p' of 'f1' may be non-uniform"));
    // The last of the 10003 lines is the second note of main's pair, which names `lid` in place of
    // a parameter.
    EXPECT_THAT(outcome.diagnostics.back(), testing::EndsWith(kLidNote));
}

// --- The functions that get a graph --------------------------------------------------------------

struct ScopeCase {
    // Used for the gtest name by ScopeCaseName.
    const char* name;
    // Has to be uniform as a whole: the test also runs the analysis on it and expects no
    // diagnostics.
    std::string wgsl;
    /// The functions that need a graph, in declaration order.
    std::vector<std::string> analysed;
};

// Prints the name in place of the program and its list of functions.
void PrintTo(const ScopeCase& c, std::ostream* os) {
    *os << c.name;
}

// Looks at UniformityScope directly, since leaving out a function that needs no graph is not
// visible in the diagnostics.
class UniformityScopeTest : public testing::TestWithParam<ScopeCase> {};

// A function belongs to the scope if it can reach a builtin with a uniformity requirement, or if
// it is called, directly or through others, by one that can.
TEST_P(UniformityScopeTest, FunctionsThatReachARequirementAndTheirCallees) {
    const ScopeCase& c = GetParam();
    auto resolved = ResolveWithoutAnalysis(c.wgsl);
    ASSERT_TRUE(resolved->program.IsValid()) << resolved->program.Diagnostics().Str();
    // Computed from the semantic information and the globals sorted by dependency, before any
    // graph is built.
    const UniformityScope scope =
        UniformityScope::Of(resolved->program.Sem(), resolved->graph.sorted_globals);
    std::vector<std::string> analysed;
    // Goes through the functions as declared in the source and not in the sorted order, which is
    // what lets the cases list their names in reading order.
    for (const ast::Function* function : resolved->program.AST()->functions) {
        if (scope.Contains(function)) {
            analysed.push_back(function->name->symbol.Name());
        }
    }
    EXPECT_THAT(analysed, ElementsAreArray(c.analysed));
    // IsEmpty() has to agree with Contains() for every case, and so is true only for the program
    // without a requiring builtin.
    EXPECT_EQ(scope.IsEmpty(), c.analysed.empty());
    // What the scope leaves out changes nothing: the program is uniform.
    EXPECT_THAT(AnalyzeOnSmallStack(*resolved).diagnostics, IsEmpty());
}

// Same purpose as CaseName, for the other parameter type.
std::string ScopeCaseName(const testing::TestParamInfo<ScopeCase>& info) {
    return info.param.name;
}

// In the second case `sync` holds the barrier, and `helper` and `main` reach it. `leaf`, `value`,
// `lonely` and `other` are in because main calls them and needs to know whether their results are
// uniform. `unrelated` and `second` touch neither side. In the third-last style of case, `plain`
// stays out since its only caller reaches no requirement, and a rule switched off does not take
// `slope` out.
INSTANTIATE_TEST_SUITE_P(
    Uniformity,
    UniformityScopeTest,
    testing::Values(
        ScopeCase{"NothingWithoutARequiringBuiltin",
                  "@group(0) @binding(0) var<storage, read_write> buf : array<atomic<u32>, 4>;\n"
                  "fn f(p : ptr<function, u32>, v : u32) -> u32 {\n"
                  "  if v > 0u { *p = atomicAdd(&buf[v % 4u], 1u); }\n"
                  "  return *p;\n"
                  "}\n"
                  "@compute @workgroup_size(64)\n"
                  "fn main(@builtin(local_invocation_index) lid : u32) {\n"
                  "  var x = lid;\n"
                  "  for (var i = 0u; i < lid; i++) { x = f(&x, i); }\n"
                  "}\n",
                  {}},
        ScopeCase{"CallersOfABarrierAndAllTheyCall",
                  "fn leaf() -> u32 { return 1u; }\n"
                  "fn value() -> u32 { return leaf(); }\n"
                  "fn sync() { workgroupBarrier(); }\n"
                  "fn helper(v : u32) { if v > 0u { sync(); } }\n"
                  "fn lonely() -> u32 { return 2u; }\n"
                  "fn other() -> u32 { return lonely(); }\n"
                  "fn unrelated() -> u32 { return 3u; }\n"
                  "@compute @workgroup_size(1) fn main() { helper(value()); _ = other(); }\n"
                  "@compute @workgroup_size(1) fn second() { _ = unrelated(); }\n",
                  {"leaf", "value", "sync", "helper", "lonely", "other", "main"}},
        ScopeCase{"EveryFunctionReachesABarrier",
                  "fn sync() { storageBarrier(); }\n"
                  "fn helper() { sync(); }\n"
                  "@compute @workgroup_size(1) fn main() { helper(); workgroupBarrier(); }\n",
                  {"sync", "helper", "main"}},
        ScopeCase{"WorkgroupUniformLoad",
                  "var<workgroup> w : u32;\n"
                  "fn load() -> u32 { return workgroupUniformLoad(&w); }\n"
                  "fn plain() -> u32 { return 1u; }\n"
                  "@compute @workgroup_size(1) fn main() { _ = plain(); }\n"
                  "@compute @workgroup_size(1) fn loads() { _ = load(); }\n",
                  {"load", "loads"}},
        ScopeCase{"DerivativesAlsoWhereTheirRuleIsOff",
                  "@diagnostic(off, derivative_uniformity)\n"
                  "fn slope(x : f32) -> f32 { return dpdx(x); }\n"
                  "fn plain(x : f32) -> f32 { return x; }\n"
                  "@fragment fn main(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
                  "  return vec4<f32>(plain(x));\n"
                  "}\n"
                  "@fragment fn other(@location(0) x : f32) -> @location(0) vec4<f32> {\n"
                  "  return vec4<f32>(slope(x));\n"
                  "}\n",
                  {"slope", "other"}}),
    ScopeCaseName);

// Covers the choice made when the scope cannot tell what a function calls: it holds all functions,
// although neither of these contains anything that needs uniformity.
TEST(UniformityScopeTest, EveryFunctionWhenOneHasNoSemanticInformation) {
    // Declared before the parser, which keeps a pointer to it, so that it is destroyed after the
    // parser.
    Source::File file("test.wgsl", "fn f() {}\nfn g() {}\n");
    reader::Parser parser(&file);
    // Parsing alone gives the syntax tree; the resolver never runs, so the semantic table has no
    // entry for `f` or `g`.
    ASSERT_TRUE(parser.Parse());
    DependencyGraph graph;
    // The dependency graph needs just the syntax tree, so it can be computed here and supplies the
    // sorted globals that the scope asks for.
    ASSERT_TRUE(
        DependencyGraph::Compute(*parser.builder().AST(), parser.builder().Diagnostics(), graph));
    const UniformityScope scope = UniformityScope::Of(parser.builder().Sem(), graph.sorted_globals);
    // Leaving the functions out would let an analysis pass without looking at them, while
    // including them leads it to the missing information, which it reports.
    EXPECT_FALSE(scope.IsEmpty());
    for (const ast::Function* function : parser.builder().AST()->functions) {
        EXPECT_TRUE(scope.Contains(function)) << function->name->symbol.Name();
    }
}

// --- Programs that were never resolved -----------------------------------------------------------

TEST(UniformityRobustnessTest, UnresolvedProgramIsAnInternalErrorNotACrash) {
    // Without semantic information every lookup fails: the analysis reports the first failure
    // and stops.
    Source::File file("test.wgsl",
                      "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : "
                      "u32) {\n  if i > 0 { workgroupBarrier(); }\n}\n");
    // Stops after parsing, which gives a tree that is complete and valid in syntax but has no
    // semantic information at all.
    reader::Parser parser(&file);
    ASSERT_TRUE(parser.Parse());
    // A reference into the parser, so the builder lives just as long as that does.
    ProgramBuilder& builder = parser.builder();
    DependencyGraph graph;
    ASSERT_TRUE(DependencyGraph::Compute(*builder.AST(), builder.Diagnostics(), graph));

    ICECaptureForTesting ice;
    // This overload takes the builder, reads its semantic table and adds to its diagnostics, which
    // is why the result is looked for there below.
    EXPECT_FALSE(AnalyzeUniformity(builder, graph));
    // Exactly one message, although many more lookups would fail in this program: the analysis
    // stops at the first. The capture also keeps the raise from ending the test.
    EXPECT_THAT(ice.Messages(), ElementsAre("AST node 'kest::ast::Function' had no semantic info"));
    // The position is that of the function: "@compute " and "@workgroup_size(1) " take 28
    // characters, so `fn` is at column 29. The internal error is thus reported at a place in the
    // source and not only raised.
    EXPECT_THAT(DiagnosticLines(builder.Diagnostics()),
                ElementsAre("ice 1:29 AST node 'kest::ast::Function' had no semantic info"));
}

/// A uniform module with every kind of statement, expression and call that the analysis models.
constexpr const char* kEveryConstruct = R"(
struct In {
  @builtin(workgroup_id) wid : vec3<u32>,
  @builtin(num_workgroups) count : vec3<u32>,
}
@group(0) @binding(0) var<uniform> u : vec4<u32>;
@group(0) @binding(1) var<storage, read_write> buf : array<u32>;
var<workgroup> w : u32;
var<private> q : u32;
const c = 3u;

fn store(p : ptr<function, u32>, v : u32) { *p = v; }
fn barrier_if(v : u32) -> u32 {
  if v > 0u { workgroupBarrier(); }
  return v + 1u;
}

@compute @workgroup_size(64)
fn main(input : In, @builtin(local_invocation_index) lid : u32) {
  var x = u.x;
  var a = array<u32, 4>();
  let p = &a[1];
  *p = 2u;
  a[0] = c;
  x += input.wid.x;
  x++;
  store(&x, input.count.y);
  for (var i = 0u; i < x; i++) {
    if i == 2u { continue; }
    if x > 9u && u.y > 1u { break; }
    workgroupBarrier();
  }
  var j = 0u;
  while j < u.z { j = j + 1u; }
  loop {
    _ = barrier_if(j);
    continuing { break if j > c; }
  }
  switch x {
    case 0u, 1u { workgroupBarrier(); }
    default { q = lid; buf[lid] = w; }
  }
  let r = workgroupUniformLoad(&w);
  x = bitcast<u32>(i32(r)) + vec2<u32>(a[0], u32(-1i > 0i)).x;
  const_assert c > 1u;
  if x > 0u {
    return;
  }
  workgroupBarrier();
}
)";

// Removes one semantic entry at a time and runs the whole analysis each time. A lookup that uses
// its result without a check would follow a null pointer in one of these runs.
TEST(UniformityRobustnessTest, EveryMissingSemanticNodeIsReportedAndNeverFollowed) {
    Program program = ResolveWgsl(kEveryConstruct);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // The module has to be free of warnings and notes as well, so that whatever shows up below is
    // due to the missing entry.
    EXPECT_EQ(program.Diagnostics().Count(), 0u);
    diag::List ignored;
    DependencyGraph graph;
    // Computed once and used for every run, as it depends on the syntax tree, which does not
    // change.
    ASSERT_TRUE(DependencyGraph::Compute(*program.AST(), ignored, graph));

    size_t dropped_count = 0;
    size_t failed_count = 0;
    for (const ast::Node* dropped : program.ASTNodes().Objects()) {
        // Without an entry there is nothing to remove, and the run would only repeat the unchanged
        // analysis.
        if (program.Sem().Get(dropped) == nullptr) {
            continue;
        }
        dropped_count++;
        // The program's semantic table without the entry of `dropped`.
        sem::Info info(program.ID());
        // The table is filled anew for each dropped node, which makes the work grow with the
        // square of the number of nodes; kEveryConstruct is kept small enough for that.
        for (const ast::Node* node : program.ASTNodes().Objects()) {
            if (node != dropped) {
                if (const CastableBase* sem_node = program.Sem().Get(node)) {
                    // Enters the semantic objects that the program already owns, so the new table
                    // holds pointers into `program` and must not outlive it.
                    info.Add(node, sem_node);
                }
            }
        }
        // The module's record is set separately from the entries per node, so it is carried over
        // by itself. Apart from the dropped entry, the table then equals the original.
        info.SetModule(program.Sem().Module());

        // With hundreds of runs in a single test, a failure is of use only with the class and
        // position of the node that was left out.
        SCOPED_TRACE(std::string("without the semantic node of ") + dropped->ClassRecord().name +
                     " at " + Position(dropped->source));
        // One capture for each run, so that its count starts at zero and can be compared with the
        // diagnostics of the same run.
        ICECaptureForTesting ice;
        diag::List diagnostics;
        const bool result = AnalyzeUniformity(info, diagnostics, graph);
        size_t internal_errors = 0;
        for (const diag::Diagnostic& d : diagnostics) {
            // The complete program is uniform, so an ordinary violation here would mean that the
            // analysis filled the gap with a guess and blamed the user's program.
            EXPECT_EQ(d.severity, diag::Severity::InternalCompilerError) << d.message;
            internal_errors++;
        }
        // A missing node fails the analysis with one internal error, raised and reported; one
        // that the analysis does not need changes nothing.
        EXPECT_EQ(result, internal_errors == 0);
        // Every internal error in the list has to have been raised too, and the other way round.
        EXPECT_EQ(ice.Reports().size(), internal_errors);
        // More than one would show that the analysis went on after the first failed lookup.
        EXPECT_LE(internal_errors, 1u);
        failed_count += result ? 0 : 1;
    }
    // Most nodes matter to the analysis.
    EXPECT_GT(dropped_count, 200u);
    // Keeps the test from passing without testing much. If the analysis ignored most of the
    // missing entries, nearly every run would succeed; with 201 entries dropped, for example, at
    // least 68 runs have to fail.
    EXPECT_GT(failed_count, dropped_count / 3);
}

// Nodes come from three places in a fixed order: room lent by the first arena, room lent by the
// second, and runs that the graph allocates for itself. The cases move the borders between these,
// and the checks after construction do not depend on where a node lies until the last one, which
// computes the borders again.
TEST(FunctionUniformityTest, NodesFillTheLentRoomsThenRunsOfTheGraphsOwn) {
    // Graphs whose estimate is met, missed and passed, with room lent by either arena, by both or
    // by none, or too little for a run: every node made is visited once in creation order, keeps
    // its fields and edges, loses its marks on ResetReached, and the rooms lent go back when the
    // graph is released.
    struct Case {
        const char* name;
        // The graph is told this number in advance and may turn out to need more or fewer.
        // Borrowed room is limited by it: a lender with space for 32 nodes gives 10 if the
        // estimate is 10.
        size_t expected_nodes;
        /// The room left in each lender's block; none without that lender.
        std::optional<size_t> room;
        // Same meaning as `room`, for the second arena. It is drawn on only for the part of the
        // estimate that the first arena could not take.
        std::optional<size_t> types_room;
        // The total to be made, including the five or six that the constructor makes, so the loop
        // below adds the difference.
        size_t nodes;
        // Decides whether the function has a return type, and with it whether the graph starts
        // with a sixth node, `return_value`.
        bool returns;
    };
    // Rooms are in bytes, with 24 for the start of a run and 24 for each node: 24 + 20 * 24 = 504
    // holds exactly the 20 nodes estimated, 48 holds one, and 16 none. 30 + 16 + 1 nodes go past
    // the estimate by a run of 16 and one more node, which needs a further run.
    const Case cases[] = {
        {"no lender, no estimate", 0, std::nullopt, std::nullopt, 40, false},
        {"no lender, the estimate met", 50, std::nullopt, std::nullopt, 44, true},
        {"no lender, the estimate missed by a run and one", 30, std::nullopt, std::nullopt,
         30 + 16 + 1, false},
        {"lent room for part of the estimate", 60, 400, std::nullopt, 100, true},
        {"lent room for all of the estimate", 20, 1000, std::nullopt, 15, false},
        {"lent room filled exactly", 20, 24 + 20 * 24, std::nullopt, 15, false},
        {"lent room too small for a run", 10, 16, std::nullopt, 30, true},
        {"lent room of one node, then the estimate", 40, 48, std::nullopt, 41, false},
        {"both arenas lend part of the estimate", 60, 200, 312, 90, true},
        {"the first arena lends all of the estimate", 10, 800, 800, 20, false},
        {"only the second arena lends", 30, std::nullopt, 600, 35, true},
        {"the first arena too small, the second lends", 30, 16, 240, 31, false},
        {"a large graph", 150, 512, 512, 700, true},
    };
    ProgramBuilder builder;
    // A single syntax node shared by all cases. The graph just stores the pointer, so any node of
    // the builder will do.
    const ast::Node* syntax = builder.Expr(builder.Ident(Source{}, "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new function for each case, with an empty body: the graph takes from it whether there
        // is a return value, and all further nodes are made by the test.
        const ast::Function* function = builder.Func(
            Source{}, c.name, {},
            c.returns ? ast::Type{builder.Expr(builder.Ident(Source{}, "f32"))} : ast::Type{},
            Vector<const ast::Statement*, 1>{});
        BlockAllocator<sem::Node> lender;
        BlockAllocator<CastableBase> types_lender;
        // Fixes the size of the block that the next lines fill, since the amount left over is
        // computed from these 1024 bytes.
        lender.SetFirstBlockSize(1024);
        types_lender.SetFirstBlockSize(1024);
        std::byte* used = nullptr;
        std::byte* types_used = nullptr;
        if (c.room) {
            // Uses up the block except for the room wanted: for 400 the first 624 bytes are taken.
            // As it is the first allocation, the pointer is also the start of the block, which
            // `in_block` relies on.
            used = lender.AllocateArray<std::byte>(1024 - *c.room);
        }
        if (c.types_room) {
            types_used = types_lender.AllocateArray<std::byte>(1024 - *c.types_room);
        }
        // Tells which lender a node came from by its address. The start itself is excluded, since
        // those bytes were taken by the test; a null block, for a lender that is not used, holds
        // no node.
        const auto in_block = [](const UniformityNode* node, const std::byte* block) {
            const auto* at = reinterpret_cast<const std::byte*>(node);
            return block != nullptr && at > block && at < block + 1024;
        };
        std::vector<UniformityNode*> made;
        {
            // The inner scope ends before the lenders are examined, so by then the graph is gone
            // and not merely released.
            FunctionUniformity graph(
                function, c.expected_nodes,
                UniformityRoom{c.room ? &lender : nullptr, c.types_room ? &types_lender : nullptr});
            // The constructor's nodes in the order it makes them. The later comparison with
            // ForEachNode depends on this order, so a new special node has to be added here at its
            // place.
            for (UniformityNode* special :
                 {graph.must_be_uniform_error, graph.must_be_uniform_warning,
                  graph.must_be_uniform_info, graph.maybe_non_uniform, graph.entry_flow}) {
                made.push_back(special);
            }
            if (c.returns) {
                made.push_back(graph.return_value);
            }
            EXPECT_EQ(graph.return_value != nullptr, c.returns);
            while (made.size() < c.nodes) {
                // The index of the node about to be made. Kind, syntax node and number of edges
                // are all derived from it, so the check further down can compute the expected
                // values again.
                const size_t i = made.size();
                UniformityNode* node = graph.NewNode(i % 2 == 0 ? syntax : nullptr,
                                                     static_cast<UniformityNodeKind>(i % 5));
                // Every seventh node spills its edges to the heap.
                const size_t edges = std::min<size_t>(i % 7 == 0 ? 10u : i % 3, i);
                for (size_t edge = 0; edge < edges; edge++) {
                    node->DependOn(made[i - 1 - edge]);
                }
                // Both marks are set on every node made here, to give ResetReached something to
                // clear in each part of the storage.
                node->MarkReached();
                node->MarkVisited();
                made.push_back(node);
            }
            std::vector<UniformityNode*> visited;
            graph.ForEachNode([&](UniformityNode* node) { visited.push_back(node); });
            // An assertion, because the loops below pair the nodes by index. It also shows that
            // the walk crosses from one storage area to the next without skipping or repeating a
            // node.
            ASSERT_EQ(visited, made);
            for (size_t i = 0; i < made.size(); i++) {
                // The nodes lie apart.
                for (size_t j = 0; j < i; j++) {
                    // Unsigned subtraction wraps, so one value serves both directions: nodes 24
                    // bytes apart give 24 or 2^64 - 24 on a 64-bit platform. For a node size of 24
                    // both pass the check, while a distance of 8, or of 8 the other way round,
                    // fails it because the nodes would overlap.
                    const auto distance =
                        reinterpret_cast<uintptr_t>(made[i]) - reinterpret_cast<uintptr_t>(made[j]);
                    ASSERT_TRUE(distance >= sizeof(UniformityNode) &&
                                distance <= -uintptr_t{sizeof(UniformityNode)});
                }
                // The constructor's five or six nodes are skipped, as the test did not choose
                // their kind, syntax node or edges.
                if (i >= 5u + (c.returns ? 1u : 0u)) {
                    EXPECT_EQ(made[i]->AstNode(), i % 2 == 0 ? syntax : nullptr);
                    EXPECT_EQ(made[i]->Kind(), static_cast<UniformityNodeKind>(i % 5));
                    // The same expression as at creation. A wrong count for every seventh node
                    // would point to the edges that were moved to the heap.
                    EXPECT_EQ(made[i]->EdgeCount(), std::min<size_t>(i % 7 == 0 ? 10u : i % 3, i));
                    EXPECT_TRUE(made[i]->Reached());
                }
            }
            // Has to reach the nodes in lent room as well as those in the graph's own runs; one
            // left marked would be taken as already seen by the next traversal.
            graph.ResetReached();
            for (UniformityNode* node : made) {
                EXPECT_FALSE(node->Reached());
                EXPECT_FALSE(node->Visited());
            }
            // The rooms lent come first, the semantic arena's before the other's, each filled
            // before the next run opens.
            const size_t semantic_nodes =
                c.room && *c.room >= 48 ? std::min((*c.room - 24) / 24, c.expected_nodes) : 0;
            // The second arena gets what is left of the estimate. With an estimate of 60 and rooms
            // of 200 and 312, the first lends (200 - 24) / 24 = 7 nodes and the second (312 - 24)
            // / 24 = 12; nodes 19 to 89 then lie in the graph's own runs. Less than 48 bytes is
            // not used, as it cannot hold a run's start and one node.
            const size_t types_nodes =
                c.types_room && *c.types_room >= 48 && c.expected_nodes > semantic_nodes
                    ? std::min((*c.types_room - 24) / 24, c.expected_nodes - semantic_nodes)
                    : 0;
            for (size_t i = 0; i < made.size(); i++) {
                // Compared in both directions: nodes before the border have to be in the block and
                // all later ones must not be.
                EXPECT_EQ(in_block(made[i], used), i < semantic_nodes) << i;
                EXPECT_EQ(in_block(made[i], types_used),
                          i >= semantic_nodes && i < semantic_nodes + types_nodes)
                    << i;
            }
            // Gives back the lent room while the lenders are still alive. The graph must not be
            // used for nodes after this, and its pointers to the special nodes are cleared, as the
            // next lines check.
            graph.ReleaseGraph();
            EXPECT_EQ(graph.must_be_uniform_error, nullptr);
            EXPECT_EQ(graph.return_value, nullptr);
        }
        // The rooms lent are back: each lender's next bytes follow what it had used.
        if (c.room) {
            // With a room of 400 the test had taken 624 bytes, so the next 8 have to start at
            // offset 624, where the graph's first run was. If the graph had kept its room, they
            // would come later or from another block. The rounding to 8 follows the allocator's
            // alignment.
            EXPECT_EQ(lender.AllocateArray<std::byte>(8), used + (1024 - *c.room + 7) / 8 * 8);
        }
        if (c.types_room) {
            // The second lender is checked even in cases where it was not asked for any room, so
            // an allocation that was made and not returned would be noticed there too.
            EXPECT_EQ(types_lender.AllocateArray<std::byte>(8),
                      types_used + (1024 - *c.types_room + 7) / 8 * 8);
        }
    }
}

// A repeated edge has to be ignored no matter how membership is tested, and the order of first
// insertion has to remain, since the notes of a report depend on the order in which edges are
// followed.
TEST(UniformityNodeTest, EdgesKeepInsertionOrderOnceEachAtEveryCount) {
    // Counts around the two edges a node keeps itself and around the switch from scanning the
    // edges to a set. Every edge is added twice, the repeats interleaved, and some to the node
    // itself.
    for (size_t count : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u, 40u}) {
        // Names the count in a failure, which tells at once whether it lies near the two edges
        // kept in the node or near the change to a set.
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<UniformityNode>> targets;
        for (size_t i = 0; i < count; i++) {
            targets.push_back(std::make_unique<UniformityNode>(nullptr));
        }
        // Lives on the stack and is destroyed before the targets it points to, as those are
        // declared first.
        UniformityNode node(nullptr);
        std::vector<UniformityNode*> expected;
        for (size_t i = 0; i < count; i++) {
            node.DependOn(targets[i].get());
            expected.push_back(targets[i].get());
            // Repeats an edge that is already present: i / 2 is never above i, and target i was
            // added just before. For i = 2 it is target 1.
            node.DependOn(targets[i / 2].get());
            if (i == 1) {
                // An edge to the node itself counts like any other. It is added once, after the
                // second target, so from two targets on the total is `count` + 1: three targets
                // give t0, t1, the node, t2.
                node.DependOn(&node);
                expected.push_back(&node);
            }
        }
        // Adds all edges once more in reverse order, after every move of the storage has happened.
        // Neither the count nor the order may react.
        for (size_t i = 0; i < count; i++) {
            node.DependOn(targets[count - 1 - i].get());
        }
        std::vector<UniformityNode*> edges;
        for (UniformityNode* edge : node.Edges()) {
            edges.push_back(edge);
        }
        EXPECT_EQ(edges, expected);
        EXPECT_EQ(node.EdgeCount(), expected.size());
    }
}

// DependOnEach adds many edges in one call by index into an array. The test makes sure that edges
// added one at a time, before and after, behave as though all had been added singly.
TEST(UniformityNodeTest, PickedEdgesFollowTheFirstAndLaterEdgesFollowThem) {
    // A node that picks its edges from an array, in an order of its own, around the counts where
    // the edges move and where a set tests membership; then the picked edges again, which it has,
    // and new ones, which it adds after them.
    for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 40u}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<UniformityNode>> targets;
        std::vector<UniformityNode*> array;
        // Three targets more than are picked, kept for the edges that are added after the call.
        for (uint32_t i = 0; i < count + 3; i++) {
            targets.push_back(std::make_unique<UniformityNode>(nullptr));
            array.push_back(targets.back().get());
        }
        UniformityNode first(nullptr);
        std::vector<uint32_t> picks;
        for (uint32_t i = 0; i < count; i++) {
            // Reversed on purpose: for 3 the picks are 2, 1, 0. Edges taken in the order of the
            // array and not of the picks would be noticed.
            picks.push_back(count - 1 - i);
        }
        UniformityNode node(nullptr);
        // Set before any edge is added, so that a bulk move of the edges which overwrote the mark
        // would show at the end.
        node.MarkVisited();
        node.DependOn(&first);
        // With a count of 0 this has to leave the node as it was, with the one edge to `first`.
        node.DependOnEach(array.data(), picks.data(), count);
        std::vector<UniformityNode*> expected{&first};
        for (uint32_t pick : picks) {
            expected.push_back(array[pick]);
        }
        for (uint32_t pick : picks) {
            // The picked edges have to be known to the membership test as well, whether that scans
            // them or uses a set; otherwise they would be added a second time here.
            node.DependOn(array[pick]);
        }
        node.DependOn(&first);
        // New edges go behind the picked ones, each added twice and kept once. For a count of 3
        // the full order is first, t2, t1, t0, t3, t4, t5.
        for (uint32_t i = count; i < count + 3; i++) {
            node.DependOn(array[i]);
            node.DependOn(array[i]);
            expected.push_back(array[i]);
        }
        std::vector<UniformityNode*> edges;
        for (UniformityNode* edge : node.Edges()) {
            edges.push_back(edge);
        }
        std::vector<UniformityNode*> visited;
        // ForEachEdge and Edges() are two ways to read the same list and have to agree in order
        // and length.
        node.ForEachEdge([&](UniformityNode* edge) { visited.push_back(edge); });
        EXPECT_EQ(edges, expected);
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(node.EdgeCount(), expected.size());
        EXPECT_TRUE(node.Visited());
    }
}

// Tries every combination: 5 kinds, with and without a syntax node, 5 edge counts and 8 sets of
// marks, 400 nodes in all. A field that overwrites a bit of another then fails in at least one of
// them, and the trace names which.
TEST(UniformityNodeTest, KindMarksAndEdgesKeepEachOtherWhateverIsSet) {
    // The small fields share words with the pointers: every kind, with and without a syntax
    // node, control point and traversal marks, around edge counts where the edges move.
    ProgramBuilder builder;
    // A real node, because the pointer shares its word with small fields and has to come back
    // unchanged, as does a null pointer.
    const ast::Node* syntax = builder.Expr(builder.Ident(Source{}, "x"));
    const UniformityNodeKind kinds[] = {
        UniformityNodeKind::kPlain,       UniformityNodeKind::kArgValue,
        UniformityNodeKind::kArgContents, UniformityNodeKind::kPtrArgResult,
        UniformityNodeKind::kCallResult,
    };
    for (UniformityNodeKind kind : kinds) {
        // The cast gives both elements the same type; a bare nullptr beside `syntax` would leave
        // the list's type undeducible.
        for (const ast::Node* ast_node : {static_cast<const ast::Node*>(nullptr), syntax}) {
            for (size_t count : {0u, 1u, 2u, 3u, 9u}) {
                // Three bits: 1 for control point, 2 for reached, 4 for visited. A value of 5, for
                // example, makes a visited control point that is not reached.
                for (int marks = 0; marks < 8; marks++) {
                    SCOPED_TRACE(testing::Message() << int(kind) << " " << (ast_node != nullptr)
                                                    << " " << count << " " << marks);
                    std::vector<std::unique_ptr<UniformityNode>> targets;
                    UniformityNode node(ast_node, kind);
                    const bool control_point = (marks & 1) != 0;
                    const bool reached = (marks & 2) != 0;
                    const bool visited = (marks & 4) != 0;
                    // Marks set before the edges are added must stay through their moves too.
                    const bool early = count % 2 == 1;
                    // Odd edge counts set the marks before the edges and even ones after them. So
                    // 3 and 9 take marks through a move of the edges, and 2 sets them next to
                    // edges that the node still keeps itself.
                    if (visited && early) {
                        node.MarkVisited();
                    }
                    if (reached && early) {
                        node.MarkReached();
                    }
                    // Set before the edges in every combination, since it describes the node and
                    // is not part of a traversal.
                    if (control_point) {
                        node.MarkControlPoint();
                    }
                    for (size_t i = 0; i < count; i++) {
                        targets.push_back(std::make_unique<UniformityNode>(nullptr));
                        node.DependOn(targets.back().get());
                    }
                    if (reached && !early) {
                        node.MarkReached();
                    }
                    if (visited && !early) {
                        node.MarkVisited();
                    }
                    EXPECT_EQ(node.Kind(), kind);
                    EXPECT_EQ(node.AstNode(), ast_node);
                    EXPECT_EQ(node.IsControlPoint(), control_point);
                    EXPECT_EQ(node.Reached(), reached);
                    EXPECT_EQ(node.Visited(), visited);
                    // Asserted so that the walk below, which counts `i` up with each edge, cannot
                    // read past the end of `targets`.
                    ASSERT_EQ(node.EdgeCount(), count);
                    size_t i = 0;
                    for (UniformityNode* edge : node.Edges()) {
                        EXPECT_EQ(edge, targets[i++].get());
                    }
                    // Clears the two traversal marks and nothing else. The checks after it repeat
                    // the kind, the syntax node, the control point and the edge count, since these
                    // have to survive from one traversal of the graph to the next.
                    node.ResetMarks();
                    EXPECT_FALSE(node.Reached());
                    EXPECT_FALSE(node.Visited());
                    EXPECT_EQ(node.IsControlPoint(), control_point);
                    EXPECT_EQ(node.Kind(), kind);
                    EXPECT_EQ(node.AstNode(), ast_node);
                    EXPECT_EQ(node.EdgeCount(), count);
                }
            }
        }
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
