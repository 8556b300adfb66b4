// Cross-checks structure layout against glslang: the storage-buffer layout of WGSL matches the
// std430 rules of GLSL for the types both languages have, so the offsets, array strides and
// matrix strides that glslangValidator decorates a std430 block with must equal those of the
// equivalent structure made here. Runs only where glslangValidator and spirv-dis are installed.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/glslang_layout_for_testing.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::type {
namespace {

// Each test builds one structure twice, once through the type manager and once as GLSL text, and
// hands both to Check, which has the checker compile the text and walk the two layouts side by
// side. Members are paired by position, not by name, so both declarations must list them in the
// same order, and the GLSL block must be called B to be found. A test then tests the number of
// comparisons made, since a walk that stopped early or met a type it doesn't descend into would
// compare less without necessarily reporting it.
class LayoutGlslangTest : public testing::Test {
  protected:
    // Skipping here keeps the test body from running. Without the tools the checker never makes
    // its scratch directory, and Check would fail instead of skipping.
    void SetUp() override {
        if (!checker_.Available()) {
            GTEST_SKIP() << "glslangValidator or spirv-dis is not installed";
        }
    }

    // A fatal assertion inside the checker only returns from the checker, so the count is still
    // copied and the test body carries on. The count is a running total: a second call in the same
    // test would add to it.
    void Check(const std::string& glsl, const Struct* block) {
        checker_.Check(glsl, block);
        checked_ = checker_.Checked();
    }

    Symbol Sym(const char* name) { return symbols_.Register(name); }

    // Holds the scratch directory of one test, made on construction and removed with the fixture.
    glslang_layout::Checker checker_;
    SymbolTable symbols_{GenerationID::New()};
    Manager types_;
    int checked_ = 0;
};

// A vec3 is aligned to 16 but fills only 12 bytes, so b takes 16 to 28 and c follows directly at
// 28. The vec4 e then moves from 40 up to 48, and g from 68 up to 80.
TEST_F(LayoutGlslangTest, ScalarsAndVectors) {
    auto* f32 = types_.GetF32();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f32},
                                              {Sym("b"), types_.GetVec3(f32)},
                                              {Sym("c"), f32},
                                              {Sym("d"), types_.GetVec2(f32)},
                                              {Sym("e"), types_.GetVec4(f32)},
                                              {Sym("f"), types_.GetI32()},
                                              {Sym("g"), types_.GetVec3(types_.GetU32())},
                                              {Sym("h"), types_.GetVec2(types_.GetI32())}});
    Check(
        "layout(std430, binding = 0) buffer B { float a; vec3 b; float c; vec2 d; vec4 e; "
        "int f; uvec3 g; ivec2 h; } b;",
        block);
    // One offset for each member; scalars and vectors have no stride to compare.
    EXPECT_EQ(checked_, 8);
}

// In both notations the first digit is the number of columns: m23 is two vec3 columns, 32 bytes at
// stride 16, while m32 is three vec2 columns, 24 bytes at stride 8. The lone floats push the next
// matrix off its alignment, as with m32, which goes from 100 to 104.
TEST_F(LayoutGlslangTest, MatricesOfEveryShape) {
    auto* f32 = types_.GetF32();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("s"), f32},
                                              {Sym("m22"), types_.GetMat2x2(f32)},
                                              {Sym("m23"), types_.GetMat2x3(f32)},
                                              {Sym("m24"), types_.GetMat2x4(f32)},
                                              {Sym("t"), f32},
                                              {Sym("m32"), types_.GetMat3x2(f32)},
                                              {Sym("m33"), types_.GetMat3x3(f32)},
                                              {Sym("m34"), types_.GetMat3x4(f32)},
                                              {Sym("u"), f32},
                                              {Sym("m42"), types_.GetMat4x2(f32)},
                                              {Sym("m43"), types_.GetMat4x3(f32)},
                                              {Sym("m44"), types_.GetMat4x4(f32)},
                                              {Sym("v"), f32}});
    Check(
        "layout(std430, binding = 0) buffer B { float s; mat2x2 m22; mat2x3 m23; mat2x4 m24; "
        "float t; mat3x2 m32; mat3x3 m33; mat3x4 m34; float u; mat4x2 m42; mat4x3 m43; "
        "mat4x4 m44; float v; } b;",
        block);
    // Thirteen member offsets and nine matrix strides.
    EXPECT_EQ(checked_, 13 + 9);
}

