// Tests of structure resolution: member layout with @offset, @align and @size, the limits, the
// structure errors, and the layouts cross-checked against glslang's std430 and std140 rules.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/glslang_layout_for_testing.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {
namespace {

/// One member's place in its structure.
struct MemberLayout {
    uint32_t offset;
    uint32_t align;
    uint32_t size;
};

/// A structure S declared in `wgsl`, and its layout.
struct LayoutCase {
    // May declare other types, constants or an enable directive before S, which is looked up by
    // name.
    const char* wgsl;
    std::vector<MemberLayout> members;
    uint32_t align;
    uint32_t size;
    // End of the last member before the size is rounded up to the alignment, such as 20 against a
    // size of 32.
    uint32_t size_no_padding;
};

// Lets googletest print the WGSL text of a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.wgsl;
}

class ResolverStructLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Resolves the text and compares S member by member, then as a whole. Besides the numbers, it
// checks what Structure sets up on the way: the running index and the pointer from a member back
// to S.
TEST_P(ResolverStructLayoutTest, Layout) {
    const LayoutCase& c = GetParam();
    // Created before resolving, so that an internal compiler error raised on the way is captured
    // and shows up in the last check.
    ICECaptureForTesting ice;
    Program program = ResolveWgsl(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Struct* s = FindStruct(program, "S");
    ASSERT_NE(s, nullptr);
    // Fatal on a mismatch, since the loop below indexes the real members by the expected count.
    ASSERT_EQ(s->Members().Length(), c.members.size());
    for (size_t i = 0; i < c.members.size(); i++) {
        SCOPED_TRACE(s->Members()[i]->Name().Name());
        EXPECT_EQ(s->Members()[i]->Index(), i);
        EXPECT_EQ(s->Members()[i]->Offset(), c.members[i].offset);
        EXPECT_EQ(s->Members()[i]->Align(), c.members[i].align);
        EXPECT_EQ(s->Members()[i]->Size(), c.members[i].size);
        EXPECT_EQ(s->Members()[i]->Struct(), s);
    }
    EXPECT_EQ(s->Align(), c.align);
    EXPECT_EQ(s->Size(), c.size);
    EXPECT_EQ(s->SizeNoPadding(), c.size_no_padding);
    EXPECT_TRUE(ice.Reports().empty());
}

// In the first case c lands at 28, right behind the 12 bytes of b. A mat3x3<f32> has three columns
// 16 bytes apart, so it fills 48 bytes, and array<vec3<f32>, 2> fills 32. T ends at 28 and is
// padded to 32, which puts the member behind it at 48, not 44. In the last case b starts at 4 with
// size 8, so S ends at 12 and is padded to 16.
INSTANTIATE_TEST_SUITE_P(
    Layouts,
    ResolverStructLayoutTest,
    testing::Values(
        LayoutCase{"struct S { a : f32, b : vec3<f32>, c : f32 }",
                   {{0, 4, 4}, {16, 16, 12}, {28, 4, 4}},
                   16,
                   32,
                   32},
        LayoutCase{"struct S { a : f32, @align(16) b : f32 }",
                   {{0, 4, 4}, {16, 16, 4}},
                   16,
                   32,
                   20},
        LayoutCase{"struct S { @size(16) a : f32, b : f32 }", {{0, 4, 16}, {16, 4, 4}}, 4, 20, 20},
        LayoutCase{"struct S { a : vec2<f32>, b : mat3x3<f32>, c : u32 }",
                   {{0, 8, 8}, {16, 16, 48}, {64, 4, 4}},
                   16,
                   80,
                   68},
        LayoutCase{"struct S { a : f32, b : array<vec3<f32>, 2>, c : atomic<u32> }",
                   {{0, 4, 4}, {16, 16, 32}, {48, 4, 4}},
                   16,
                   64,
                   52},
        LayoutCase{"enable f16;\nstruct S { a : f16, b : vec3<f16>, c : f16 }",
                   {{0, 2, 2}, {8, 8, 6}, {14, 2, 2}},
                   8,
                   16,
                   16},
        LayoutCase{"struct T { x : f32, y : vec3<f32> }\nstruct S { a : f32, t : T, b : f32 }",
                   {{0, 4, 4}, {16, 16, 32}, {48, 4, 4}},
                   16,
                   64,
                   52},
        LayoutCase{"struct S { a : u32, tail : array<f32> }", {{0, 4, 4}, {4, 4, 4}}, 4, 8, 8},
        // A constant expression may give the attribute's value.
        LayoutCase{"const k = 4;\nstruct S { @align(k * 2) a : f32, @size(k + 4u) b : f32 }",
                   {{0, 8, 4}, {4, 4, 8}},
                   8,
                   16,
                   12}));

/// `count` structures, each holding the one before it: S1 has depth 1, S<count> depth `count`.
std::string NestedStructs(int count) {
    // S1 sits outside the loop because it holds a scalar; from 2 on, a structure can name the one
    // before. Each declaration takes one line, so S<n> starts on line n, which the expected
    // position of the depth error counts on.
    std::string text = "struct S1 { a : f32 }\n";
    for (int i = 2; i <= count; i++) {
        text += "struct S" + std::to_string(i) + " { a : S" + std::to_string(i - 1) + " }\n";
    }
    return text;
}

/// A structure S of `count` f32 members.
std::string WideStruct(int count) {
    // Everything stays on one line, so an error about S itself is at 1:1. WGSL allows the comma
    // after the last member.
    std::string text = "struct S {";
    for (int i = 0; i < count; i++) {
        text += " m" + std::to_string(i) + " : f32,";
    }
    return text + " }\n";
}

/// What a struct { a : vec3<f32>, @offset(<offset>) <extra> b : f32 } made by a builder gives:
/// WGSL text has no @offset, transforms write it.
struct OffsetCase {
    // Becomes the end of the test's name, so googletest needs it to be unique and made of letters,
    // digits or underscores.
    const char* name;
    /// Makes the offset expression.
    const ast::Expression* (*offset)(ProgramBuilder& b);
    /// Also gives b a @size(4).
    bool with_size;
    /// The offset of b, or 0 when the structure is rejected.
    uint32_t expected_offset;
    const char* diagnostics;
};

class ResolverStructOffsetTest : public testing::TestWithParam<OffsetCase> {};

// Builds the structure node by node, resolves it, and compares the diagnostics and the place of b.
// Just the @offset attribute and b itself get a position, so column 20 or 40 in the message tells
// which of them the error was reported at.
TEST_P(ResolverStructOffsetTest, OffsetAttribute) {
    const OffsetCase& c = GetParam();
    ICECaptureForTesting ice;
    ProgramBuilder b;
    Source attribute_source;
    attribute_source.range.begin = {1, 20};
    Vector<const ast::Attribute*, 2> attributes;
    attributes.Push(b.create<ast::StructMemberOffsetAttribute>(attribute_source, c.offset(b)));
    if (c.with_size) {
        // 4 is the size of an f32, so this @size is valid by itself and the clash with @offset is
        // the error left to report.
        attributes.Push(b.MemberSize(Source{}, b.Expr(4)));
    }
    Source member_source;
    member_source.range.begin = {1, 40};
    // a fills 12 bytes, which makes 12 the lowest offset that b can ask for.
    const ast::Struct* structure =
        b.Struct(Source{}, b.Ident(Source{}, "S"),
                 Vector<const ast::StructMember*, 2>{
                     b.Member(Source{}, b.Ident(Source{}, "a"),
                              b.ty.vec(Source{}, b.ty(b.Symbols().Register("f32")), 3)),
                     b.Member(member_source, b.Ident(Source{}, "b"),
                              b.ty(b.Symbols().Register("f32")), attributes)});
    // Has to come before Resolve, which works on the declarations of the module.
    b.AST()->AddGlobalDeclaration(structure);
    Program program = Resolve(b);
    EXPECT_EQ(DiagnosticsOf(program), c.diagnostics);
    // 0 can serve as the mark for a rejected structure, because a takes up the first 12 bytes and
    // b cannot land there.
    if (c.expected_offset != 0) {
        const sem::Struct* s = program.Sem().Get<sem::Struct>(structure);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Members()[1]->Offset(), c.expected_offset);
    }
    EXPECT_TRUE(ice.Reports().empty());
}

