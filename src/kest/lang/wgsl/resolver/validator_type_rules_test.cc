// Tests of the validator's checks of single types, initializers, element types and value
// constructors, through WGSL text.
#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// Runs a table of small WGSL programs through resolution, each row pairing a program that breaks
// one rule about types, initializers or constructors with a close variant that keeps it. gtest
// turns each row into a test of its own, and the row goes unchanged to CheckCase, which resolves
// both programs and compares the diagnostics as text. The fixture holds no state, so rows don't
// depend on each other or on their order. Positions are found by searching the invalid program for
// the row's `at` text, so an edit to a program can move or break the position its row expects.
class ValidatorTypeCase : public testing::TestWithParam<InvalidCase> {};
// One body serves the whole table: gtest instantiates it per row, with GetParam() returning that
// row's InvalidCase. The test's full name joins the instantiation prefix, the fixture, the test
// and the output of CaseName, as in Types/ValidatorTypeCase.Check/AtomicOfF32, so a single row can
// be picked with a gtest filter. CaseName replaces each character that is not a letter or digit
// with an underscore, because gtest accepts only alphanumerics and underscores there. Row names
// must still differ after that replacement, since gtest rejects duplicate names within one
// instantiation.
TEST_P(ValidatorTypeCase, Check) {
    // CheckCase compares the full list of diagnostics, not just the first, so a row also fails on
    // a second, follow-on error. Every row here expects exactly one, which pins the order of
    // checks where a program breaks two rules: ArrayConstructorElementBeforeCount passes two
    // values for a count of four and one of them is a u32, yet only the element type may be
    // reported. The checks are EXPECTs, so the valid program is still resolved after the invalid
    // one has failed, and the trace text says which of the two a failure belongs to.
    CheckCase(GetParam());
}

