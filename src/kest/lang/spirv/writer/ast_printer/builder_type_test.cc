// The builder's types: one declaration per SPIR-V type, layout decorations and capabilities.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/variable.h"

namespace kest::spirv::writer {
namespace {

// Checks the SPIR-V types that the builder makes from WGSL types, either in the text of a whole
// module or by calling GenerateType directly and disassembling what it left in the module. The
// direct tests share `parsed`, so MakeBuilder has to run before TypeOfGlobal looks a variable up.
// Expected texts contain literal ids and so pin the order in which ids are taken: a type takes its
// id before its operand types do, yet is declared after them. A new type, or a changed order of
// generation, renumbers everything that follows.
class BuilderTypeTest : public BuilderTest {
  protected:
    /// The type of the module-scope variable `index` of the program read last.
    const core::type::Type* TypeOfGlobal(size_t index) {
        // For a `var` this is a reference type, which becomes an OpTypePointer; tests that want
        // the store type call UnwrapRef on it. `index` is not checked, so it must be below the
        // number of module-scope variables.
        return parsed.program.TypeOf(parsed.program.AST()->global_variables[index]);
    }
};

TEST_F(BuilderTypeTest, ScalarsVectorsMatricesArraysAndStructures) {
    // The offsets follow WGSL layout: `a` ends at 4 and `b` aligns to 16; `b` ends at 28, so `m`
    // starts at 32. A column of mat3x3<f32> takes 12 bytes and is padded to 16, which gives
    // MatrixStride 16 and, with three columns, ArrayStride 48. The later mat2x3<f32> reuses the
    // column vector %14, and the array length reuses the u32 type %11.
    ExpectBuild(R"(
struct S {
  a : f32,
  b : vec3<u32>,
  m : array<mat3x3<f32>, 4>,
}
var<private> v : vec2<bool>;
var<private> s : S;
var<private> m : mat2x3<f32>;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %23 "main"
        OpExecutionMode %23 LocalSize 1 1 1
        OpName %1 "v"
        OpName %8 "S"
        OpMemberName %8 0 "a"
        OpMemberName %8 1 "b"
        OpMemberName %8 2 "m"
        OpName %6 "s"
        OpName %17 "m"
        OpName %23 "main"
        OpMemberDecorate %8 0 Offset 0
        OpMemberDecorate %8 1 Offset 16
        OpMemberDecorate %8 2 Offset 32
        OpMemberDecorate %8 2 ColMajor
        OpMemberDecorate %8 2 MatrixStride 16
        OpDecorate %12 ArrayStride 48
        %4 = OpTypeBool
        %3 = OpTypeVector %4 2
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %9 = OpTypeFloat 32
        %11 = OpTypeInt 32 0
        %10 = OpTypeVector %11 3
        %14 = OpTypeVector %9 3
        %13 = OpTypeMatrix %14 3
        %15 = OpConstant %11 4
        %12 = OpTypeArray %13 %15
        %8 = OpTypeStruct %9 %10 %12
        %7 = OpTypePointer Private %8
        %16 = OpConstantNull %8
        %6 = OpVariable %7 Private %16
        %19 = OpTypeMatrix %14 2
        %18 = OpTypePointer Private %19
        %20 = OpConstantNull %19
        %17 = OpVariable %18 Private %20
        %22 = OpTypeVoid
        %21 = OpTypeFunction %22
        %23 = OpFunction %22 None %21
        %24 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderTypeTest, DepthTexturesAndSamplersShareTheirTypes) {
    // After the sampled type and the dimension, the OpTypeImage operands are depth, arrayed,
    // multisampled, sampled and format. The depth operand stays 0 for texture_depth_2d too, so `d`
    // and `t` both use %3, just as both kinds of sampler use %9. The pointer types are not merged:
    // %2 and %6 have equal operands but separate ids.
    ExpectBuild(R"(
@group(0) @binding(0) var d : texture_depth_2d;
@group(0) @binding(1) var t : texture_2d<f32>;
@group(0) @binding(2) var s : sampler;
@group(0) @binding(3) var c : sampler_comparison;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %14 "main"
        OpExecutionMode %14 LocalSize 1 1 1
        OpName %1 "d"
        OpName %5 "t"
        OpName %7 "s"
        OpName %10 "c"
        OpName %14 "main"
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        OpDecorate %7 DescriptorSet 0
        OpDecorate %7 Binding 2
        OpDecorate %10 DescriptorSet 0
        OpDecorate %10 Binding 3
        %4 = OpTypeFloat 32
        %3 = OpTypeImage %4 2D 0 0 0 1 Unknown
        %2 = OpTypePointer UniformConstant %3
        %1 = OpVariable %2 UniformConstant
        %6 = OpTypePointer UniformConstant %3
        %5 = OpVariable %6 UniformConstant
        %9 = OpTypeSampler
        %8 = OpTypePointer UniformConstant %9
        %7 = OpVariable %8 UniformConstant
        %11 = OpTypePointer UniformConstant %9
        %10 = OpVariable %11 UniformConstant
        %13 = OpTypeVoid
        %12 = OpTypeFunction %13
        %14 = OpFunction %13 None %12
        %15 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderTypeTest, StorageTexturesOfEveryAccessShareOneImageType) {
    // Access is no part of the image type: it appears as NonReadable or NonWritable on the
    // variable, so `b` and `c` share %7. The sampled operand is 2, which marks an image used
    // without a sampler. Image1D comes from the 1D storage texture and StorageImageExtendedFormats
    // from Rg32ui; R32f needs no capability beyond Shader.
    ExpectBuild(R"(
enable brisalin_experimental_read_write_storage_texture;
@group(0) @binding(0) var a : texture_storage_1d<rg32uint, write>;
@group(0) @binding(1) var b : texture_storage_2d<r32float, write>;
@group(0) @binding(2) var c : texture_storage_2d<r32float, read>;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpCapability Image1D
        OpCapability StorageImageExtendedFormats
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %13 "main"
        OpExecutionMode %13 LocalSize 1 1 1
        OpName %1 "a"
        OpName %5 "b"
        OpName %9 "c"
        OpName %13 "main"
        OpDecorate %1 NonReadable
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 NonReadable
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        OpDecorate %9 NonWritable
        OpDecorate %9 DescriptorSet 0
        OpDecorate %9 Binding 2
        %4 = OpTypeInt 32 0
        %3 = OpTypeImage %4 1D 0 0 0 2 Rg32ui
        %2 = OpTypePointer UniformConstant %3
        %1 = OpVariable %2 UniformConstant
        %8 = OpTypeFloat 32
        %7 = OpTypeImage %8 2D 0 0 0 2 R32f
        %6 = OpTypePointer UniformConstant %7
        %5 = OpVariable %6 UniformConstant
        %10 = OpTypePointer UniformConstant %7
        %9 = OpVariable %10 UniformConstant
        %12 = OpTypeVoid
        %11 = OpTypeFunction %12
        %13 = OpFunction %12 None %11
        %14 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderTypeTest, ImageTypesOfEveryTextureKind) {
    const std::string text = Build(R"(
@group(0) @binding(0) var a : texture_cube_array<f32>;
@group(0) @binding(1) var b : texture_multisampled_2d<i32>;
@group(0) @binding(2) var c : texture_depth_multisampled_2d;
@group(0) @binding(3) var d : texture_multisampled_2d<f32>;
@group(0) @binding(4) var e : texture_3d<u32>;
@group(0) @binding(5) var f : texture_depth_cube;
@compute @workgroup_size(1) fn main() {}
)");
    // Cube arrays need this capability, and the second number after `Cube`, the arrayed operand,
    // is what separates `a` from the plain cube `f` below.
    EXPECT_TRUE(HasInstruction(text, "OpCapability SampledCubeArray")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpTypeImage % Cube 0 1 0 1 Unknown")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpTypeImage % 2D 0 0 1 1 Unknown")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpTypeImage % 3D 0 0 0 1 Unknown")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpTypeImage % Cube 0 0 0 1 Unknown")) << text;
    // The depth multisampled texture is the multisampled texture of f32: two multisampled
    // image types in all, one of i32 and one of f32.
    size_t multisampled = 0;
    // The checks above would pass however often a type was declared, so the declarations are
    // counted. The pattern leaves out the sampled type in order to match both i32 and f32, and
    // each search resumes one character past the last match so that it moves on.
    for (size_t at = text.find(" 2D 0 0 1 1 Unknown"); at != std::string::npos;
         at = text.find(" 2D 0 0 1 1 Unknown", at + 1)) {
        multisampled++;
    }
    EXPECT_EQ(multisampled, 2u) << text;
}

TEST_F(BuilderTypeTest, PointersOfAnyAccessAndReferencesShareOneType) {
    Builder& b = MakeBuilder(R"(
@group(0) @binding(0) var<storage, read> r : i32;
@group(0) @binding(1) var<storage, read_write> w : i32;
@group(0) @binding(2) var<storage, read_write> counter : atomic<i32>;
@compute @workgroup_size(1) fn main() {}
)");
    // Makes the pointer as %1 and its i32 as %2; the read_write variable must then get %1 back,
    // although its WGSL reference type differs in access.
    const uint32_t read_id = b.GenerateType(TypeOfGlobal(0));
    const uint32_t write_id = b.GenerateType(TypeOfGlobal(1));
    EXPECT_NE(read_id, 0u);
    EXPECT_EQ(read_id, write_id);
    // An atomic is its integer. A reference to an atomic is a pointer type of its own, to that
    // same integer.
    EXPECT_EQ(b.GenerateType(TypeOfGlobal(2)->UnwrapRef()),
              b.GenerateType(TypeOfGlobal(0)->UnwrapRef()));
    // The value 3 also shows that the two unwrapped types above took no new id: had the atomic
    // been given a type of its own, this pointer would come later.
    EXPECT_EQ(b.GenerateType(TypeOfGlobal(2)), 3u);
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        %2 = OpTypeInt 32 1
        %1 = OpTypePointer StorageBuffer %2
        %3 = OpTypePointer StorageBuffer %2
    )"));
}

TEST_F(BuilderTypeTest, RuntimeArraysHaveAStrideAndNoLength) {
    // `values` aligns to 16, the alignment of vec4<f32>, so it starts at 16 although `count` ends
    // at 4. The stride is the element size, 16. Unlike the sized array in the first test, no
    // length constant is made.
    Builder& b = MakeBuilder(R"(
struct Buffer {
  count : u32,
  values : array<vec4<f32>>,
}
@group(0) @binding(0) var<storage, read_write> buffer : Buffer;
@compute @workgroup_size(1) fn main() {}
)");
    EXPECT_NE(b.GenerateType(TypeOfGlobal(0)->UnwrapRef()), 0u);
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpName %1 "Buffer"
        OpMemberName %1 0 "count"
        OpMemberName %1 1 "values"
        OpMemberDecorate %1 0 Offset 0
        OpMemberDecorate %1 1 Offset 16
        OpDecorate %3 ArrayStride 16
        %2 = OpTypeInt 32 0
        %5 = OpTypeFloat 32
        %4 = OpTypeVector %5 4
        %3 = OpTypeRuntimeArray %4
        %1 = OpTypeStruct %2 %3
    )"));
}

TEST_F(BuilderTypeTest, MatrixStridesFollowTheRows) {
    // The stride is the column size rounded up to the column's alignment. A vec2<f32> column takes
    // 2 * 4 = 8 bytes; a vec3<f16> column takes 3 * 2 = 6, rounded up to 8.
    Builder& b = MakeBuilder(R"(
enable f16;
struct S {
  a : mat2x2<f32>,
  b : mat4x3<f16>,
}
var<private> s : S;
@compute @workgroup_size(1) fn main() {}
)");
    EXPECT_NE(b.GenerateType(TypeOfGlobal(0)->UnwrapRef()), 0u);
    const std::string text = test::Disassemble(test::Words(b.Module()));
    // The structure is the first type generated, hence %1. The newline in the pattern ends the
    // number, so a stride such as 80 would not match.
    EXPECT_NE(text.find("OpMemberDecorate %1 0 MatrixStride 8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OpMemberDecorate %1 1 MatrixStride 8\n"), std::string::npos) << text;
}

TEST_F(BuilderTypeTest, AFailedTypeIsReportedOnceAndAnsweredWithZero) {
    // The untyped constant puts an abstract integer into the program's types, which has no SPIR-V
    // form.
    Builder& b = MakeBuilder("const c = 1;");
    const core::type::Type* abstract_int = parsed.program.Types().Find<core::type::AbstractInt>();
    // Stops the test here, as a null type would take the path checked further down and give
    // another message.
    ASSERT_NE(abstract_int, nullptr);
    EXPECT_EQ(b.GenerateType(abstract_int), 0u);
    // The second request must again answer 0 but add no message: the comparison below expects
    // exactly one.
    EXPECT_EQ(b.GenerateType(abstract_int), 0u);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"unable to convert type: abstract-int"});
    // Clears the collected messages, so that the next comparison sees just the one for the null
    // type.
    ice.Reset();

    EXPECT_EQ(b.GenerateType(nullptr), 0u);
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"attempting to generate type from null type"});
    ice.Reset();
}

TEST_F(BuilderTypeTest, FunctionTypesAreSharedBySignature) {
    // Parameter names play no part in the signature, so `f` and `g` both use %1. The type of
    // `main`, %9, is made after both functions have taken their ids, yet is declared ahead of them
    // with the other types.
    ExpectBuild(R"(
fn f(a : i32) -> i32 { return a; }
fn g(b : i32) -> i32 { return b; }
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %3 "f"
        OpName %4 "a"
        OpName %6 "g"
        OpName %7 "b"
        OpName %11 "main"
        %2 = OpTypeInt 32 1
        %1 = OpTypeFunction %2 %2
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %3 = OpFunction %2 None %1
        %4 = OpFunctionParameter %2
        %5 = OpLabel
        OpReturnValue %4
        OpFunctionEnd
        %6 = OpFunction %2 None %1
        %7 = OpFunctionParameter %2
        %8 = OpLabel
        OpReturnValue %7
        OpFunctionEnd
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

}  // namespace
}  // namespace kest::spirv::writer
