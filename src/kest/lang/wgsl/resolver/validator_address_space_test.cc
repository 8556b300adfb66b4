// Tests of the validator's address-space and memory-layout checks.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

// Checks which types may live in which address space and what the validator reports when one may
// not. The table cases give WGSL source to a shared case helper with the expected error, its
// explaining notes and a corrected source. The tests after the table cover layouts that must pass
// and repeated calls to AddressSpaceLayout on one validator, where an earlier failure decides
// whether a later call reports again. The constant below is the text shared by the array stride
// errors, and it stops where the element type's name and stride follow.
constexpr const char* kUniformArrayMessage =
    "uniform storage requires that array elements are aligned to 16 bytes, but array element of "
    "type ";

// Takes its whole input from the InvalidCase parameter and keeps no state of its own, so a new
// rule needs a new table entry and no new test body.
class ValidatorAddressSpaceCase : public testing::TestWithParam<InvalidCase> {};
TEST_P(ValidatorAddressSpaceCase, Check) {
    CheckCase(GetParam());
}

// The corrected sources show the arithmetic behind the layout rules. A struct S of two f32 has a
// stride of 8, and @size(12) on b, which sits at offset 4, brings it to 4 + 12 = 16. In
// UniformMemberAfterStructure, @align(16) moves y from offset 4 to offset 16, a full 16 bytes
// after the start of inner. A layout error at a struct member also expects a note at the variable,
// because the struct declaration alone does not tell which address space made it invalid. The
// layout notes are compared as text, so their padding and column widths matter.
INSTANTIATE_TEST_SUITE_P(
    Layout,
    ValidatorAddressSpaceCase,
    testing::Values(
        InvalidCase{
            "UniformArrayOfScalars",
            "@group(0) @binding(0) var<uniform> u : array<f32, 4>;",
            {Error("u :",
                   std::string(kUniformArrayMessage) +
                       "'f32' has a stride of 4 bytes. Consider using a vector or struct "
                       "as the element type instead.")},
            "@group(0) @binding(0) var<uniform> u : array<vec4<f32>, 4>;",
        },
        InvalidCase{
            "UniformArrayOfVec2",
            "@group(0) @binding(0) var<uniform> u : array<vec2<f32>, 4>;",
            {Error("u :",
                   std::string(kUniformArrayMessage) +
                       "'vec2<f32>' has a stride of 8 bytes. Consider using a vec4 "
                       "instead.")},
            "@group(0) @binding(0) var<uniform> u : array<vec4<i32>, 4>;",
        },
        InvalidCase{
            "UniformArrayOfHalfVectors",
            "enable f16;\n@group(0) @binding(0) var<uniform> u : array<vec2<f16>, 4>;",
            {Error("u :",
                   std::string(kUniformArrayMessage) +
                       "'vec2<f16>' has a stride of 4 bytes. Consider wrapping the element "
                       "type in a struct and using the @size attribute.")},
            "enable f16;\nstruct W { @size(16) v : vec2<f16> }\n"
            "@group(0) @binding(0) var<uniform> u : array<W, 4>;",
        },
        InvalidCase{
            "UniformArrayOfSmallStructures",
            "struct S { a : f32, b : f32 }\n@group(0) @binding(0) var<uniform> u : array<S, 4>;",
            {Error("u :",
                   std::string(kUniformArrayMessage) +
                       "'S' has a stride of 8 bytes. Consider using the @size attribute on "
                       "the last struct member.")},
            "struct S { a : f32, @size(12) b : f32 }\n"
            "@group(0) @binding(0) var<uniform> u : array<S, 4>;",
        },
        InvalidCase{
            "UniformArrayInsideStructure",
            "struct S { a : array<u32, 2> }\n@group(0) @binding(0) var<uniform> u : S;",
            {Error("array<u32",
                   std::string(kUniformArrayMessage) +
                       "'u32' has a stride of 4 bytes. Consider using a vector or "
                       "struct as the element type instead."),
             Note("struct S",
                  "see layout of struct:\n"
                  "/*           align(4) size(8) */ struct S {\n"
                  "/* offset(0) align(4) size(8) */   a : array<u32, 2>;\n"
                  "/*                            */ };"),
             Note("u : S", "'S' used in address space 'uniform' here")},
            "struct S { a : array<vec4<u32>, 2> }\n@group(0) @binding(0) var<uniform> u : S;",
        },
        InvalidCase{
            "UniformStructureMemberOffset",
            "struct Inner { a : f32 }\n"
            "struct Outer { x : f32, inner : Inner }\n"
            "@group(0) @binding(0) var<uniform> u : Outer;",
            {Error("inner :",
                   "the offset of a struct member of type 'Inner' in address space 'uniform' must "
                   "be a multiple of 16 bytes, but 'inner' is currently at offset 4. Consider "
                   "setting @align(16) on this member"),
             Note("struct Outer",
                  "see layout of struct:\n"
                  "/*           align(4) size(8) */ struct Outer {\n"
                  "/* offset(0) align(4) size(4) */   x : f32;\n"
                  "/* offset(4) align(4) size(4) */   inner : Inner;\n"
                  "/*                            */ };"),
             Note("struct Inner",
                  "and layout of struct member:\n"
                  "/*           align(4) size(4) */ struct Inner {\n"
                  "/* offset(0) align(4) size(4) */   a : f32;\n"
                  "/*                            */ };"),
             Note("u : Outer", "'Outer' used in address space 'uniform' here")},
            "struct Inner { a : f32 }\n"
            "struct Outer { x : f32, @align(16) inner : Inner }\n"
            "@group(0) @binding(0) var<uniform> u : Outer;",
        },
        InvalidCase{
            "UniformMemberAfterStructure",
            "struct Inner { a : f32 }\n"
            "struct Outer { @align(16) inner : Inner, y : f32 }\n"
            "@group(0) @binding(0) var<uniform> u : Outer;",
            {Error("y : f32",
                   "uniform storage requires that the number of bytes between the start of the "
                   "previous member of type struct and the current member be a multiple of 16 "
                   "bytes, but there are currently 4 bytes between 'inner' and 'y'. Consider "
                   "setting @align(16) on this member"),
             Note("struct Outer",
                  "see layout of struct:\n"
                  "/*           align(16) size(16) */ struct Outer {\n"
                  "/* offset(0) align(16) size( 4) */   inner : Inner;\n"
                  "/* offset(4) align( 4) size( 4) */   y : f32;\n"
                  "/* offset(8) align( 1) size( 8) */   // -- implicit struct "
                  "size padding --;\n"
                  "/*                              */ };"),
             Note("struct Inner",
                  "and layout of previous member struct:\n"
                  "/*           align(4) size(4) */ struct Inner {\n"
                  "/* offset(0) align(4) size(4) */   a : f32;\n"
                  "/*                            */ };"),
             Note("u : Outer", "'Outer' used in address space 'uniform' here")},
            "struct Inner { a : f32 }\n"
            "struct Outer { @align(16) inner : Inner, @align(16) y : f32 }\n"
            "@group(0) @binding(0) var<uniform> u : Outer;",
        },
        InvalidCase{
            "SameStructureCheckedPerAddressSpace",
            "struct S { a : array<f32, 4> }\n"
            "@group(0) @binding(0) var<storage> s : S;\n"
            "@group(0) @binding(1) var<uniform> u : S;",
            {Error("array<f32",
                   std::string(kUniformArrayMessage) +
                       "'f32' has a stride of 4 bytes. Consider using a vector or "
                       "struct as the element type instead."),
             Note("struct S",
                  "see layout of struct:\n"
                  "/*            align(4) size(16) */ struct S {\n"
                  "/* offset( 0) align(4) size(16) */   a : array<f32, 4>;\n"
                  "/*                              */ };"),
             Note("u : S", "'S' used in address space 'uniform' here")},
            "struct S { a : array<f32, 4> }\n"
            "@group(0) @binding(0) var<storage> s : S;\n"
            "@group(0) @binding(1) var<storage> u : S;",
        },
        InvalidCase{
            "HalfInPushConstant",
            "enable f16;\nenable brisalin_experimental_push_constant;\n"
            "var<push_constant> p : vec2<f16>;",
            {Error("p :",
                   "using f16 types in 'push_constant' address space is not implemented yet")},
            "enable f16;\nenable brisalin_experimental_push_constant;\n"
            "var<push_constant> p : vec2<f32>;",
        },
        InvalidCase{
            "HalfMemberInPushConstant",
            "enable f16;\nenable brisalin_experimental_push_constant;\n"
            "struct S { a : f16 }\nvar<push_constant> p : S;",
            {Error("f16 }",
                   "using f16 types in 'push_constant' address space is not implemented "
                   "yet"),
             Note("struct S",
                  "see layout of struct:\n"
                  "/*           align(2) size(2) */ struct S {\n"
                  "/* offset(0) align(2) size(2) */   a : f16;\n"
                  "/*                            */ };"),
             Note("p : S", "'S' used in address space 'push_constant' here")},
            "enable f16;\nenable brisalin_experimental_push_constant;\n"
            "struct S { a : f32 }\nvar<push_constant> p : S;",
        },
        InvalidCase{
            "HalfInStorageIsLaidOut",
            "enable f16;\n@group(0) @binding(0) var<storage, write> s : array<f16>;",
            {Error("s :", "access mode 'write' is not valid for the 'storage' address space")},
            "enable f16;\n@group(0) @binding(0) var<storage, read_write> s : array<f16>;",
        },
        InvalidCase{
            "PushConstantWithoutExtension",
            "var<push_constant> p : f32;",
            {Error("p :",
                   "use of variable address space 'push_constant' requires enabling "
                   "extension 'brisalin_experimental_push_constant'")},
            "enable brisalin_experimental_push_constant;\nvar<push_constant> p : f32;",
        },
        InvalidCase{
            "PixelLocalMemberType",
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32, b : vec4<f32> }\nvar<pixel_local> p : P;",
            {Error("b : vec4",
                   "struct members used in the 'pixel_local' address space can only "
                   "be of the type 'i32', 'u32' or 'f32'"),
             Note("p : P", "struct 'P' used in the 'pixel_local' address space here")},
            "enable brisalin_experimental_pixel_local;\n"
            "struct P { a : u32, b : f32 }\nvar<pixel_local> p : P;",
        },
        InvalidCase{
            "PixelLocalOfScalar",
            "enable brisalin_experimental_pixel_local;\nvar<pixel_local> p : u32;",
            {Error("p :", "'pixel_local' variable only support struct storage types")},
            "enable brisalin_experimental_pixel_local;\nstruct P { a : i32 }\n"
            "var<pixel_local> p : P;",
        },
        InvalidCase{
            "AtomicInReadOnlyStorage",
            "@group(0) @binding(0) var<storage, read> a : atomic<i32>;",
            {Error("a :",
                   "atomic variables in <storage> address space must have read_write access mode")},
            "@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;",
        },
        InvalidCase{
            "AtomicInPrivate",
            "var<private> a : atomic<i32>;",
            {Error("a :", "atomic variables must have <storage> or <workgroup> address space")},
            "var<workgroup> a : atomic<i32>;",
        },
        InvalidCase{
            "StructureWithAtomicInPrivate",
            "struct S { x : i32, a : atomic<u32> }\nvar<private> s : S;",
            {Error("s :", "atomic variables must have <storage> or <workgroup> address space"),
             Note("a : atomic", "atomic sub-type of 'S' is declared here")},
            "struct S { x : i32, a : atomic<u32> }\nvar<workgroup> s : S;",
        },
        InvalidCase{
            "StructureWithAtomicInReadOnlyStorage",
            "struct S { x : i32, a : atomic<u32> }\n"
            "@group(0) @binding(0) var<storage, read> s : S;",
            {Error("s :",
                   "atomic variables in <storage> address space must have read_write access mode"),
             Note("a : atomic", "atomic sub-type of 'S' is declared here")},
            "struct S { x : i32, a : atomic<u32> }\n"
            "@group(0) @binding(0) var<storage, read_write> s : S;",
        },
        InvalidCase{
            "ArrayOfAtomicsInPrivate",
            "var<private> a : array<atomic<i32>, 4>;",
            {Error("a :", "atomic variables must have <storage> or <workgroup> address space"),
             Note("atomic<i32>", "atomic sub-type of 'array<atomic<i32>, 4>' is declared here")},
            "var<workgroup> a : array<atomic<i32>, 4>;",
        },
        InvalidCase{
            "NestedAtomicKeepsItsSource",
            "struct S { a : atomic<u32> }\nstruct T { s : array<S, 2> }\nvar<private> t : T;",
            {Error("t :", "atomic variables must have <storage> or <workgroup> address space"),
             Note("a : atomic", "atomic sub-type of 'T' is declared here")},
            "struct S { a : atomic<u32> }\nstruct T { s : array<S, 2> }\nvar<workgroup> t : T;",
        }),
    CaseName{});

