// Tests of the predeclared types: template arguments, pointers, textures, array counts, strides
// and sizes, the nesting limit, address-space rules and the type errors.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/lang/wgsl/sem/array_count.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

/// An alias T declared as `type`, and the friendly name of the type it resolves to.
struct TypeCase {
    // Pasted after "alias T = ", so it can be any type expression that WGSL text can write.
    const char* type;
    const char* expected;
    // Goes before the alias, because enable directives must come ahead of every declaration. It
    // has to end its own line or statement. When left empty, the alias starts the source.
    const char* prefix = "";
};

// GoogleTest prints the parameter of a failing case through this operator. Without it the case
// would show up as raw bytes instead of the type under test.
std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
    return out << c.type;
}

class ResolverTypeTest : public testing::TestWithParam<TypeCase> {};

// Resolves one alias and compares the friendly name of its type. The name spells out the element
// type, address space, access and count, so a wrong default or a lost template argument shows up
// in the string.
TEST_P(ResolverTypeTest, Resolves) {
    const TypeCase& c = GetParam();
    // Must be alive before the program is resolved, so that an internal error raised on the way is
    // collected here and fails the last check.
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(std::string(c.prefix) + "alias T = " + c.type + ";");
    // Stops the test on an invalid program and prints its diagnostics, since the semantic lookup
    // below only makes sense for an alias that resolved.
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const core::type::Type* type = program.Sem().Get(FindNamed<ast::Alias>(program, "T"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->FriendlyName(), c.expected);
    EXPECT_TRUE(ice.Reports().empty());
}

// Shorthands resolve to their long form, so vec3f gives vec3<f32>. A pointer without an access
// gets the default of its address space: read_write for function and private, read for storage and
// uniform. A count written as 4u prints as plain 4. The f16 types and the read_write storage
// texture need their extension enabled, which is what the prefix supplies.
INSTANTIATE_TEST_SUITE_P(
    Types,
    ResolverTypeTest,
    testing::Values(
        TypeCase{"bool", "bool"},
        TypeCase{"vec3f", "vec3<f32>"},
        TypeCase{"vec2i", "vec2<i32>"},
        TypeCase{"vec4u", "vec4<u32>"},
        TypeCase{"vec3<bool>", "vec3<bool>"},
        TypeCase{"mat2x3<f32>", "mat2x3<f32>"},
        TypeCase{"mat4x2f", "mat4x2<f32>"},
        TypeCase{"mat3x3h", "mat3x3<f16>", "enable f16;\n"},
        TypeCase{"vec2h", "vec2<f16>", "enable f16;\n"},
        TypeCase{"atomic<i32>", "atomic<i32>"},
        TypeCase{"ptr<function, i32>", "ptr<function, i32, read_write>"},
        TypeCase{"ptr<storage, i32>", "ptr<storage, i32, read>"},
        TypeCase{"ptr<uniform, vec4<f32>>", "ptr<uniform, vec4<f32>, read>"},
        TypeCase{"ptr<storage, array<u32>, read_write>", "ptr<storage, array<u32>, read_write>"},
        TypeCase{"ptr<private, array<f32, 4>>", "ptr<private, array<f32, 4>, read_write>"},
        TypeCase{"array<f32>", "array<f32>"},
        TypeCase{"array<vec3<f32>, 4u>", "array<vec3<f32>, 4>"},
        TypeCase{"sampler", "sampler"},
        TypeCase{"sampler_comparison", "sampler_comparison"},
        TypeCase{"texture_2d<f32>", "texture_2d<f32>"},
        TypeCase{"texture_cube_array<i32>", "texture_cube_array<i32>"},
        TypeCase{"texture_multisampled_2d<u32>", "texture_multisampled_2d<u32>"},
        TypeCase{"texture_depth_2d_array", "texture_depth_2d_array"},
        TypeCase{"texture_depth_multisampled_2d", "texture_depth_multisampled_2d"},
        TypeCase{"texture_external", "texture_external"},
        TypeCase{"texture_storage_2d<rgba8unorm, write>", "texture_storage_2d<rgba8unorm, write>"},
        TypeCase{"texture_storage_3d<r32uint, read_write>",
                 "texture_storage_3d<r32uint, read_write>",
                 "enable brisalin_experimental_read_write_storage_texture;\n"},
        TypeCase{"texture_1d<f32>", "texture_1d<f32>"}));

/// The layout of an alias T of an array type.
struct ArrayCase {
    // Must name an array type, as the test casts the resolved type to Array and stops if that
    // gives null.
    const char* type;
    // Bytes from the start of one element to the start of the next, including the padding that
    // aligns the element.
    uint32_t stride;
    // The stride that follows from the element type alone. It equals the stride in each case here;
    // ExplicitStride covers an array where the two differ.
    uint32_t implicit_stride;
    // Stride times count in bytes. A runtime-sized array is laid out as if it had one element, so
    // array<f32> has size 4.
    uint32_t size;
    // Taken from the element type: 16 for vec3<f32> and mat3x3<f32>, 8 for vec2<f32>, 4 for f32.
    // The count has no effect on it.
    uint32_t align;
};

std::ostream& operator<<(std::ostream& out, const ArrayCase& c) {
    return out << c.type;
}

class ResolverArrayLayoutTest : public testing::TestWithParam<ArrayCase> {};

// Checks the four layout numbers of one array separately, so a failure tells which of them moved.
TEST_P(ResolverArrayLayoutTest, Layout) {
    const ArrayCase& c = GetParam();
    Program program = ResolveWgsl(std::string("alias T = ") + c.type + ";");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    auto* array = As<core::type::Array>(program.Sem().Get(FindNamed<ast::Alias>(program, "T")));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Stride(), c.stride);
    EXPECT_EQ(array->ImplicitStride(), c.implicit_stride);
    EXPECT_EQ(array->Size(), c.size);
    EXPECT_EQ(array->Align(), c.align);
}

