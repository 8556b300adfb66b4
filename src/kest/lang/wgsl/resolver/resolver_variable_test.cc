// Tests of variable declarations, parameters and const assertions: types, stages, address spaces,
// access modes, bindings, override ids and the declaration errors.
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

// Short names that keep the stage column of the table below narrow.
constexpr auto kConst = core::EvaluationStage::kConstant;
constexpr auto kRuntime = core::EvaluationStage::kRuntime;
constexpr auto kOverride = core::EvaluationStage::kOverride;

// The type and stage columns follow the initializer, not the variable: `let x = 1` is listed as
// constant although a `let` itself is a runtime variable, and `var<private> x` shows vec2<f32>
// rather than a reference. The rows cover abstract values kept by `const`, default and declared
// materialization, loads from a `var`, and an override expression that has no value yet.
INSTANTIATE_TEST_SUITE_P(
    Declarations,
    ResolverValueTest,
    testing::Values(ValueCase{"const x = 1;", "abstract-int", kConst, "1"},
                    ValueCase{"const x : u32 = 1;", "u32", kConst, "1"},
                    ValueCase{"fn f() { let x = 1; }", "i32", kConst, "1"},
                    ValueCase{"fn f() { let x = 1.5; }", "f32", kConst, "1.5"},
                    ValueCase{"fn f() { let x : f32 = 1; }", "f32", kConst, "1"},
                    ValueCase{"fn f() { var x = 1; }", "i32", kConst, "1"},
                    ValueCase{"fn f(p : f32) { let x = p; }", "f32", kRuntime, "none"},
                    ValueCase{"fn f() { var v = 2u; let x = v; }", "u32", kRuntime, "none"},
                    ValueCase{"override x = 1;", "i32", kConst, "1"},
                    ValueCase{"override o : f32;\noverride x = o * 2;", "f32", kOverride, "none"},
                    ValueCase{"var<private> x = vec2(1.5, 2);", "vec2<f32>", kConst, "(1.5, 2)"}));

/// A module-scope or function-scope variable v declared in `wgsl`.
struct VarCase {
    const char* wgsl;
    // Friendly name of the variable's full type, so it includes the ref<...> with address space,
    // store type and access mode.
    const char* type;
    core::AddressSpace address_space;
    core::Access access;
};

// GoogleTest prints parameters with this operator, so a failing case shows its WGSL source.
std::ostream& operator<<(std::ostream& out, const VarCase& c) {
    return out << c.wgsl;
}

class ResolverVarTest : public testing::TestWithParam<VarCase> {};

// Checks the address space and access twice, through the type's name and through the variable's
// own accessors, because Var() passes them separately to the reference type and to the variable.
// The stage is expected to be runtime for each `var`, even with a constant initializer such as
// 1.0.
TEST_P(ResolverVarTest, AddressSpaceAndAccess) {
    const VarCase& c = GetParam();
    Program program = ResolveWgsl(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Variable* v = FindVariable(program, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Type()->FriendlyName(), c.type);
    EXPECT_EQ(v->AddressSpace(), c.address_space);
    EXPECT_EQ(v->Access(), c.access);
    EXPECT_EQ(v->Stage(), core::EvaluationStage::kRuntime);
}

using core::Access;
using core::AddressSpace;

// The rows pair defaults with written forms: handle inferred from texture and sampler types,
// storage with and without read_write, and function scope with the address space omitted and
// spelled out. Two rows leave out the store type, so 1.0 must give f32 and 1u must give u32.
INSTANTIATE_TEST_SUITE_P(
    Vars,
    ResolverVarTest,
    testing::Values(
        VarCase{"@group(0) @binding(0) var v : texture_2d<f32>;",
                "ref<handle, texture_2d<f32>, read>", AddressSpace::kHandle, Access::kRead},
        VarCase{"@group(0) @binding(0) var v : sampler;", "ref<handle, sampler, read>",
                AddressSpace::kHandle, Access::kRead},
        VarCase{"@group(0) @binding(0) var<storage> v : array<u32>;",
                "ref<storage, array<u32>, read>", AddressSpace::kStorage, Access::kRead},
        VarCase{"@group(0) @binding(0) var<storage, read_write> v : array<u32>;",
                "ref<storage, array<u32>, read_write>", AddressSpace::kStorage, Access::kReadWrite},
        VarCase{"@group(0) @binding(1) var<uniform> v : vec4<f32>;",
                "ref<uniform, vec4<f32>, read>", AddressSpace::kUniform, Access::kRead},
        VarCase{"var<workgroup> v : array<f32, 64>;", "ref<workgroup, array<f32, 64>, read_write>",
                AddressSpace::kWorkgroup, Access::kReadWrite},
        VarCase{"var<private> v = 1.0;", "ref<private, f32, read_write>", AddressSpace::kPrivate,
                Access::kReadWrite},
        VarCase{"fn f() { var v : i32; }", "ref<function, i32, read_write>",
                AddressSpace::kFunction, Access::kReadWrite},
        VarCase{"fn f() { var<function> v = 1u; }", "ref<function, u32, read_write>",
                AddressSpace::kFunction, Access::kReadWrite}));

TEST(ResolverVariableTest, BindingPointNeedsGroupAndBinding) {
    Program program = ResolveWgsl(
        "@group(1) @binding(2) var<uniform> both : vec4<f32>;\n"
        "@group(3) var<uniform> group_only : vec4<f32>;\n");
    // The validator asks for the missing attribute; without it the variable has no binding.
    const auto* both = FindVariable(program, "both");
    ASSERT_NE(both, nullptr);
    ASSERT_TRUE(both->As<sem::GlobalVariable>()->BindingPoint().has_value());
    EXPECT_EQ(both->As<sem::GlobalVariable>()->BindingPoint()->group, 1u);
    EXPECT_EQ(both->As<sem::GlobalVariable>()->BindingPoint()->binding, 2u);
    // The lookup is conditional because the module has an error, so the test does not require the
    // variable to be found.
    if (auto* group_only = FindVariable(program, "group_only")) {
        EXPECT_FALSE(group_only->As<sem::GlobalVariable>()->BindingPoint().has_value());
    }
}

// 65535 is the highest id accepted and would show a narrowing mistake. The two ids also cover both
// integer types: the unsuffixed literal materializes to i32, and 7u is a u32.
TEST(ResolverVariableTest, OverrideIds) {
    Program program = ResolveWgsl("@id(65535) override a : i32;\n@id(7u) override b : f32;\n");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    EXPECT_EQ(FindVariable(program, "a")->As<sem::GlobalVariable>()->OverrideId(), 65535u);
    EXPECT_EQ(FindVariable(program, "b")->As<sem::GlobalVariable>()->OverrideId(), 7u);
}

TEST(ResolverVariableTest, ParametersAndLocals) {
    Program program = ResolveWgsl(
        "@fragment fn f(@location(3) a : f32, @builtin(position) b : vec4<f32>) -> "
        "@location(0) vec4<f32> { let c = a; return b * c; }");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // Parameter() receives the position as an argument and the location from the attribute; the
    // owner has to be linked to the function as well.
    auto* a = FindVariable(program, "a")->As<sem::Parameter>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Index(), 0u);
    EXPECT_EQ(a->Location(), std::optional<uint32_t>(3));
    EXPECT_EQ(a->Usage(), core::ParameterUsage::kNone);
    EXPECT_EQ(a->Owner(), FindFunction(program, "f"));
    auto* b = FindVariable(program, "b")->As<sem::Parameter>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Index(), 1u);
    // @builtin is resolved but stores no location, so the optional must stay empty.
    EXPECT_FALSE(b->Location().has_value());
    auto* c = FindVariable(program, "c")->As<sem::LocalVariable>();
    ASSERT_NE(c, nullptr);
    // A local takes its statement from the resolver's current statement, and the function is
    // reached through that statement.
    ASSERT_NE(c->Stmt(), nullptr);
    EXPECT_EQ(c->Stmt()->Function(), FindFunction(program, "f"));
    // `a` is read once, by `let c = a`; the return expression uses `c` and does not add a user to
    // `a`.
    ASSERT_EQ(a->Users().Length(), 1u);
}

