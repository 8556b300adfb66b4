// Tests of the validator's checks of what the entry points reach, with their call-chain notes.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// Drives one parameterized test over pairs of small WGSL programs that differ in what an entry
// point can reach. A case holds a name, a program that breaks a stage rule, the Error and Note
// entries expected for it, and a second program that keeps the rule with as little changed as
// possible. The list of cases lives in the instantiation, and the test body hands the current one
// to CheckCase, so cases share no state and need no order. New coverage means a new list entry,
// not a new test body.
class ValidatorPipelineStageCase : public testing::TestWithParam<InvalidCase> {};
// The body runs once per value in the instantiation below, and gtest reports those runs as
// separate tests, so a failure in one case doesn't hide the outcome of the others. Keep the body
// free of logic for a particular case; a difference between cases belongs in the InvalidCase data.
TEST_P(ValidatorPipelineStageCase, Check) {
    // GetParam returns the InvalidCase of the current run and is valid here because the fixture
    // derives from TestWithParam. The programs, the expected messages and their places travel
    // together in that object, so nothing has to be set up first.
    CheckCase(GetParam());
}

// Snippets such as "w; }" or "fn g" occur once in their failing program; keep them unique, or the
// place they stand for becomes ambiguous. Call notes run from the function holding the use out to
// the entry point: in WorkgroupThroughACallChain they name g, then h, then fs. A use directly in
// the entry point, as in WorkgroupInVertex, has no call note. "First" and "second" don't follow
// declaration order: TwoPushConstants expects b first, though a is declared above it. The limit is
// per entry point, so its valid program lets main use a and other use b.
INSTANTIATE_TEST_SUITE_P(
    Stages,
    ValidatorPipelineStageCase,
    testing::Values(
        InvalidCase{
            "WorkgroupThroughACallChain",
            "var<workgroup> w : i32;\n"
            "fn g() -> i32 { return w; }\n"
            "fn h() -> i32 { return g(); }\n"
            "@compute @workgroup_size(1) fn cs() { _ = g(); }\n"
            "@fragment fn fs() -> @location(0) i32 { return h(); }",
            {Error("w; }",
                   "var with 'workgroup' address space cannot be used by fragment "
                   "pipeline stage"),
             Note("w :", "variable is declared here"), Note("fn g", "called by function 'g'"),
             Note("fn h", "called by function 'h'"), Note("fn fs", "called by entry point 'fs'")},
            "var<workgroup> w : i32;\n"
            "fn g() -> i32 { return w; }\n"
            "fn h() -> i32 { return g(); }\n"
            "@compute @workgroup_size(1) fn cs() { _ = h(); }\n"
            "@fragment fn fs() -> @location(0) i32 { return 0; }",
        },
        InvalidCase{
            "WorkgroupInVertex",
            "var<workgroup> w : vec4<f32>;\n"
            "@vertex fn vs() -> @builtin(position) vec4<f32> { return w; }",
            {Error("w; }",
                   "var with 'workgroup' address space cannot be used by vertex pipeline "
                   "stage"),
             Note("w :", "variable is declared here")},
            "var<private> w : vec4<f32>;\n"
            "@vertex fn vs() -> @builtin(position) vec4<f32> { return w; }",
        },
        InvalidCase{
            "PixelLocalInCompute",
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32 }\nvar<pixel_local> p : P;\n"
            "@compute @workgroup_size(1) fn main() { p.a = 1u; }",
            {Error("p.a",
                   "var with 'pixel_local' address space cannot be used by compute "
                   "pipeline stage"),
             Note("p :", "variable is declared here")},
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32 }\nvar<pixel_local> p : P;\n"
            "@fragment fn main() { p.a = 1u; }",
        },
        InvalidCase{
            "PixelLocalInVertex",
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : f32 }\nvar<pixel_local> p : P;\n"
            "@vertex fn main() -> @builtin(position) vec4<f32> { return vec4(p.a); }",
            {Error("p.a)",
                   "var with 'pixel_local' address space cannot be used by vertex "
                   "pipeline stage"),
             Note("p :", "variable is declared here")},
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : f32 }\nvar<pixel_local> p : P;\n"
            "@fragment fn main() -> @location(0) vec4<f32> { return vec4(p.a); }",
        },
        InvalidCase{
            "FragmentBuiltinInVertex",
            "@vertex fn vs() -> @builtin(position) vec4<f32> {\n"
            "  let x = dpdx(1.0);\n  return vec4<f32>(x);\n}",
            {Error("dpdx", "built-in cannot be used by vertex pipeline stage")},
            "@fragment fn fs() -> @location(0) vec4<f32> {\n"
            "  let x = dpdx(1.0);\n  return vec4<f32>(x);\n}",
        },
        InvalidCase{
            "ComputeBuiltinInFragmentThroughACall",
            "fn g() { workgroupBarrier(); }\n@fragment fn fs() { g(); }",
            {Error("workgroupBarrier", "built-in cannot be used by fragment pipeline stage"),
             Note("fn g", "called by function 'g'"), Note("fn fs", "called by entry point 'fs'")},
            "fn g() { workgroupBarrier(); }\n@compute @workgroup_size(1) fn cs() { g(); }",
        },
        InvalidCase{
            "DiscardInVertex",
            "fn g() { discard; }\n"
            "@fragment fn fs() { g(); }\n"
            "@vertex fn vs() -> @builtin(position) vec4<f32> { g(); return vec4<f32>(); }",
            {Error("discard", "discard statement cannot be used in vertex pipeline stage"),
             Note("fn g", "called by function 'g'"), Note("fn vs", "called by entry point 'vs'")},
            "fn g() { discard; }\n"
            "@fragment fn fs() { g(); }\n"
            "@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }",
        },
        InvalidCase{
            "DiscardInCompute",
            "@compute @workgroup_size(1) fn cs() { discard; }",
            {Error("discard", "discard statement cannot be used in compute pipeline stage")},
            "@fragment fn fs() { discard; }",
        },
        InvalidCase{
            "TwoPushConstants",
            "enable brisalin_experimental_push_constant;\n"
            "var<push_constant> a : f32;\n"
            "var<push_constant> b : f32;\n"
            "fn g() -> f32 { return b; }\n"
            "@compute @workgroup_size(1) fn main() { let x = a + g(); }",
            {Error("fn main", "entry point 'main' uses two different 'push_constant' variables."),
             Note("b :", "first 'push_constant' variable declaration is here"),
             Note("fn g", "called by function 'g'"),
             Note("fn main", "called by entry point 'main'"),
             Note("a :", "second 'push_constant' variable declaration is here")},
            "enable brisalin_experimental_push_constant;\n"
            "var<push_constant> a : f32;\n"
            "var<push_constant> b : f32;\n"
            "fn g() -> f32 { return a; }\n"
            "@compute @workgroup_size(1) fn main() { let x = a + g(); }\n"
            "@compute @workgroup_size(1) fn other() { let x = b; }",
        },
        InvalidCase{
            "TwoPixelLocals",
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32 }\n"
            "var<pixel_local> p : P;\n"
            "var<pixel_local> q : P;\n"
            "@fragment fn main() { p.a = q.a; }",
            {Error("fn main", "entry point 'main' uses two different 'pixel_local' variables."),
             Note("q :", "first 'pixel_local' variable declaration is here"),
             Note("p :", "second 'pixel_local' variable declaration is here")},
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32 }\n"
            "var<pixel_local> p : P;\n"
            "var<pixel_local> q : P;\n"
            "@fragment fn main() { p.a = p.a + 1u; }",
        }),
    CaseName{});

}  // namespace
}  // namespace kest::wgsl::resolver