// A vec3<f32> holds 12 bytes but aligns to 16, so its stride is 16 and four of them take 64. A
// mat3x3<f32> is three such columns, 48 bytes, and two take 96. The inner array of three vec2<f32>
// is 3 * 8 = 24 bytes, which becomes the stride of the outer one. The last case is the largest f32
// array whose size fits in 32 bits: 1073741823 * 4 = 0xfffffffc. One more element is an error case
// further down.
INSTANTIATE_TEST_SUITE_P(Arrays,
                         ResolverArrayLayoutTest,
                         testing::Values(ArrayCase{"array<f32, 4>", 4, 4, 16, 4},
                                         ArrayCase{"array<f32>", 4, 4, 4, 4},
                                         ArrayCase{"array<vec3<f32>, 4>", 16, 16, 64, 16},
                                         ArrayCase{"array<mat3x3<f32>, 2>", 48, 48, 96, 16},
                                         ArrayCase{"array<array<vec2<f32>, 3>, 2>", 24, 24, 48, 8},
                                         ArrayCase{"array<f32, 1073741823>", 4, 4, 0xfffffffc, 4}));

/// An array of four vec3<f32> with a @stride (which WGSL text cannot write; transforms do).
Program StridedArray(uint32_t stride) {
    ProgramBuilder b;
    // Only the attribute gets a real position; the other nodes have an empty one. The 1:12 in the
    // expected error therefore shows that the message points at the attribute.
    Source stride_source{{{1, 12}}};
    ast::Type array =
        b.ty.array(Source{}, b.ty.vec(Source{}, b.ty(b.Symbols().Register("f32")), 3), 4u,
                   Vector<const ast::Attribute*, 1>{b.Stride(stride_source, stride)});
    // The alias must be called T, because the test finds the array through that name.
    b.AST()->AddGlobalDeclaration(b.create<ast::Alias>(Source{}, b.Ident(Source{}, "T"), array));
    return Resolve(b);
}