// Expected texts include the position, so they also fix which node an error points at. For
// `const_assert 1` that is the condition at column 14, for `const_assert 2 < 1` the statement at
// column 1, and attribute errors start after the '@', hence column 2. The @id rows probe the type,
// the lower bound and the first value past the upper bound. The longer messages come from stage
// limits and from the ban on reading a `var` at module scope.
INSTANTIATE_TEST_SUITE_P(
    Declarations,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"override o;", "1:10 error: override declaration requires a type or initializer"},
        ErrorCase{"fn f() { var v; }",
                  "1:10 error: var declaration requires a type or initializer"},
        ErrorCase{"fn f() { var<private> v : i32; }",
                  "1:10 error: function-scope 'var' declaration must use 'function' address space"},
        ErrorCase{"@id(1.5) override o : i32;", "1:2 error: @id must be an i32 or u32 value"},
        ErrorCase{"@id(-1) override o : i32;", "1:2 error: @id value must be non-negative"},
        ErrorCase{"@id(65536) override o : i32;",
                  "1:2 error: @id value must be between 0 and 65535"},
        ErrorCase{"@location(0) var<private> v : f32;",
                  "1:2 error: @location is not valid for module-scope 'var'"},
        ErrorCase{"fn f(@builtin(position) p : vec4<f32>) {}",
                  "1:7 error: @builtin is not valid for non-entry point function parameters"},
        ErrorCase{"@compute @workgroup_size(1) fn f(@group(0) p : u32) {}",
                  "1:35 error: @group is not valid for function parameters"},
        ErrorCase{"const_assert 1;",
                  "1:14 error: const assertion condition must be a bool, got 'abstract-int'"},
        ErrorCase{"const_assert 2 < 1;", "1:1 error: const assertion failed"},
        ErrorCase{"fn f() { const_assert false; }", "1:10 error: const assertion failed"},
        ErrorCase{"fn f() { let x = 1; const_assert x == 1; }",
                  "1:34 error: const assertion requires a const-expression, but expression is a "
                  "runtime-expression"},
        ErrorCase{"fn f(p : i32) { const c = p + 1; }",
                  "1:27 error: const initializer requires a const-expression, but expression is a "
                  "runtime-expression\n1:17 note: consider changing 'const' to 'let'"},
        ErrorCase{"var<private> g : i32;\nvar<private> h = g;",
                  "2:18 error: var 'g' cannot be referenced at module-scope\n"
                  "1:14 note: var 'g' declared here"}));

// Covers both places an assertion may stand, since the one inside a function is also counted in
// that function.
TEST(ResolverVariableTest, ConstAssertionsThatHold) {
    Program program = ResolveWgsl("const_assert 1 < 2;\nfn f() { const_assert true; }\n");
    EXPECT_TRUE(program.IsValid()) << DiagnosticsOf(program);
}

}  // namespace
}  // namespace kest::wgsl::resolver