// The same kinds of layout that fail in the table must pass in the uniform address space once the
// relaxed layout extension is enabled. Dropping the enable line from the source would turn this
// into a failing program.
TEST(ValidatorAddressSpaceTest, RelaxedUniformLayout) {
    // Outer breaks three uniform rules at once: x is at offset 0, so inner lands at 4 instead of a
    // multiple of 16, y follows at 8, just 4 bytes after the start of inner, and z has a stride of
    // 4. The variable v adds an array outside a struct, with a stride of 8.
    CheckValid(
        "enable brisalin_internal_relaxed_uniform_layout;\n"
        "struct Inner { a : f32 }\n"
        "struct Outer { x : f32, inner : Inner, y : f32, z : array<f32, 4> }\n"
        "@group(0) @binding(0) var<uniform> u : Outer;\n"
        "@group(0) @binding(1) var<uniform> v : array<vec2<f32>, 3>;");
}

// No extension is enabled here, so acceptance has to come from the address spaces themselves and
// not from relaxed rules.
TEST(ValidatorAddressSpaceTest, PrivateAndWorkgroupSkipTheLayoutRules) {
    // Outer places inner at offset 4 and holds an array with a stride of 4, and either would be an
    // error for a uniform variable. The array of atomics has a stride of 4 too, and it is declared
    // in workgroup because atomics are rejected in private whatever their layout.
    CheckValid(
        "struct Inner { a : f32 }\n"
        "struct Outer { x : f32, inner : Inner, z : array<f32, 4> }\n"
        "var<private> p : Outer;\n"
        "var<workgroup> w : Outer;\n"
        "var<workgroup> a : array<atomic<u32>, 4>;");
}