// Covers both outcomes of a written stride. The element is 12 bytes with an alignment of 16, so 32
// is accepted, being large enough and a multiple of 16.
TEST(ResolverTypeTest, ExplicitStride) {
    Program program = StridedArray(32);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    auto* array = As<core::type::Array>(program.Sem().Get(FindNamed<ast::Alias>(program, "T")));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Stride(), 32u);
    // The implicit stride still reports what the element type alone would give, so comparing the
    // two tells whether a stride was written.
    EXPECT_EQ(array->ImplicitStride(), 16u);
    // The size follows the written stride: 4 * 32 = 128, not the 64 bytes of the same array
    // without the attribute.
    EXPECT_EQ(array->Size(), 128u);
    EXPECT_FALSE(array->IsStrideImplicit());

    // A stride of 8 breaks both halves of the rule: it is below the 12 bytes of the element and
    // not a multiple of 16.
    EXPECT_EQ(DiagnosticsOf(StridedArray(8)),
              "1:12 error: arrays decorated with the stride attribute must have a stride that is "
              "at least the size of the element type, and be a multiple of the element type's "
              "alignment value");
}

// An array count can be an override by name or an expression that uses one. The two give different
// count types, yet both must lead back to the same override through the array and through the
// variable.
TEST(ResolverTypeTest, OverrideSizedArrays) {
    // The count n * 2 is an expression and not a plain name, so the second array gets the unnamed
    // kind of count although it depends on n as well.
    Program program = ResolveWgsl(R"(
override n : i32 = 4;
var<workgroup> named : array<f32, n>;
var<workgroup> unnamed : array<f32, n * 2>;
)");
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    // Kept for the pointer comparisons below, which demand this very variable and not just one of
    // the same name.
    const sem::Variable* n = FindVariable(program, "n");
    for (auto [name, is_named] : {std::pair{"named", true}, std::pair{"unnamed", false}}) {
        // Adds the variable's name to a failure message, as both passes of the loop share the same
        // checks.
        SCOPED_TRACE(name);
        const sem::Variable* variable = FindVariable(program, name);
        // The type of a var is a reference to its store type, so the reference has to come off
        // before the cast to Array can succeed.
        auto* array = variable->Type()->UnwrapRef()->As<core::type::Array>();
        ASSERT_NE(array, nullptr);
        if (is_named) {
            auto* count = array->Count()->As<sem::NamedOverrideArrayCount>();
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->Variable(), n);
        } else {
            EXPECT_TRUE(array->Count()->Is<sem::UnnamedOverrideArrayCount>());
        }
        // The count is not fixed while the program is resolved, so the size is 0. The default of 4
        // for n is not used: the named array does not report 16.
        EXPECT_EQ(array->Size(), 0u);
        // Returned as a pointer, so it is checked for null before its length is read. The list
        // holds n once for either form of count.
        const sem::Info::OverrideList* overrides = program.Sem().ReferencedOverrides(array);
        ASSERT_NE(overrides, nullptr);
        ASSERT_EQ(overrides->Length(), 1u);
        EXPECT_EQ((*overrides)[0], n);
        // The variable refers to what its type refers to.
        const auto& of_variable = variable->As<sem::GlobalVariable>()->ReferencedOverrides();
        ASSERT_EQ(of_variable.Length(), 1u);
        EXPECT_EQ(of_variable[0], n);
    }
}

/// `count` arrays nested in one another around f32.
std::string NestedArrays(int count) {
    // Builds the text from the outside in, so NestedArrays(2) gives array<array<f32, 1>, 1>. A
    // count of 0 gives plain f32.
    std::string text;
    for (int i = 0; i < count; i++) {
        text += "array<";
    }
    text += "f32";
    // Must run as often as the first loop, so that each opened template list is closed.
    for (int i = 0; i < count; i++) {
        text += ", 1>";
    }
    return text;
}

