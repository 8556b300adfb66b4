// Tests of the validator's checks of variables, overrides and function parameters.
#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// Covers the rules on variables, overrides and parameters from both sides. A table pairs a shader
// that breaks one rule with its expected diagnostics and a close variant that avoids the mistake;
// the fixture passes a row to CheckCase. Two further tests give CheckValid parameter lists that
// must be accepted. The message below is shared because the same text is expected at module scope
// and inside a function, so a change of the validator's wording must be matched here.
constexpr const char* kOverrideCountMessage =
    "array with an 'override' element count can only be used as the store type of a "
    "'var<workgroup>'";

class ValidatorVariableCase : public testing::TestWithParam<InvalidCase> {};
// The body has no logic of its own, so a new rule is covered by adding a row to the table rather
// than another test.
TEST_P(ValidatorVariableCase, Check) {
    CheckCase(GetParam());
}

// A row holds a name, the faulty shader, the expected diagnostics and the variant. The first
// argument of Error and Note is a piece of the shader's text marking where the report belongs: it
// starts at the variable's name, as in "x =", when the check reports the declaration, and at the
// type, as in "atomic<i32>", when it reports the written type. Several rows depend on the order of
// the checks. TextureWithAddressSpace has both binding attributes, so nothing but the written
// space is wrong. ModuleVarInFunctionAddressSpace gets past Var() and is refused by the switch in
// GlobalVariable(). StorageWithInitializer uses a constant, so the run-time initializer rule stays
// silent. DuplicateOverrideId expects two entries, the error on b and the note on a.
INSTANTIATE_TEST_SUITE_P(
    Variables,
    ValidatorVariableCase,
    testing::Values(
        InvalidCase{
            "OverrideCountInPrivate",
            "override o : i32;\nvar<private> a : array<i32, o>;",
            {Error("array<i32, o>", kOverrideCountMessage)},
            "override o : i32;\nvar<workgroup> a : array<i32, o>;",
        },
        InvalidCase{
            "OverrideCountInFunction",
            "override o : i32;\nfn f() { var a : array<i32, o>; }",
            {Error("array<i32, o>", kOverrideCountMessage)},
            "const o : i32 = 4;\nfn f() { var a : array<i32, o>; }",
        },
        InvalidCase{
            "ModuleVarWithoutAddressSpace",
            "var x = 1;",
            {Error("x =",
                   "module-scope 'var' declarations that are not of texture or sampler "
                   "types must provide an address space")},
            "var<private> x = 1;",
        },
        InvalidCase{
            "TextureWithoutBinding",
            "var t : texture_2d<f32>;",
            {Error("t :", "resource variables require @group and @binding attributes")},
            "@group(0) @binding(0) var t : texture_2d<f32>;",
        },
        InvalidCase{
            "UniformWithoutGroup",
            "struct S { a : vec4<f32> }\n@binding(0) var<uniform> u : S;",
            {Error("u :", "resource variables require @group and @binding attributes")},
            "struct S { a : vec4<f32> }\n@group(0) @binding(0) var<uniform> u : S;",
        },
        InvalidCase{
            "PrivateWithGroup",
            "@group(0) var<private> p : i32;",
            {Error("p :", "non-resource variables must not have @group or @binding attributes")},
            "var<private> p : i32;",
        },
        InvalidCase{
            "WorkgroupWithBinding",
            "@binding(1) var<workgroup> w : i32;",
            {Error("w :", "non-resource variables must not have @group or @binding attributes")},
            "var<workgroup> w : i32;",
        },
        InvalidCase{
            "StorageWithInitializer",
            "@group(0) @binding(0) var<storage> s : i32 = 1;",
            {Error("s :",
                   "var of address space 'storage' cannot have an initializer. var "
                   "initializers are only supported for the address spaces 'private' and "
                   "'function'")},
            "@group(0) @binding(0) var<storage> s : i32;",
        },
        InvalidCase{
            "WorkgroupWithInitializer",
            "var<workgroup> w : i32 = 1;",
            {Error("w :",
                   "var of address space 'workgroup' cannot have an initializer. var "
                   "initializers are only supported for the address spaces 'private' and "
                   "'function'")},
            "var<private> w : i32 = 1;",
        },
        InvalidCase{
            "UniformWithAccess",
            "struct S { a : vec4<f32> }\n@group(0) @binding(0) var<uniform, read> u : S;",
            {Error("u :", "only variables in <storage> address space may specify an access mode")},
            "struct S { a : vec4<f32> }\n@group(0) @binding(0) var<storage, read> u : S;",
        },
        InvalidCase{
            "PointerVar",
            "var<private> p : ptr<private, i32>;",
            {Error("p :", "ptr<private, i32, read_write> cannot be used as the type of a var")},
            "var<private> p : i32;",
        },
        InvalidCase{
            "TextureWithAddressSpace",
            "@group(0) @binding(0) var<private> t : texture_2d<f32>;",
            {Error("t :",
                   "variables of type 'texture_2d<f32>' must not specifiy an address space")},
            "@group(0) @binding(0) var t : texture_2d<f32>;",
        },
        InvalidCase{
            "ModuleVarInFunctionAddressSpace",
            "var<function> x : i32;",
            {Error("x :", "module-scope 'var' must not use address space 'function'")},
            "var<private> x : i32;",
        },
        InvalidCase{
            "DuplicateOverrideId",
            "@id(3) override a : i32;\n@id(3) override b : i32;",
            {Error("id(3) override b", "@id values must be unique"),
             Note("id(3) override a", "a override with an ID of 3 was previously declared here:")},
            "@id(3) override a : i32;\n@id(4) override b : i32;",
        },
        InvalidCase{
            "VectorOverride",
            "override o : vec2<f32>;",
            {Error("o :", "vec2<f32> cannot be used as the type of a 'override'")},
            "override o : f32;",
        },
        InvalidCase{
            "StorageParameterWithoutExtension",
            "fn f(p : ptr<storage, i32>) {}",
            {Error("p :",
                   "function parameter of pointer type cannot be in 'storage' address "
                   "space")},
            "enable brisalin_experimental_full_ptr_parameters;\n"
            "fn f(p : ptr<storage, i32>) {}",
        },
        InvalidCase{
            "WorkgroupParameterWithoutExtension",
            "fn f(p : ptr<workgroup, array<u32, 4>>) {}",
            {Error("p :",
                   "function parameter of pointer type cannot be in 'workgroup' address "
                   "space")},
            "fn f(p : ptr<private, array<u32, 4>>) {}",
        },
        InvalidCase{
            "AtomicParameter",
            "fn f(p : atomic<i32>) {}",
            {Error("atomic<i32>", "type of function parameter must be constructible")},
            "fn f(p : i32) {}",
        },
        InvalidCase{
            "LetOfTexture",
            "@group(0) @binding(0) var t : texture_2d<f32>;\nfn f() { let l = t; }",
            {Error("l =", "texture_2d<f32> cannot be used as the type of a 'let'")},
            "@group(0) @binding(0) var t : texture_2d<f32>;\nfn f() { _ = t; }",
        },
        InvalidCase{
            "FunctionVarOfAtomic",
            "fn f() { var a : atomic<i32>; }",
            {Error("atomic<i32>", "function-scope 'var' must have a constructible type")},
            "fn f() { var a : i32; }",
        }),
    CaseName{});