/// A layout check that failed once keeps failing without a second report, in that address space
/// only.
TEST(ValidatorAddressSpaceTest, FailedLayoutStaysFailed) {
    // The builder supplies both the types and the diagnostics list used below, so it comes first
    // and outlives the helper and the validator that are given its address.
    ProgramBuilder builder;
    SemHelper sem(&builder);
    // Left empty, so the relaxed uniform layout is off and the 16 byte stride rule applies.
    Validator::EnabledExtensions extensions;
    Validator::AtomicSources atomic_sources;
    // Starts empty, so the first uniform check below has to work out its answer and cannot meet an
    // earlier one.
    Validator::CheckedLayouts checked_layouts;
    // The validator is driven directly instead of through WGSL source, which lets the test repeat
    // one check with the same type and address space and look at the diagnostics between the
    // calls.
    Validator validator(&builder, sem, extensions, atomic_sources, checked_layouts);

    const core::type::Type* f32 = builder.Types().GetF32();
    // Four elements of 4 bytes make 16 bytes in total, but the uniform rule looks at the stride
    // between elements, which is 4, so the array still fails.
    const core::type::Type* array = builder.Types().array(f32, 4);

    // The first check finds the bad stride and reports it. The empty Source is enough because this
    // test looks at results and counts, not at positions.
    EXPECT_FALSE(validator.AddressSpaceLayout(array, core::AddressSpace::kUniform, Source{}));
    EXPECT_EQ(builder.Diagnostics().ErrorCount(), 1u);
    // The same pair of type and address space must fail again, although nothing new is reported.
    // Returning true here would let a caller take the type for valid just because its error was
    // already given.
    EXPECT_FALSE(validator.AddressSpaceLayout(array, core::AddressSpace::kUniform, Source{}));
    // Counts diagnostics of every severity, not errors alone, so a repeated note or warning would
    // be noticed as well.
    EXPECT_EQ(builder.Diagnostics().Count(), 1u);

    // The failure belongs to the uniform address space. Storage accepts a stride of 4 for f32, so
    // the same array must pass there even after it has failed.
    EXPECT_TRUE(validator.AddressSpaceLayout(array, core::AddressSpace::kStorage, Source{}));
    // The failure belongs to the one type as well: an array of vec4<f32> has a stride of 16 and
    // must pass in the address space where the f32 array failed.
    EXPECT_TRUE(validator.AddressSpaceLayout(builder.Types().array(builder.Types().GetVec4(f32), 4),
                                             core::AddressSpace::kUniform, Source{}));
    // Still the single error from the first call, so neither of the passing checks has added a
    // diagnostic.
    EXPECT_EQ(builder.Diagnostics().Count(), 1u);
}

