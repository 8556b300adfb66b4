// Tests of the validator's checks of structure declarations and their member attributes.
#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// WGSL wants `enable` directives ahead of the declarations, so this has to be the start of a
// program. The newline lets the text that follows begin on a line of its own.
constexpr const char* kDualSource = "enable brisalin_internal_dual_source_blending;\n";

// The view is copied into a std::string because `+` is not defined for a C string and a
// string_view. Programs with `@index` go through here, except the faulty one of
// IndexWithoutExtension, where the lack of the directive is what provokes the error.
std::string DualSource(std::string_view text) {
    return kDualSource + std::string(text);
}

// Binds InvalidCase as the parameter type and adds no state. The programs below declare structures
// but no functions, so the diagnostics come from the declarations themselves and not from their
// use in an entry point.
class ValidatorStructureCase : public testing::TestWithParam<InvalidCase> {};
TEST_P(ValidatorStructureCase, Check) {
    // In a case the faulty program and its diagnostics come first and an accepted variant last.
    // The variant often changes one detail, such as the order of two members or one location
    // number, which pins down the rule under test.
    CheckCase(GetParam());
}

// Checking stops at the first fault: DuplicateLocationBeforeLaterErrors expects one error, at `b`,
// although the runtime array `c` is also followed by another member. NestedRuntimeArray has `r` in
// last place to show that position does not excuse it. The two RenderTarget cases differ in member
// order and reach different checks, one during the walk over the members and one after it, with
// the same message. Fragments such as `location(1) b` include the member name where the attribute
// occurs twice, so that they match the second occurrence. LocationOfBool expects a note as well,
// placed at the attribute while its error is at the member.
INSTANTIATE_TEST_SUITE_P(
    Structures,
    ValidatorStructureCase,
    testing::Values(
        InvalidCase{
            "Empty",
            "struct S {}",
            {Error("struct S", "structures must have at least one member")},
            "struct S { a : f32 }",
        },
        InvalidCase{
            "RuntimeArrayNotLast",
            "struct S { a : array<f32>, b : f32 }",
            {Error("a :", "runtime arrays may only appear as the last member of a struct")},
            "struct S { b : f32, a : array<f32> }",
        },
        InvalidCase{
            "NestedRuntimeArray",
            "struct R { a : array<f32> }\nstruct S { n : u32, r : R }",
            {Error("r :",
                   "a struct that contains a runtime array cannot be nested inside another "
                   "struct")},
            "struct R { a : array<f32, 4> }\nstruct S { n : u32, r : R }",
        },
        InvalidCase{
            "OverrideSizedMember",
            "override n = 2;\nstruct S { a : array<f32, n> }",
            {Error("array<f32, n>",
                   "array with an 'override' element count can only be used as the store type "
                   "of a 'var<workgroup>'")},
            "const n = 2;\nstruct S { a : array<f32, n> }",
        },
        InvalidCase{
            "SizeOfRuntimeArray",
            "struct S { n : u32, @size(64) a : array<f32> }",
            {Error("size(64)",
                   "@size can only be applied to members where the member's type size "
                   "can be fully determined at shader creation time")},
            "struct S { @size(64) n : u32, a : array<f32> }",
        },
        InvalidCase{
            "InvariantWithoutPosition",
            "struct S { @location(0) @invariant v : vec4<f32> }",
            {Error("invariant", "invariant attribute must only be applied to a position builtin")},
            "struct S { @builtin(position) @invariant v : vec4<f32> }",
        },
        InvalidCase{
            "InterpolateWithoutLocation",
            "struct S { @builtin(position) @interpolate(flat) p : vec4<f32> }",
            {Error("interpolate", "interpolate attribute must only be used with @location")},
            "struct S { @location(0) @interpolate(flat) p : vec4<f32> }",
        },
        InvalidCase{
            "InterpolateWithoutAnyAttribute",
            "struct S { @interpolate(linear) v : f32 }",
            {Error("interpolate", "interpolate attribute must only be used with @location")},
            "struct S { @interpolate(linear) @location(1) v : f32 }",
        },
        InvalidCase{
            "BuiltinOfWrongType",
            "struct S { @builtin(position) p : vec3<f32> }",
            {Error("builtin", "store type of @builtin(position) must be 'vec4<f32>'")},
            "struct S { @builtin(position) p : vec4<f32> }",
        },
        InvalidCase{
            "LocationOfBool",
            "struct S { @location(0) b : bool }",
            {Error("b :", "cannot apply @location to declaration of type 'bool'"),
             Note("location",
                  "@location must only be applied to declarations of numeric scalar "
                  "or numeric vector type")},
            "struct S { @location(0) b : u32 }",
        },
        InvalidCase{
            "IntegralInterpolation",
            "struct S { @location(0) @interpolate(linear) v : vec3<i32> }",
            {Error("interpolate",
                   "interpolation type must be 'flat' for integral user-defined IO types")},
            "struct S { @location(0) @interpolate(flat) v : vec3<i32> }",
        },
        InvalidCase{
            "DuplicateLocation",
            "struct S { @location(1) a : f32, @location(1) b : f32 }",
            {Error("location(1) b", "@location(1) appears multiple times")},
            "struct S { @location(1) a : f32, @location(2) b : f32 }",
        },
        InvalidCase{
            "DuplicateLocationBeforeLaterErrors",
            "struct S { @location(1) a : f32, @location(1) b : f32, c : array<f32>, d : f32 }",
            {Error("location(1) b", "@location(1) appears multiple times")},
            "struct S { @location(1) a : f32, @location(2) b : f32, d : f32, c : array<f32> }",
        },
        InvalidCase{
            "IndexWithoutExtension",
            "struct S { @location(0) @index(0) a : vec4<f32> }",
            {Error("index",
                   "use of '@index' attribute requires enabling extension "
                   "'brisalin_internal_dual_source_blending'")},
            DualSource("struct S { @location(0) @index(0) a : vec4<f32> }"),
        },
        InvalidCase{
            "IndexWithoutLocation",
            DualSource("struct S { @index(0) a : vec4<f32> }"),
            {Error("index", "index attribute must only be used with @location")},
            DualSource("struct S { @location(0) @index(0) a : vec4<f32> }"),
        },
        InvalidCase{
            "IndexWithOtherLocation",
            DualSource("struct S { @location(2) @index(1) a : vec4<f32> }"),
            {Error("index", "index attribute must only be used with @location(0)")},
            DualSource("struct S { @location(0) @index(1) a : vec4<f32> }"),
        },
        InvalidCase{
            "DuplicateLocationAndIndex",
            DualSource("struct S { @location(0) @index(0) a : vec4<f32>,\n"
                       "           @location(0) @index(1) b : vec4<f32>,\n"
                       "           @location(0) @index(1) c : vec4<f32> }"),
            {Error("index(1) c", "@location(0) @index(1) appears multiple times")},
            DualSource("struct S { @location(0) @index(0) a : vec4<f32>,\n"
                       "           @location(0) @index(1) b : vec4<f32> }"),
        },
        InvalidCase{
            "RenderTargetAfterDualSource",
            DualSource("struct S { @location(0) @index(0) a : vec4<f32>,\n"
                       "           @location(1) b : vec4<f32> }"),
            {Error("location(1)",
                   "Multiple render targets are not allowed when using dual source "
                   "blending. The output @location(1) is not allowed as a render "
                   "target.")},
            DualSource("struct S { @location(0) @index(0) a : vec4<f32>,\n"
                       "           @location(0) @index(1) b : vec4<f32> }"),
        },
        InvalidCase{
            "RenderTargetBeforeDualSource",
            DualSource("struct S { @location(1) b : vec4<f32>,\n"
                       "           @location(0) @index(0) a : vec4<f32> }"),
            {Error("location(1)",
                   "Multiple render targets are not allowed when using dual source "
                   "blending. The output @location(1) is not allowed as a render "
                   "target.")},
            DualSource("struct S { @location(0) b : vec4<f32>,\n"
                       "           @location(0) @index(0) a : vec4<f32> }"),
        }),
    CaseName{});

// An array without a count is allowed where nothing follows it. In `A` it is the first and the
// last member at once; in `B` it comes after two members of fixed size. RuntimeArrayNotLast covers
// the opposite, an `f32` behind the array.
TEST(ValidatorStructureTest, RuntimeArrayAsOnlyOrLastMember) {
    CheckValid("struct A { a : array<f32> }\nstruct B { n : u32, m : vec3<f32>, a : array<u32> }");
}

// Both members sit at location 0, but used targets are recorded as pairs: (0, kNoIndex) for `a`
// and (0, 0) for `b`. If a lacking index were recorded as 0, this structure would be refused as a
// duplicate. Location 0 also keeps `a` clear of the render target error, which concerns nonzero
// locations.
TEST(ValidatorStructureTest, LocationWithAndWithoutIndexAreDifferentTargets) {
    CheckValid(
        DualSource("struct S { @location(0) a : vec4<f32>,\n"
                   "           @location(0) @index(0) b : vec4<f32> }"));
}

}  // namespace
}  // namespace kest::wgsl::resolver