// Fields are name, invalid program, expected diagnostics, valid program. The `at` text matches at
// its first occurrence, so it needs enough context to be unambiguous: "o :" finds the variable in
// "override o : u32 = 1i;" at 1:10, where a bare "o" would hit the keyword only if it came
// earlier. For AtomicOfF32, "f32>" starts at column 27, giving "1:27 error: atomic only supports
// i32 or u32 types". After a newline the column restarts, so "S, 2" in
// ArrayOfRuntimeSizedStructure is at 2:17. Valid programs such as S() and array<i32, 4>() also
// show that passing no arguments at all doesn't count as too few.
INSTANTIATE_TEST_SUITE_P(
    Types,
    ValidatorTypeCase,
    testing::Values(
        InvalidCase{
            "AtomicOfF32",
            "var<workgroup> a : atomic<f32>;",
            {Error("f32>", "atomic only supports i32 or u32 types")},
            "var<workgroup> a : atomic<i32>;",
        },
        InvalidCase{
            "PointerAccessOutsideStorage",
            "fn f(p : ptr<function, i32, read>) {}",
            {Error("ptr<", "only pointers in <storage> address space may specify an access mode")},
            "fn f(p : ptr<function, i32>) {}",
        },
        InvalidCase{
            "ReadWriteStorageTexture",
            "@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, read_write>;",
            {Error("texture_storage_2d",
                   "read-write storage textures require the "
                   "brisalin_experimental_read_write_storage_texture extension to be enabled")},
            "enable brisalin_experimental_read_write_storage_texture;\n"
            "@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, read_write>;",
        },
        InvalidCase{
            "ReadOnlyStorageTexture",
            "@group(0) @binding(0) var t : texture_storage_3d<r32float, read>;",
            {Error("texture_storage_3d",
                   "read-only storage textures require the "
                   "brisalin_experimental_read_write_storage_texture extension to be enabled")},
            "@group(0) @binding(0) var t : texture_storage_3d<r32float, write>;",
        },
        InvalidCase{
            "SampledTextureOfBool",
            "@group(0) @binding(0) var t : texture_2d<bool>;",
            {Error("texture_2d", "texture_2d<type>: type must be f32, i32 or u32")},
            "@group(0) @binding(0) var t : texture_2d<u32>;",
        },
        InvalidCase{
            "SampledTexture3dNamesTexture2d",
            "@group(0) @binding(0) var t : texture_3d<vec2<f32>>;",
            {Error("texture_3d", "texture_2d<type>: type must be f32, i32 or u32")},
            "@group(0) @binding(0) var t : texture_3d<i32>;",
        },
        InvalidCase{
            "MultisampledTextureOfBool",
            "@group(0) @binding(0) var t : texture_multisampled_2d<bool>;",
            {Error("texture_multisampled_2d",
                   "texture_multisampled_2d<type>: type must be f32, i32 or u32")},
            "@group(0) @binding(0) var t : texture_multisampled_2d<f32>;",
        },
        InvalidCase{
            "MaterializeOutOfReach",
            "fn f() { let x : vec2<u32> = vec2(1.5, 2.5); }",
            {Error("vec2(",
                   "cannot convert value of type 'vec2<abstract-float>' to type "
                   "'vec2<u32>'")},
            "fn f() { let x : vec2<f32> = vec2(1.5, 2.5); }",
        },
        InvalidCase{
            "InitializerOfAnotherType",
            "fn f() { let x : i32 = 1u; }",
            {Error("x :", "cannot initialize let of type 'i32' with value of type 'u32'")},
            "fn f() { let x : u32 = 1u; }",
        },
        InvalidCase{
            "VarInitializerOfAnotherType",
            "var<private> v : f32 = 1i;",
            {Error("v :", "cannot initialize var of type 'f32' with value of type 'i32'")},
            "var<private> v : f32 = 1;",
        },
        InvalidCase{
            "OverrideInitializerOfAnotherType",
            "override o : u32 = 1i;",
            {Error("o :", "cannot initialize override of type 'u32' with value of type 'i32'")},
            "override o : u32 = 1u;",
        },
        InvalidCase{
            "VectorOfStructure",
            "struct S { a : f32 }\nalias V = vec3<S>;",
            {Error("vec3<S>", "vector element type must be 'bool', 'f32', 'f16', 'i32' or 'u32'")},
            "struct S { a : f32 }\nalias V = vec3<bool>;",
        },
        InvalidCase{
            "MatrixOfI32",
            "alias M = mat2x2<i32>;",
            {Error("mat2x2", "matrix element type must be 'f32' or 'f16'")},
            "alias M = mat2x2<f32>;",
        },
        InvalidCase{
            "ArrayOfTexture",
            "alias A = array<texture_2d<f32>, 4>;",
            {Error("texture_2d", "texture_2d<f32> cannot be used as an element type of an array")},
            "alias A = array<vec4<f32>, 4>;",
        },
        InvalidCase{
            "ArrayOfRuntimeSizedStructure",
            "struct S { a : f32, b : array<f32> }\nalias A = array<S, 2>;",
            {Error("S, 2", "an array element type cannot contain a runtime-sized array")},
            "struct S { a : f32, b : array<f32, 4> }\nalias A = array<S, 2>;",
        },
        InvalidCase{
            "ArrayOfOverrideSizedArray",
            "override n = 2;\nvar<workgroup> w : array<array<f32, n>, 2>;",
            {Error("array<f32, n>",
                   "array with an 'override' element count can only be used as the store type "
                   "of a 'var<workgroup>'")},
            "override n = 2;\nvar<workgroup> w : array<f32, n>;",
        },
        InvalidCase{
            "StructureConstructorTooFew",
            "struct S { a : i32, b : i32, c : i32 }\nfn f() { let s = S(1, 2); }",
            {Error("S(1", "structure constructor has too few inputs: expected 3, found 2")},
            "struct S { a : i32, b : i32, c : i32 }\nfn f() { let s = S(1, 2, 3); }",
        },
        InvalidCase{
            "StructureConstructorTooMany",
            "struct S { a : i32 }\nfn f() { let s = S(1, 2); }",
            {Error("S(1", "structure constructor has too many inputs: expected 1, found 2")},
            "struct S { a : i32 }\nfn f() { let s = S(); }",
        },
        InvalidCase{
            "StructureConstructorMemberType",
            "struct S { a : i32, b : f32 }\nfn f() { let s = S(1, 2u); }",
            {Error("2u",
                   "type in structure constructor does not match struct member type: "
                   "expected 'f32', found 'u32'")},
            "struct S { a : i32, b : f32 }\nfn f() { let s = S(1, 2.0); }",
        },
        InvalidCase{
            "StructureConstructorNonConstructible",
            "struct S { a : atomic<i32> }\nfn f() { let s = S(); }",
            {Error("S()", "structure constructor has non-constructible type")},
            "struct S { a : i32 }\nfn f() { let s = S(); }",
        },
        InvalidCase{
            "ArrayConstructorElementType",
            "fn f() { let a = array<i32, 2>(1, 2u); }",
            {Error("2u", "'u32' cannot be used to construct an array of 'i32'")},
            "fn f() { let a = array<i32, 2>(1, 2); }",
        },
        InvalidCase{
            "ArrayConstructorElementBeforeCount",
            "fn f() { let a = array<i32, 4>(1, 2u); }",
            {Error("2u", "'u32' cannot be used to construct an array of 'i32'")},
            "fn f() { let a = array<u32, 4>(1, 2u, 3, 4); }",
        },
        InvalidCase{
            "ArrayConstructorAbstractElement",
            "fn f() { let a = array<i32, 2>(1, 2.5); }",
            {Error("2.5", "cannot convert value of type 'abstract-float' to type 'i32'")},
            "fn f() { let a = array<f32, 2>(1, 2.5); }",
        },
        InvalidCase{
            "ArrayConstructorTooFew",
            "fn f() { let a = array<i32, 4>(1, 2, 3); }",
            {Error("array<i32, 4>(",
                   "array constructor has too few elements: expected 4, found 3")},
            "fn f() { let a = array<i32, 4>(1, 2, 3, 4); }",
        },
        InvalidCase{
            "ArrayConstructorTooMany",
            "fn f() { let a = array<i32, 4>(1, 2, 3, 4, 5); }",
            {Error("array<i32, 4>(",
                   "array constructor has too many elements: expected 4, found 5")},
            "fn f() { let a = array<i32, 4>(); }",
        },
        InvalidCase{
            "ArrayConstructorNonConstructible",
            "fn f() { let a = array<atomic<i32>, 2>(); }",
            {Error("array<atomic", "array constructor has non-constructible element type")},
            "fn f() { let a = array<i32, 2>(); }",
        },
        InvalidCase{
            "ArrayConstructorOverrideCount",
            "override n = 2;\nfn f() { let a = array<i32, n>(); }",
            {Error("array<i32, n>(",
                   "cannot construct an array that has an override-expression count")},
            "const n = 2;\nfn f() { let a = array<i32, n>(); }",
        }),
    CaseName{});

}  // namespace
}  // namespace kest::wgsl::resolver