/// Only uniform, storage and push_constant have layout rules: in every other address space a
/// type that breaks the uniform rules passes, every time, without a report, before and after it
/// failed in the uniform address space.
TEST(ValidatorAddressSpaceTest, LayoutRulesOnlyWhereTheAddressSpaceHasThem) {
    struct Case {
        core::AddressSpace address_space;
        // The result expected from AddressSpaceLayout for an array of four f32, on the first call
        // and on a repeated one.
        bool valid;
    };
    // Storage has layout rules too, but this array meets them, which leaves uniform as the one row
    // expected to fail. The rows share a validator within a round, so their order matters:
    // workgroup stands after uniform and is therefore checked after a uniform failure in both
    // rounds.
    const Case cases[] = {
        {core::AddressSpace::kUndefined, true}, {core::AddressSpace::kIn, true},
        {core::AddressSpace::kOut, true},       {core::AddressSpace::kFunction, true},
        {core::AddressSpace::kHandle, true},    {core::AddressSpace::kPixelLocal, true},
        {core::AddressSpace::kPrivate, true},   {core::AddressSpace::kStorage, true},
        {core::AddressSpace::kUniform, false},  {core::AddressSpace::kWorkgroup, true},
    };
    // Two rounds cover both orders. In the first, the rows ahead of uniform meet a validator that
    // has seen no failure; in the second, all rows run after the array has already failed for
    // uniform.
    for (bool uniform_first : {false, true}) {
        // Everything is rebuilt for each round, since a failure carried over from the previous
        // round would suppress the report that this one counts.
        ProgramBuilder builder;
        SemHelper sem(&builder);
        Validator::EnabledExtensions extensions;
        Validator::AtomicSources atomic_sources;
        Validator::CheckedLayouts checked_layouts;
        Validator validator(&builder, sem, extensions, atomic_sources, checked_layouts);
        // A stride of 4 bytes, which the uniform address space does not take.
        const core::type::Type* array = builder.Types().array(builder.Types().GetF32(), 4);
        // Uses up the one uniform report before the table starts, so the uniform row later must
        // fail silently.
        if (uniform_first) {
            EXPECT_FALSE(
                validator.AddressSpaceLayout(array, core::AddressSpace::kUniform, Source{}));
        }
        for (const Case& c : cases) {
            // Names the row and the round in a failure message, which the shared assertions in the
            // loop could not tell apart by themselves.
            SCOPED_TRACE(std::string(core::ToString(c.address_space)) +
                         (uniform_first ? " after uniform" : ""));
            // Taken anew for each row, so a row is judged by what it adds and not by errors left
            // from earlier rows.
            const size_t reported_before = builder.Diagnostics().Count();
            // The second call checks that a repeated question gets the same answer, be it a pass
            // or a failure.
            for (int time = 0; time < 2; time++) {
                EXPECT_EQ(validator.AddressSpaceLayout(array, c.address_space, Source{}), c.valid);
            }
            // A report is due just for an invalid row whose failure is new. For uniform that is
            // true in the first round and false in the second, where the call before the loop has
            // already reported it.
            const bool reports = !c.valid && !uniform_first;
            // The two calls together may add one diagnostic at most. In the first round the
            // uniform row goes from 0 to 1, not to 2; in the second it starts at 1 and stays
            // there.
            EXPECT_EQ(builder.Diagnostics().Count(), reported_before + (reports ? 1u : 0u));
        }
        // Both rounds end with one error, from the uniform row in the first and from the call
        // before the loop in the second.
        EXPECT_EQ(builder.Diagnostics().ErrorCount(), 1u);
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