// Takes the accepting path through each branch of Parameter() that needs no extension. The scalar,
// the vector and the fixed-size array are plain and constructible; the texture and the sampler
// pass as handle types; the two pointers are in the function and private spaces. The call in `g`
// supplies a matching argument for each parameter, with `&v` pointing to a local variable and `&p`
// to a module-scope one, so the argument checks must accept these kinds as well.
TEST(ValidatorVariableTest, ParametersOfEveryAllowedKind) {
    CheckValid(
        "@group(0) @binding(0) var t : texture_2d<f32>;\n"
        "@group(0) @binding(1) var s : sampler;\n"
        "fn f(a : i32, b : vec3<f32>, c : array<u32, 2>, d : texture_2d<f32>, e : sampler,\n"
        "     h : ptr<function, i32>, k : ptr<private, f32>) {}\n"
        "var<private> p : f32;\n"
        "fn g() { var v : i32; f(1, vec3<f32>(), array(1u, 2u), t, s, &v, &p); }");
}

// The counterpart of the rows that reject storage and workgroup pointers: the three spaces that
// depend on the extension appear together, including uniform, which has no row in the table. `f`
// is not called, so this covers the declaration of such parameters and not the passing of
// arguments. The `enable` line has to stay first, since WGSL wants directives before declarations,
// and without it the three pointers would be refused.
TEST(ValidatorVariableTest, PointerParametersWithTheFullExtension) {
    CheckValid(
        "enable brisalin_experimental_full_ptr_parameters;\n"
        "fn f(a : ptr<storage, i32>, b : ptr<uniform, vec4<f32>>, c : ptr<workgroup, u32>) {}");
}

}  // namespace
}  // namespace kest::wgsl::resolver
