// Tests of function resolution: workgroup sizes, interface attributes, return types, stage usage
// of structures, diagnostic controls, ancestor entry points and the function errors.
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

/// A compute entry point `main` with a workgroup size attribute, and the size it gets.
struct WorkgroupCase {
    const char* wgsl;
    // An empty optional is an expected result of its own: it stands for a dimension given by an
    // override-expression.
    std::optional<uint32_t> x, y, z;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its WGSL source and
// not raw bytes.
std::ostream& operator<<(std::ostream& out, const WorkgroupCase& c) {
    return out << c.wgsl;
}

class ResolverWorkgroupSizeTest : public testing::TestWithParam<WorkgroupCase> {};

// The assertions on validity and on `main` stop the test before a null pointer is read. The
// dimensions are compared as optionals, so an open dimension that came back as 1 would fail, as
// would the reverse.
TEST_P(ResolverWorkgroupSizeTest, Size) {
    const WorkgroupCase& c = GetParam();
    Program program = ResolveWgsl(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Function* main = FindFunction(program, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->WorkgroupSize()[0], c.x);
    EXPECT_EQ(main->WorkgroupSize()[1], c.y);
    EXPECT_EQ(main->WorkgroupSize()[2], c.z);
}

// The cases cover omitted dimensions, which become 1; literals mixed with u32 or i32 arguments;
// constant expressions, where 16 / 4 gives 4; and an override, which stays open. The last one sits
// exactly on the size limit, as 65535 * 65537 is 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Sizes,
    ResolverWorkgroupSizeTest,
    testing::Values(
        WorkgroupCase{"@compute @workgroup_size(4) fn main() {}", 4, 1, 1},
        WorkgroupCase{"@compute @workgroup_size(4, 2u) fn main() {}", 4, 2, 1},
        WorkgroupCase{"@compute @workgroup_size(8i, 4, 2i) fn main() {}", 8, 4, 2},
        WorkgroupCase{"const k = 16;\n@compute @workgroup_size(k, k / 4) fn main() {}", 16, 4, 1},
        WorkgroupCase{"override o : u32;\n@compute @workgroup_size(o, 2) fn main() {}",
                      std::nullopt, 2, 1},
        WorkgroupCase{"@compute @workgroup_size(65535, 65537) fn main() {}", 65535, 65537, 1}));

// `Out` is both the result of `vs` and the parameter of `fs`, so one structure has to collect two
// usages, while `In` is seen by the vertex stage alone.
TEST(ResolverFunctionTest, InterfaceAttributesAndStageUsage) {
    Program program = ResolveWgsl(R"(
struct In { @location(0) a : vec4<f32>, @builtin(vertex_index) i : u32 }
struct Out { @builtin(position) p : vec4<f32>, @location(1) @interpolate(flat) k : u32 }
@vertex fn vs(in : In) -> Out { return Out(in.a, in.i); }
@fragment fn fs(v : Out) -> @location(2) vec4<f32> { return v.p; }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    using Usage = core::type::PipelineStageUsage;
    const sem::Struct* in = FindStruct(program, "In");
    const sem::Struct* out = FindStruct(program, "Out");
    // The whole set is compared, so a usage too many fails just as a missing one does.
    EXPECT_TRUE(in->PipelineStageUses() == EnumSet<Usage>{Usage::kVertexInput});
    EXPECT_TRUE(out->PipelineStageUses() ==
                (EnumSet<Usage>{Usage::kVertexOutput, Usage::kFragmentInput}));
    EXPECT_EQ(out->Members()[1]->Attributes().location, std::optional<uint32_t>(1));
    ASSERT_TRUE(out->Members()[1]->Attributes().interpolation.has_value());
    EXPECT_EQ(out->Members()[1]->Attributes().interpolation->first, core::InterpolationType::kFlat);
    // The source writes `@interpolate(flat)` without a sampling, and it must stay undefined
    // instead of being filled with a default.
    EXPECT_EQ(out->Members()[1]->Attributes().interpolation->second,
              core::InterpolationSampling::kUndefined);
    EXPECT_EQ(out->Members()[0]->Attributes().builtin,
              std::optional<core::BuiltinValue>(core::BuiltinValue::kPosition));
    const sem::Function* fs = FindFunction(program, "fs");
    // The @location stands on the return type and not on a structure member, so its value is kept
    // on the function itself.
    EXPECT_EQ(fs->ReturnLocation(), std::optional<uint32_t>(2));
    EXPECT_EQ(fs->ReturnType()->FriendlyName(), "vec4<f32>");
    EXPECT_EQ(FindFunction(program, "vs")->Parameters().Length(), 1u);
}

// `g` is reached by `main` through `f` and by `other` directly, so it tells indirect callers from
// direct ones. `f` must not pick up `other`, which never calls it.
TEST(ResolverFunctionTest, AncestorEntryPoints) {
    Program program = ResolveWgsl(R"(
fn g() {}
fn f() { g(); }
@compute @workgroup_size(1) fn main() { f(); }
@compute @workgroup_size(1) fn other() { g(); }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Function* main = FindFunction(program, "main");
    const sem::Function* other = FindFunction(program, "other");
    const sem::Function* f = FindFunction(program, "f");
    const sem::Function* g = FindFunction(program, "g");
    // The range is copied into a std::vector so that length, order and content are compared in one
    // step.
    EXPECT_EQ(std::vector<const sem::Function*>(f->AncestorEntryPoints().begin(),
                                                f->AncestorEntryPoints().end()),
              std::vector<const sem::Function*>{main});
    EXPECT_EQ(std::vector<const sem::Function*>(g->AncestorEntryPoints().begin(),
                                                g->AncestorEntryPoints().end()),
              (std::vector<const sem::Function*>{main, other}));
    EXPECT_EQ(main->TransitivelyCalledFunctions().Length(), 2u);
    // An entry point is not counted among its own ancestors, although it lists the two functions
    // it reaches.
    EXPECT_TRUE(main->AncestorEntryPoints().IsEmpty());
    // Call sites are direct calls only: one in `f` and one in `other`. `main` reaches `g` too, but
    // adds none.
    ASSERT_EQ(g->CallSites().Length(), 2u);
}

// A chain of N functions under N entry points, half of them declared before the chain: each
// function of the chain has every entry point as an ancestor, in declaration order, and each
// entry point lists the whole chain.
TEST(ResolverFunctionTest, AChainUnderManyEntryPoints) {
    constexpr int kCount = 64;
    // Each entry point calls only the top of the chain, so entry_point(0) gives a function `e0`
    // whose body is `h63();`. The other 63 functions are reached through it.
    auto entry_point = [](int i) {
        return "@compute @workgroup_size(1) fn e" + std::to_string(i) + "() { h" +
               std::to_string(kCount - 1) + "(); }\n";
    };
    std::string text;
    // These 32 entry points call a function that is declared further down, while the 32 added
    // after the chain call one declared before them. Both directions must give the same result.
    for (int i = 0; i < kCount / 2; i++) {
        text += entry_point(i);
    }
    text += "fn h0() {}\n";
    // Each function calls the one before it, so a call to `h63` runs down to `h0`, which calls
    // nothing.
    for (int i = 1; i < kCount; i++) {
        text += "fn h" + std::to_string(i) + "() { h" + std::to_string(i - 1) + "(); }\n";
    }
    for (int i = kCount / 2; i < kCount; i++) {
        text += entry_point(i);
    }
    Program program = ResolveWgsl(text);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // Samples the bottom, the middle and the top of the chain. `h0` is the farthest from the entry
    // points and `h63` is called by them directly.
    for (int f : {0, kCount / 2, kCount - 1}) {
        SCOPED_TRACE(f);
        const sem::Function* function = FindFunction(program, "h" + std::to_string(f));
        VectorRef<const sem::Function*> ancestors = function->AncestorEntryPoints();
        ASSERT_EQ(ancestors.Length(), size_t{kCount});
        for (int i = 0; i < kCount; i++) {
            // Checks the order as well as the content: the ancestors run from `e0` to `e63`,
            // although half of them are declared on the other side of the chain.
            EXPECT_EQ(ancestors[i], FindFunction(program, "e" + std::to_string(i))) << i;
        }
        EXPECT_TRUE(function->HasAncestorEntryPoint(program.Symbols().Find("e7")));
        // `h0` is a function name but no entry point, so it is not found among the ancestors.
        EXPECT_FALSE(function->HasAncestorEntryPoint(program.Symbols().Find("h0")));
    }
    // Takes one entry point declared before the chain and one declared after it.
    for (int i : {0, kCount - 1}) {
        const auto& called =
            FindFunction(program, "e" + std::to_string(i))->TransitivelyCalledFunctions();
        ASSERT_EQ(called.Length(), uint64_t{kCount});
        for (int f = 0; f < kCount; f++) {
            // The direct callee comes first and each next entry is one step deeper: index 0 is
            // `h63`, index 63 is `h0`.
            EXPECT_EQ(called[f], FindFunction(program, "h" + std::to_string(kCount - 1 - f)));
        }
    }
}

// An entry point lists each function it reaches once, each callee followed by what it calls
// before the entry point's next call is taken, whatever order the functions are declared in.
TEST(ResolverFunctionTest, EntryPointListsCalledFunctionsDepthFirst) {
    // For `main`, `b` brings in `e` and `c`; the `e` called by `c` is already listed. Then `a`
    // adds itself and `d`, since its `c` is known, and the last two calls add nothing. That gives
    // b e c a d. For `other`, `d` comes first, then `c` followed by its callee `e`.
    Program program = ResolveWgsl(R"(
@compute @workgroup_size(1) fn main() { b(); a(); d(); b(); }
fn a() { c(); d(); }
fn b() { e(); c(); }
fn c() { e(); }
fn d() {}
fn e() {}
@compute @workgroup_size(1) fn other() { d(); c(); }
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // Writes a space after each name, the last one included, which is why the expected strings end
    // in a space.
    auto names = [&](const char* entry_point) {
        std::string text;
        for (const sem::Function* function :
             FindFunction(program, entry_point)->TransitivelyCalledFunctions()) {
            text += function->Declaration()->name->symbol.Name() + " ";
        }
        return text;
    };
    EXPECT_EQ(names("main"), "b e c a d ");
    EXPECT_EQ(names("other"), "d c e ");
    // A function that is no entry point answers the same way.
    EXPECT_EQ(FindFunction(program, "a")->TransitivelyCalledFunctions().Length(), 3u);
}

// The resolver works out each entry point's callees over its own compact call graph, without
// making the functions' lists; the ancestors it records, and the lists made later when asked,
// agree with each other whatever the shape of the graph.
TEST(ResolverFunctionTest, AncestorsAgreeWithTheEntryPointsLists) {
    // A whole call graph is checked as one line of text, so a mismatch shows all ancestors and
    // lists of the case together.
    struct Case {
        const char* name;
        const char* wgsl;
        /// Each function's ancestors, then each entry point's list, in declaration order.
        const char* expected;
    };
    // In the third case `other` reaches `x` only through `y`, whose first call is `z`, hence y z
    // x. `unused` calls `z` but no entry point reaches it, so it has no ancestors and does not
    // appear among those of `z`. In the diamond, the repeated calls to `b` and `d` must not repeat
    // a name.
    const Case cases[] = {
        {"a chain", R"(
fn c() {}
fn b() { c(); }
fn a() { b(); }
@compute @workgroup_size(1) fn main() { a(); }
)",
         "c: main | b: main | a: main | main: | main -> a b c"},
        {"a diamond reached twice", R"(
fn d() {}
fn b() { d(); d(); }
fn c() { d(); }
@compute @workgroup_size(1) fn main() { b(); c(); b(); }
@fragment fn frag() { c(); }
)",
         "d: main frag | b: main | c: main frag | main: | frag: | main -> b d c | frag -> c d"},
        {"callees declared after their callers", R"(
@compute @workgroup_size(1) fn main() { x(); y(); }
@compute @workgroup_size(1) fn other() { y(); }
fn x() { z(); }
fn y() { z(); x(); }
fn z() {}
fn unused() { z(); }
)",
         "main: | other: | x: main other | y: main other | z: main other | unused: | "
         "main -> x z y | other -> y z x"},
        {"an entry point that calls nothing", R"(
fn f() {}
@compute @workgroup_size(1) fn main() {}
)",
         "f: | main: | main ->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program = ResolveWgsl(c.wgsl);
        ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
        std::string text;
        auto name = [](const sem::Function* function) {
            return function->Declaration()->name->symbol.Name();
        };
        // Ancestors are written for every function, entry points too. A function without any
        // leaves only its name and a colon, as `main:` does.
        for (const ast::Function* function : program.AST()->functions) {
            text += function->name->symbol.Name() + ":";
            for (const sem::Function* ancestor :
                 program.Sem().Get(function)->AncestorEntryPoints()) {
                text += " " + name(ancestor);
            }
            text += " | ";
        }
        // A second pass puts the lists after all the ancestors. An entry point that calls nothing
        // still gets its part, written as `main ->` with no names behind it.
        for (const ast::Function* function : program.AST()->functions) {
            if (function->IsEntryPoint()) {
                text += function->name->symbol.Name() + " ->";
                for (const sem::Function* callee :
                     program.Sem().Get(function)->TransitivelyCalledFunctions()) {
                    text += " " + name(callee);
                }
                text += " | ";
            }
        }
        // Every part ends in a three-character separator, so the last one is cut off before
        // comparing. The text cannot be shorter than that, as each case declares at least one
        // function.
        EXPECT_EQ(text.substr(0, text.size() - 3), c.expected);
    }
}

// Two rules are set at two levels to show that neither leaks into the other: the function keeps
// only its own severity, and the inner block keeps only the one written on it.
TEST(ResolverFunctionTest, DiagnosticControlsSetSeverities) {
    // Created before the program is resolved, so that an internal error raised during resolution
    // is captured and fails the check at the end.
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(R"(
@diagnostic(off, derivative_uniformity)
fn f() {
  @diagnostic(warning, brisalin.unreachable_code) { }
}
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Function* f = FindFunction(program, "f");
    const wgsl::DiagnosticRule derivative{wgsl::CoreDiagnosticRule::kDerivativeUniformity};
    const wgsl::DiagnosticRule unreachable{wgsl::BrisalinDiagnosticRule::kUnreachableCode};
    EXPECT_EQ(f->DiagnosticSeverities().Get(derivative), wgsl::DiagnosticSeverity::kOff);
    EXPECT_FALSE(f->DiagnosticSeverities().Get(unreachable).has_value());
    // The nested block is the only statement of the body, so index 0 finds it.
    const auto* block = program.Sem().Get<sem::BlockStatement>(
        FindNamed<ast::Function>(program, "f")->body->statements[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->DiagnosticSeverities().Get(unreachable), wgsl::DiagnosticSeverity::kWarning);
    // A block records only what is written on it. The setting of the enclosing function is not
    // copied in, so a reader of the block's severities has to look outward for it.
    EXPECT_FALSE(block->DiagnosticSeverities().Get(derivative).has_value());
    EXPECT_TRUE(ice.Reports().empty());
}

// Three misspelled or foreign rules: an unknown core name, an unknown name in the 'brisalin'
// category and a name in another category. The first two warn, the third is ignored, and the
// program stays valid throughout.
TEST(ResolverFunctionTest, UnknownDiagnosticRulesOnlyWarn) {
    Program program = ResolveWgsl(
        "@diagnostic(off, derivative_uniformty) fn f() {}\n"
        "@diagnostic(warning, brisalin.foo) fn g() {}\n"
        "@diagnostic(warning, other.foo) fn h() {}\n");
    EXPECT_TRUE(program.IsValid());
    // The columns point at the rule name and not at the attribute. `derivative_uniformty` is close
    // enough to a known name to get a suggestion, while `foo` only gets the list of possible
    // values. The exact match also proves that `other.foo` on the third line says nothing.
    EXPECT_EQ(DiagnosticsOf(program),
              "1:18 warning: unrecognized diagnostic rule 'derivative_uniformty'\n"
              "Did you mean 'derivative_uniformity'?\n"
              "Possible values: 'derivative_uniformity'\n"
              "2:22 warning: unrecognized diagnostic rule 'brisalin.foo'\n"
              "Possible values: 'brisalin.unreachable_code'");
    // An unknown rule must set nothing at all, not even for the name it resembles.
    EXPECT_TRUE(FindFunction(program, "f")->DiagnosticSeverities().IsEmpty());
}

// Each case pairs a source with its full diagnostic text, and the column shows which node is
// blamed. Workgroup arguments of mixed types point at the attribute, in column 11, while a zero
// size points at the argument, in column 26. The two size overflows differ in the same way: 65536
// * 65536 already fails at the second argument, whereas 65536 * 65535 fits and the third argument,
// 2, is what breaks the limit. A source with two mistakes would not fit this table, as resolution
// of a function ends at its first error.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{
            "@compute @workgroup_size(4i, 2u) fn main() {}",
            "1:11 error: workgroup_size arguments must be of the same type, either i32 or u32"},
        ErrorCase{"@compute @workgroup_size(0) fn main() {}",
                  "1:26 error: workgroup_size argument must be at least 1"},
        ErrorCase{"@compute @workgroup_size(1.0) fn main() {}",
                  "1:26 error: workgroup_size argument must be a constant or override-expression "
                  "of type abstract-integer, i32 or u32"},
        ErrorCase{"@compute @workgroup_size(65536, 65536) fn main() {}",
                  "1:33 error: total workgroup grid size cannot exceed 0xffffffff"},
        ErrorCase{"@compute @workgroup_size(65536, 65535, 2) fn main() {}",
                  "1:40 error: total workgroup grid size cannot exceed 0xffffffff"},
        ErrorCase{"@fragment fn f(@location(-1) a : f32) {}",
                  "1:17 error: @location value must be non-negative"},
        ErrorCase{"@fragment fn f(@location(1.5) a : f32) {}",
                  "1:17 error: @location must be an i32 or u32 value"},
        ErrorCase{"override o : i32;\n@group(0) @binding(o) var<uniform> u : vec4<f32>;",
                  "2:20 error: @binding requires a const-expression, but expression is an "
                  "override-expression"},
        ErrorCase{"fn f() -> @location(0) f32 { return 1.0; }",
                  "1:12 error: @location is not valid for non-entry point function return types"},
        ErrorCase{"@fragment fn f() -> @binding(0) f32 { return 1.0; }",
                  "1:22 error: @binding is not valid for entry point return types"},
        ErrorCase{"@fragment fn f() -> @location(2) @index(2) vec4<f32> { return vec4(); }",
                  "1:35 error: @index value must be zero or one"},
        ErrorCase{"@id(1) fn f() {}", "1:2 error: @id is not valid for functions"},
        ErrorCase{"fn f(@builtin(frag_depth) d : f32) {}",
                  "1:7 error: @builtin is not valid for non-entry point function parameters"},
        ErrorCase{"@fragment fn f(@builtin(frag_dept) d : f32) {}",
                  "1:25 error: unresolved builtin value 'frag_dept'\n"
                  "1:25 note: Did you mean 'frag_depth'?\n"
                  "Possible values: 'frag_depth', 'front_facing', 'global_invocation_id', "
                  "'instance_index', 'local_invocation_id', 'local_invocation_index', "
                  "'num_workgroups', 'position', 'sample_index', 'sample_mask', "
                  "'subgroup_invocation_id', 'subgroup_size', 'vertex_index', 'workgroup_id'"},
        ErrorCase{"@fragment fn f(@location(0) @interpolate(flat, centr) a : u32) {}",
                  "1:48 error: unresolved interpolation sampling 'centr'\n"
                  "1:48 note: Did you mean 'center'?\n"
                  "Possible values: 'center', 'centroid', 'sample'"}));

}  // namespace
}  // namespace kest::wgsl::resolver