TEST_F(LayoutGlslangTest, NestedArrays) {
    auto* f32 = types_.GetF32();
    // The manager takes the inner array first, GLSL writes the outer count first: two arrays of
    // three floats are d[2][3], with strides 12 and 4. The runtime array has to come last in the
    // block.
    auto* block = types_.GetStruct(
        Sym("B"), {{Sym("a"), types_.array(f32, 3)},
                   {Sym("b"), types_.array(types_.GetVec3(f32), 2)},
                   {Sym("c"), types_.array(types_.GetMat3x3(f32), 2)},
                   {Sym("d"), types_.array(types_.array(f32, 3), 2)},
                   {Sym("e"), types_.array(types_.array(types_.GetVec3(f32), 2), 2)},
                   {Sym("f"), types_.array(types_.GetMat2x3(f32), 3)},
                   {Sym("g"), f32},
                   {Sym("tail"), types_.GetRuntimeArray(types_.GetVec2(f32))}});
    Check(
        "layout(std430, binding = 0) buffer B { float a[3]; vec3 b[2]; mat3 c[2]; float d[2][3]; "
        "vec3 e[2][2]; mat2x3 f[3]; float g; vec2 tail[]; } b;",
        block);
    // The walk makes 19 comparisons: eight offsets, nine array strides, with d and e giving two
    // each, and the matrix strides of c and f.
    EXPECT_GE(checked_, 8 + 10);
}

TEST_F(LayoutGlslangTest, NestedStructures) {
    auto* f32 = types_.GetF32();
    // Inner ends at 28 and is padded to 32, its alignment being 16. That padding shows in the
    // stride of r and in the offset of u, which is 480 rather than 476.
    auto* inner =
        types_.GetStruct(Sym("Inner"), {{Sym("x"), f32}, {Sym("y"), types_.GetVec3(f32)}});
    auto* outer = types_.GetStruct(Sym("Outer"), {{Sym("p"), types_.GetVec2(f32)},
                                                  {Sym("q"), inner},
                                                  {Sym("r"), types_.array(inner, 2)},
                                                  {Sym("s"), f32},
                                                  {Sym("m"), types_.GetMat3x2(f32)}});
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f32},
                                              {Sym("o"), outer},
                                              {Sym("arr"), types_.array(outer, 2)},
                                              {Sym("t"), inner},
                                              {Sym("u"), f32}});
    Check(
        "struct Inner { float x; vec3 y; };\n"
        "struct Outer { vec2 p; Inner q; Inner r[2]; float s; mat3x2 m; };\n"
        "layout(std430, binding = 0) buffer B { float a; Outer o; Outer arr[2]; Inner t; "
        "float u; } b;",
        block);
    // The stride of an array of structures is the structure's size.
    EXPECT_EQ(outer->Size(), types_.array(outer, 2)->Stride());
    // Shared structures are walked again wherever they occur, so one visit to Outer alone adds 11
    // comparisons.
    EXPECT_GE(checked_, 20);
}

// The same rules at half the scale: b is aligned to 8 and ends at 14, where c fits, and the
// columns of f are 8 bytes apart.
TEST_F(LayoutGlslangTest, HalfPrecision) {
    auto* f16 = types_.GetF16();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f16},
                                              {Sym("b"), types_.GetVec3(f16)},
                                              {Sym("c"), f16},
                                              {Sym("d"), types_.GetVec2(f16)},
                                              {Sym("e"), types_.array(f16, 3)},
                                              {Sym("f"), types_.GetMat3x3(f16)},
                                              {Sym("g"), types_.GetMat2x2(f16)},
                                              {Sym("h"), types_.GetVec4(f16)}});
    Check(
        "layout(std430, binding = 0) buffer B { float16_t a; f16vec3 b; float16_t c; "
        "f16vec2 d; float16_t e[3]; f16mat3 f; f16mat2 g; f16vec4 h; } b;",
        block);
    // Eight offsets, the array stride of e and the matrix strides of f and g.
    EXPECT_GE(checked_, 8 + 3);
}

TEST_F(LayoutGlslangTest, MembersWithExplicitAlignAndSize) {
    // struct B { a: f32, @align(32) b: vec2<f32>, @size(32) ... } as the resolver lays it out:
    // b is aligned to 32 and given 32 bytes, so c starts at 64.
    auto* f32 = types_.GetF32();
    auto* d_type = types_.array(types_.array(f32, 3), 2);
    // The members are built by hand because GetStruct derives offsets from the types alone and
    // would put b at 8. The numbers are index, offset, alignment and size.
    kest::Vector<const StructMember*, 4> members{
        types_.Get<StructMember>(Sym("a"), f32, 0u, 0u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("b"), types_.GetVec2(f32), 1u, 32u, 32u, 32u,
                                 StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("c"), f32, 2u, 64u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("d"), d_type, 3u, 68u, 4u, 24u, StructMemberAttributes{}),
    };
    // Alignment 32, size 96 and unpadded size 92: d ends at 68 + 24 = 92, rounded up to 96.
    auto* block = types_.Get<Struct>(Sym("B"), members, 32u, 96u, 92u);
    // The GLSL block gives b no size of 32, so c needs its explicit offset; otherwise it would
    // follow the 8 bytes of b at 40.
    Check(
        "layout(std430, binding = 0) buffer B { float a; layout(align = 32) vec2 b; "
        "layout(offset = 64) float c; float d[2][3]; } b;",
        block);
    // Four offsets and the two strides of d.
    EXPECT_EQ(checked_, 4 + 2);
}

}  // namespace
}  // namespace kest::core::type