TEST(ResolverTypeTest, ArrayNestingLimit) {
    // The reader's own limit is lower: build the nesting from aliases.
    std::string text = "alias A1 = array<f32, 1>;\n";
    // Each alias wraps the one before it, so the depth of A followed by i is i. A255 sits exactly
    // on the limit and A256 is one past it. With one alias on each line, the line number in the
    // error equals the depth.
    for (int i = 2; i <= 256; i++) {
        text += "alias A" + std::to_string(i) + " = array<A" + std::to_string(i - 1) + ", 1>;\n";
    }
    Program program = ResolveWgsl(text);
    // Compares the whole output, so this also shows that the 255 aliases before it report nothing.
    // Column 14 is where the array type starts after "alias A256 = ".
    EXPECT_EQ(DiagnosticsOf(program),
              "256:14 error: array has nesting depth of 256, maximum is 255");
    // The limit is inclusive: A255 keeps its type even though the program as a whole is invalid.
    EXPECT_NE(program.Sem().Get(FindNamed<ast::Alias>(program, "A255")), nullptr);
    // A vector element counts one level and a matrix two.
    Program vectors =
        ResolveWgsl("alias A = " + NestedArrays(3) + ";\nalias V = array<vec4<f32>, 2>;");
    EXPECT_TRUE(vectors.IsValid()) << DiagnosticsOf(vectors);
}