// Offset 12 meets the end of a exactly, 13 is past it and gets rounded up to the f32 alignment of
// 4, and 8 falls inside a. In WithSize, 16 would be a valid offset, so the pairing with @size
// alone causes the error.
INSTANTIATE_TEST_SUITE_P(
    Offsets,
    ResolverStructOffsetTest,
    testing::Values(
        OffsetCase{"AtTheEnd",
                   [](ProgramBuilder& b) -> const ast::Expression* { return b.Expr(12); }, false,
                   12, ""},
        OffsetCase{"RoundedUpToTheAlignment",
                   [](ProgramBuilder& b) -> const ast::Expression* {
                       // Without a suffix this is an abstract integer, which has to become an i32
                       // before it can pass the type check.
                       return b.Literal(Source{}, int64_t{13},
                                        ast::IntLiteralExpression::Suffix::kNone);
                   },
                   false, 16, ""},
        OffsetCase{"BeforeTheEnd",
                   [](ProgramBuilder& b) -> const ast::Expression* { return b.Expr(8); }, false, 0,
                   "1:20 error: offsets must be in ascending order"},
        // A negative or fractional offset is no offset, instead of one that wraps around.
        OffsetCase{"Negative",
                   [](ProgramBuilder& b) -> const ast::Expression* { return b.Expr(-4); }, false, 0,
                   "1:20 error: @offset value must be non-negative"},
        OffsetCase{"Fractional",
                   [](ProgramBuilder& b) -> const ast::Expression* {
                       // Cut to an integer, 16.5 would be the valid offset 16; the type check
                       // refuses it before the number is read.
                       return b.Literal(Source{}, 16.5, ast::FloatLiteralExpression::Suffix::kNone);
                   },
                   false, 0, "1:20 error: @offset must be an i32 or u32 value"},
        OffsetCase{"WithSize",
                   [](ProgramBuilder& b) -> const ast::Expression* { return b.Expr(16); }, true, 0,
                   "1:40 error: @offset cannot be used with @align or @size"}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

TEST(ResolverStructTest, NestingDepthLimit) {
    Program accepted = ResolveWgsl(NestedStructs(255));
    EXPECT_TRUE(accepted.IsValid()) << DiagnosticsOf(accepted);
    Program rejected = ResolveWgsl(NestedStructs(256));
    EXPECT_EQ(DiagnosticsOf(rejected),
              "256:1 error: struct 'S256' has nesting depth of 256, maximum is 255");
}

TEST(ResolverStructTest, MemberCountLimit) {
    Program accepted = ResolveWgsl(WideStruct(16383));
    // Cuts the message to 200 characters, since the diagnostics for thousands of members could be
    // very long.
    EXPECT_TRUE(accepted.IsValid()) << DiagnosticsOf(accepted).substr(0, 200);
    Program rejected = ResolveWgsl(WideStruct(16384));
    // The count is tested before the members are resolved, so a single error at the struct's own
    // position is expected.
    EXPECT_EQ(DiagnosticsOf(rejected), "1:1 error: struct 'S' has 16384 members, maximum is 16383");
}

// An attribute's position starts at its name, after the @, hence column 13 for an @ in column 12.
// The two large arrays take 2^31 bytes apiece. With just these, the offsets fit and the total of
// 2^32 is the error, reported at the struct. A third member would start at 2^32, so its own offset
// fails first, at column 66.
INSTANTIATE_TEST_SUITE_P(
    Structures,
    ResolverErrorTest,
    testing::Values(
        ErrorCase{"struct S { @size(2) a : f32 }",
                  "1:13 error: @size must be at least as big as the type's size (4)"},
        ErrorCase{"struct S { @size(0) a : f32 }", "1:13 error: @size must be a positive integer"},
        ErrorCase{"struct S { @size(-4) a : f32 }", "1:13 error: @size must be a positive integer"},
        ErrorCase{"struct S { @size(4.0) a : f32 }",
                  "1:13 error: @size must be an i32 or u32 value"},
        ErrorCase{"struct S { @align(3) a : f32 }",
                  "1:13 error: @align value must be a positive, power-of-two integer"},
        ErrorCase{"struct S { @align(0) a : f32 }",
                  "1:13 error: @align value must be a positive, power-of-two integer"},
        ErrorCase{"struct S { @align(-8) a : f32 }",
                  "1:13 error: @align value must be a positive, power-of-two integer"},
        ErrorCase{"struct S { @align(4.0) a : f32 }",
                  "1:13 error: @align must be an i32 or u32 value"},
        ErrorCase{"struct S { x : f32, y : i32, x : u32 }",
                  "1:30 error: redefinition of 'x'\n1:12 note: previous definition is here"},
        ErrorCase{"struct S { t : texture_2d<f32> }",
                  "1:12 error: texture_2d<f32> cannot be used as the type of a structure member"},
        ErrorCase{"struct S { a : array<f32, 536870912>, b : array<f32, 536870912> }",
                  "1:1 error: struct size (0x100000000) must not exceed 0xffffffff bytes"},
        ErrorCase{"struct S { a : array<f32, 536870912>, b : array<f32, 536870912>, c : f32 }",
                  "1:66 error: struct member offset (0x100000000) must not exceed 0xffffffff "
                  "bytes"},
        ErrorCase{"struct S { @location(0) @group(1) a : f32 }",
                  "1:26 error: @group is not valid for struct members"},
        ErrorCase{"override o = 4;\nstruct S { @align(o) a : f32 }",
                  "2:19 error: @align requires a const-expression, but expression is an "
                  "override-expression"}));

/// A structure B written in WGSL and in GLSL, whose layouts must agree.
struct GlslangCase {
    const char* name;
    const char* wgsl;
    // Has the same members in the same order, with layout qualifiers where the GLSL rules alone
    // would not give the WGSL place.
    const char* glsl;
};

class ResolverStructGlslangTest : public testing::TestWithParam<GlslangCase> {};

// Checks the layout rules against a second implementation: the checker takes the GLSL block and
// the structure that Resolver::Structure laid out, so the expected numbers are not written by
// hand.
TEST_P(ResolverStructGlslangTest, LayoutMatches) {
    core::type::glslang_layout::Checker checker;
    // The comparison needs external tools; where they are absent the test is skipped rather than
    // failed.
    if (!checker.Available()) {
        GTEST_SKIP() << "glslangValidator or spirv-dis is not installed";
    }
    Program program = ResolveWgsl(GetParam().wgsl);
    ASSERT_TRUE(program.IsValid()) << DiagnosticsOf(program);
    const sem::Struct* block = FindStruct(program, "B");
    ASSERT_NE(block, nullptr);
    checker.Check(GetParam().glsl, block);
    // Guards against a pass in which nothing was compared: one comparison per member of B is the
    // least expected.
    EXPECT_GE(checker.Checked(), static_cast<int>(block->Members().Length()));
}

// GLSL has no counterpart to @size, so the following member gets an explicit offset. In
// LayoutAttributes, b is at 32 and ends at 40, c takes 32 bytes from there, and d lands at 72. In
// UniformPaddedScalars, d at 32 with @size(16) puts e at 48. The arrays in the uniform cases hold
// vec4<f32> or Inner, whose stride is a multiple of 16 already; std140 would spread an array of
// f32 to 16 bytes per element, where WGSL uses 4.
INSTANTIATE_TEST_SUITE_P(
    Std430AndStd140,
    ResolverStructGlslangTest,
    testing::Values(
        GlslangCase{"ScalarsAndVectors",
                    "struct B { a : f32, b : vec3<f32>, c : f32, d : vec2<f32>, e : vec4<f32>, "
                    "f : i32, g : vec3<u32>, h : vec2<i32>, i : u32 }",
                    "layout(std430, binding = 0) buffer B { float a; vec3 b; float c; vec2 d; "
                    "vec4 e; int f; uvec3 g; ivec2 h; uint i; } b;"},
        GlslangCase{"Matrices",
                    "struct B { s : f32, m22 : mat2x2<f32>, m23 : mat2x3<f32>, m24 : mat2x4<f32>, "
                    "t : f32, m32 : mat3x2<f32>, m33 : mat3x3<f32>, m34 : mat3x4<f32>, u : f32, "
                    "m42 : mat4x2f, m43 : mat4x3f, m44 : mat4x4f, v : f32 }",
                    "layout(std430, binding = 0) buffer B { float s; mat2x2 m22; mat2x3 m23; "
                    "mat2x4 m24; float t; mat3x2 m32; mat3x3 m33; mat3x4 m34; float u; "
                    "mat4x2 m42; mat4x3 m43; mat4x4 m44; float v; } b;"},
        GlslangCase{"Arrays",
                    "struct B { a : array<f32, 3>, b : array<vec3<f32>, 2>, "
                    "c : array<mat3x3<f32>, 2>, d : array<array<f32, 3>, 2>, "
                    "e : array<array<vec3<f32>, 2>, 2>, f : array<mat2x3<f32>, 3>, g : f32, "
                    "tail : array<vec2<f32>> }",
                    "layout(std430, binding = 0) buffer B { float a[3]; vec3 b[2]; mat3 c[2]; "
                    "float d[2][3]; vec3 e[2][2]; mat2x3 f[3]; float g; vec2 tail[]; } b;"},
        GlslangCase{"NestedStructures",
                    "struct Inner { x : f32, y : vec3<f32> }\n"
                    "struct Outer { p : vec2<f32>, q : Inner, r : array<Inner, 2>, s : f32, "
                    "m : mat3x2<f32> }\n"
                    "struct B { a : f32, o : Outer, arr : array<Outer, 2>, t : Inner, u : f32 }",
                    "struct Inner { float x; vec3 y; };\n"
                    "struct Outer { vec2 p; Inner q; Inner r[2]; float s; mat3x2 m; };\n"
                    "layout(std430, binding = 0) buffer B { float a; Outer o; Outer arr[2]; "
                    "Inner t; float u; } b;"},
        GlslangCase{"HalfPrecision",
                    "enable f16;\nstruct B { a : f16, b : vec3<f16>, c : f16, d : vec2<f16>, "
                    "e : array<f16, 3>, f : mat3x3<f16>, g : mat2x2<f16>, h : vec4<f16> }",
                    "layout(std430, binding = 0) buffer B { float16_t a; f16vec3 b; float16_t c; "
                    "f16vec2 d; float16_t e[3]; f16mat3 f; f16mat2 g; f16vec4 h; } b;"},
        GlslangCase{"LayoutAttributes",
                    "struct B { a : f32, @align(32) b : vec2<f32>, @size(32) c : f32, d : f32, "
                    "@align(64) e : vec4<f32> }",
                    "layout(std430, binding = 0) buffer B { float a; layout(align = 32) vec2 b; "
                    "float c; layout(offset = 72) float d; layout(align = 64) vec4 e; } b;"},
        // Structures that WGSL accepts in the uniform address space lay out as std140 does.
        GlslangCase{"UniformBlock",
                    "struct Inner { v : vec3<f32>, s : f32 }\n"
                    "struct B { a : f32, @align(16) inner : Inner, m : mat3x3<f32>, "
                    "arr : array<vec4<f32>, 3>, t : f32, @align(16) w : array<Inner, 2>, "
                    "z : vec2<f32> }",
                    "struct Inner { vec3 v; float s; };\n"
                    "layout(std140, binding = 0) uniform B { float a; Inner inner; mat3 m; "
                    "vec4 arr[3]; float t; Inner w[2]; vec2 z; } b;"},
        GlslangCase{"UniformPaddedScalars",
                    "struct B { a : u32, @align(16) b : vec3<i32>, c : i32, @size(16) d : f32, "
                    "@align(16) e : mat2x4<f32> }",
                    "layout(std140, binding = 0) uniform B { uint a; ivec3 b; int c; float d; "
                    "layout(offset = 48) mat2x4 e; } b;"}),
    [](const testing::TestParamInfo<GlslangCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kest::wgsl::resolver