// The expected strings hold the full diagnostics with notes and positions, so rewording a message
// or adding a texel format means updating them. "alias T = " is ten characters long, which is why
// so many errors start at column 11; an argument further in has its own column, such as 24 for the
// array in ptr<private, array<f32>>. The byte size error is one f32 past the largest array:
// 1073741824 * 4 = 0x100000000. A count of 65536 fails in a function variable, as the bound there
// is exclusive.
INSTANTIATE_TEST_SUITE_P(
    Types,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"alias T = f32<i32>;", "1:11 error: type 'f32' does not take template arguments"},
        ErrorCase{"alias T = vec3f<i32>;",
                  "1:11 error: type 'vec3f' does not take template arguments"},
        ErrorCase{"alias T = vec3<f32, i32>;", "1:11 error: 'vec3' requires 1 template arguments"},
        ErrorCase{"alias T = ptr<function>;",
                  "1:11 error: 'ptr' requires at least 2 template arguments"},
        ErrorCase{"alias T = ptr<function, i32, read, read>;",
                  "1:11 error: 'ptr' requires at most 3 template arguments"},
        ErrorCase{"alias T = vec3;", "1:15 error: expected '<' for 'vec3'"},
        ErrorCase{"alias T = vec2h;", "1:11 error: f16 type used without 'f16' extension enabled"},
        ErrorCase{"alias T = mat2x2<i32>;",
                  "1:11 error: matrix element type must be 'f32' or 'f16'"},
        ErrorCase{"alias T = vec3<vec3<f32>>;",
                  "1:11 error: vector element type must be 'bool', 'f32', 'f16', 'i32' or 'u32'"},
        ErrorCase{"alias T = ptr<private, array<f32>>;",
                  "1:24 error: runtime-sized arrays can only be used in the <storage> address "
                  "space\n1:11 note: while instantiating ptr<private, array<f32>, read_write>"},
        // The pointer's own check lays its store type out first: a uniform array of f32 fails
        // on its stride before the runtime-sized array is looked at, and one of vec4 reaches it.
        ErrorCase{"alias T = ptr<uniform, array<f32>>;",
                  "1:11 error: uniform storage requires that array elements are aligned to 16 "
                  "bytes, but array element of type 'f32' has a stride of 4 bytes. Consider using "
                  "a vector or struct as the element type instead."},
        ErrorCase{"alias T = ptr<uniform, array<vec4<f32>>>;",
                  "1:24 error: runtime-sized arrays can only be used in the <storage> address "
                  "space\n1:11 note: while instantiating ptr<uniform, array<vec4<f32>>, read>"},
        ErrorCase{"alias T = texture_storage_2d<rgba8unorm>;",
                  "1:11 error: 'texture_storage_2d' requires 2 template arguments"},
        ErrorCase{"alias T = texture_storage_2d<f32, write>;",
                  "1:30 error: cannot use type 'f32' as texel format"},
        ErrorCase{"alias T = texture_storage_2d<rgba8unrom, write>;",
                  "1:30 error: unresolved texel format 'rgba8unrom'\n"
                  "1:30 note: Did you mean 'rgba8unorm'?\n"
                  "Possible values: 'bgra8unorm', 'r32float', 'r32sint', 'r32uint', "
                  "'rg32float', 'rg32sint', 'rg32uint', 'rgba16float', 'rgba16sint', "
                  "'rgba16uint', 'rgba32float', 'rgba32sint', 'rgba32uint', 'rgba8sint', "
                  "'rgba8snorm', 'rgba8uint', 'rgba8unorm'"},
        ErrorCase{"alias T = ptr<function, i32, raed>;",
                  "1:30 error: unresolved access 'raed'\n1:30 note: Did you mean 'read'?\n"
                  "Possible values: 'read', 'read_write', 'write'"},
        ErrorCase{"alias T = ptr<read, i32>;",
                  "1:15 error: cannot use access 'read' as address space"},
        ErrorCase{"alias T = texture_storage_2d<rgba8unorm, function>;",
                  "1:42 error: cannot use address space 'function' as access"},
        ErrorCase{"alias T = vec3<1>;",
                  "1:16 error: cannot use value expression of type 'abstract-int' as type"},
        ErrorCase{"alias T = array<f32, 0>;", "1:22 error: array count (0) must be greater than 0"},
        ErrorCase{"alias T = array<f32, -1>;",
                  "1:22 error: array count (-1) must be greater than 0"},
        ErrorCase{"alias T = array<f32, 4.0>;",
                  "1:22 error: array count must evaluate to a constant integer expression, but is "
                  "type 'f32'"},
        ErrorCase{"fn f() { let n = 4; var a : array<f32, n>; }",
                  "1:40 error: array count must evaluate to a constant integer expression or "
                  "override variable"},
        ErrorCase{"alias T = array<f32, 1073741824>;",
                  "1:22 error: array byte size (0x100000000) must not exceed 0xffffffff bytes"},
        ErrorCase{"fn f() { var a : array<f32, 65536>; }",
                  "1:18 error: array count (65536) must be less than 65536\n"
                  "1:10 note: while instantiating 'var' a"},
        ErrorCase{"var<workgroup> a : array<f32>;",
                  "1:20 error: runtime-sized arrays can only be used in the <storage> address "
                  "space\n1:16 note: while instantiating 'var' a"},
        ErrorCase{"struct S { b : bool }\n@group(0) @binding(0) var<uniform> u : S;",
                  "1:16 error: Type 'bool' cannot be used in address space 'uniform' as it is "
                  "non-host-shareable\n1:12 note: while analyzing structure member S.b\n"
                  "2:36 note: while instantiating 'var' u"},
        ErrorCase{"var<pixel_local> p : u32;",
                  "1:5 error: 'pixel_local' address space requires the "
                  "'brisalin_experimental_pixel_local' extension enabled"},
        ErrorCase{"fn f() { let p = 1; var v : p; }",
                  "1:29 error: cannot use let 'p' as type\n1:14 note: let 'p' declared here"},
        ErrorCase{"struct S { a : i32 }\nfn f() { let y = S; }",
                  "2:18 error: cannot use type 'S' as value\n1:1 note: struct 'S' declared here\n"
                  "2:19 note: are you missing '()' for value constructor?"},
        ErrorCase{"fn g() {}\nfn f() { let y = g; }",
                  "2:18 error: cannot use function 'g' as value\n"
                  "1:1 note: function 'g' declared here"}));

// The accepting side of the address-space rules, next to the error cases that reject the same
// kinds of type in other spaces.
TEST(ResolverTypeTest, LargeArraysOnlyInStorage) {
    // The storage array has 65536 elements, which other address spaces refuse, and the private one
    // has 65535, the highest count they take.
    Program accepted = ResolveWgsl(
        "@group(0) @binding(0) var<storage> a : array<f32, 65536>;\n"
        "var<private> b : array<f32, 65535>;\n");
    EXPECT_TRUE(accepted.IsValid()) << DiagnosticsOf(accepted);
    // A bool is not host-shareable, but the private address space does not ask for that. The same
    // structure in a uniform variable is an error case above.
    Program private_struct = ResolveWgsl("struct S { b : bool }\nvar<private> p : S;");
    EXPECT_TRUE(private_struct.IsValid()) << DiagnosticsOf(private_struct);
}

}  // namespace
}  // namespace kest::wgsl::resolver
