// The builder's texture builtins: queries, samples with their image operands, loads and stores.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderTextureTest = BuilderTest;

// Covers the two queries that read a wider vector than they return. Both take OpImageQuerySizeLod
// with level %24, the constant 0, into a vec3 of u32: the dimensions shuffle out components 0 and
// 1, the layer count extracts component 2.
TEST_F(BuilderTextureTest, SizeQueriesOfArrayedTextures) {
    // The depth texture %5 has the same image type %3 as the f32 texture %1, but its pointer type
    // %6 is separate: pointers are looked up by their own store type, and the depth type is
    // replaced when that store type is generated. The listing also needs the ImageQuery
    // capability, which SPIR-V demands for size queries.
    ExpectBuild(R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;
@group(0) @binding(1) var d : texture_depth_2d_array;
var<private> s : vec2<u32>;
var<private> n : u32;
@compute @workgroup_size(1) fn main() {
  s = textureDimensions(t);
  n = textureNumLayers(d);
}
)",
                R"(
        OpCapability Shader
        OpCapability ImageQuery
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %17 "main"
        OpExecutionMode %17 LocalSize 1 1 1
        OpName %1 "t"
        OpName %5 "d"
        OpName %7 "s"
        OpName %12 "n"
        OpName %17 "main"
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        %4 = OpTypeFloat 32
        %3 = OpTypeImage %4 2D 0 1 0 1 Unknown
        %2 = OpTypePointer UniformConstant %3
        %1 = OpVariable %2 UniformConstant
        %6 = OpTypePointer UniformConstant %3
        %5 = OpVariable %6 UniformConstant
        %10 = OpTypeInt 32 0
        %9 = OpTypeVector %10 2
        %8 = OpTypePointer Private %9
        %11 = OpConstantNull %9
        %7 = OpVariable %8 Private %11
        %13 = OpTypePointer Private %10
        %14 = OpConstantNull %10
        %12 = OpVariable %13 Private %14
        %16 = OpTypeVoid
        %15 = OpTypeFunction %16
        %21 = OpTypeVector %10 3
        %23 = OpTypeInt 32 1
        %24 = OpConstant %23 0
        %17 = OpFunction %16 None %15
        %18 = OpLabel
        %22 = OpLoad %3 %1
        %20 = OpImageQuerySizeLod %21 %22 %24
        %19 = OpVectorShuffle %9 %20 %20 0 1
        OpStore %7 %19
        %27 = OpLoad %3 %5
        %26 = OpImageQuerySizeLod %21 %27 %24
        %25 = OpCompositeExtract %10 %26 2
        OpStore %12 %25
        OpReturn
        OpFunctionEnd
    )");
}

// Guards the split between the instruction's result and the call's. The sample writes the vec4
// %20, and %19, the id that is stored in the variable, comes from extracting component 0.
TEST_F(BuilderTextureTest, DepthSampleReadsThroughAVec4) {
    // Ids follow the order in which the builder asks for them, not the order of the listing. The
    // call's result is %19, the temporary %20 and its vec4 type %21; then come the loads of
    // sampler and texture, %22 and %23. Moving a NextId or GenerateType call in the builder
    // renumbers this text even when the module means the same.
    ExpectBuild(R"(
@group(0) @binding(0) var d : texture_depth_2d;
@group(0) @binding(1) var smp : sampler;
var<private> r : f32;
var<private> uv : vec2<f32>;
@fragment fn main() {
  r = textureSample(d, smp, uv);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint Fragment %17 "main"
        OpExecutionMode %17 OriginUpperLeft
        OpName %1 "d"
        OpName %5 "smp"
        OpName %8 "r"
        OpName %11 "uv"
        OpName %17 "main"
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        %4 = OpTypeFloat 32
        %3 = OpTypeImage %4 2D 0 0 0 1 Unknown
        %2 = OpTypePointer UniformConstant %3
        %1 = OpVariable %2 UniformConstant
        %7 = OpTypeSampler
        %6 = OpTypePointer UniformConstant %7
        %5 = OpVariable %6 UniformConstant
        %9 = OpTypePointer Private %4
        %10 = OpConstantNull %4
        %8 = OpVariable %9 Private %10
        %13 = OpTypeVector %4 2
        %12 = OpTypePointer Private %13
        %14 = OpConstantNull %13
        %11 = OpVariable %12 Private %14
        %16 = OpTypeVoid
        %15 = OpTypeFunction %16
        %21 = OpTypeVector %4 4
        %24 = OpTypeSampledImage %3
        %17 = OpFunction %16 None %15
        %18 = OpLabel
        %22 = OpLoad %7 %5
        %23 = OpLoad %3 %1
        %25 = OpSampledImage %24 %23 %22
        %26 = OpLoad %13 %11
        %20 = OpImageSampleImplicitLod %21 %25 %26
        %19 = OpCompositeExtract %4 %20 0
        OpStore %8 %19
        OpReturn
        OpFunctionEnd
    )");
}

// Three calls, each with a different reason for its image operands: gradients together with an
// offset, a level given as an integer, and a level that the builtin implies without an argument.
TEST_F(BuilderTextureTest, ImageOperandsAndLevels) {
    // In the first sample Grad|ConstOffset is followed by ddx %33, ddy %34 and the offset %39,
    // lowest bit first. In the second the integer level %37 is converted to the float %46 before
    // it serves as Lod. The comparison returns a scalar, so %47 is stored without an extract, and
    // its Lod is the constant %53, 0.0. The samples of both textures share the sampled image type
    // %30.
    ExpectBuild(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var d : texture_depth_2d;
@group(0) @binding(2) var smp : sampler;
@group(0) @binding(3) var cmp : sampler_comparison;
var<private> v : vec4<f32>;
var<private> r : f32;
var<private> uv : vec2<f32>;
@fragment fn main() {
  v = textureSampleGrad(t, smp, uv, uv, uv, vec2<i32>(1, 2));
  r = textureSampleLevel(d, smp, uv, 1);
  r = textureSampleCompareLevel(d, cmp, uv, 0.5);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint Fragment %25 "main"
        OpExecutionMode %25 OriginUpperLeft
        OpName %1 "t"
        OpName %5 "d"
        OpName %7 "smp"
        OpName %10 "cmp"
        OpName %12 "v"
        OpName %16 "r"
        OpName %19 "uv"
        OpName %25 "main"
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
        %14 = OpTypeVector %4 4
        %13 = OpTypePointer Private %14
        %15 = OpConstantNull %14
        %12 = OpVariable %13 Private %15
        %17 = OpTypePointer Private %4
        %18 = OpConstantNull %4
        %16 = OpVariable %17 Private %18
        %21 = OpTypeVector %4 2
        %20 = OpTypePointer Private %21
        %22 = OpConstantNull %21
        %19 = OpVariable %20 Private %22
        %24 = OpTypeVoid
        %23 = OpTypeFunction %24
        %30 = OpTypeSampledImage %3
        %36 = OpTypeInt 32 1
        %35 = OpTypeVector %36 2
        %37 = OpConstant %36 1
        %38 = OpConstant %36 2
        %39 = OpConstantComposite %35 %37 %38
        %52 = OpConstant %4 0.5
        %53 = OpConstant %4 0
        %25 = OpFunction %24 None %23
        %26 = OpLabel
        %28 = OpLoad %9 %7
        %29 = OpLoad %3 %1
        %31 = OpSampledImage %30 %29 %28
        %32 = OpLoad %21 %19
        %33 = OpLoad %21 %19
        %34 = OpLoad %21 %19
        %27 = OpImageSampleExplicitLod %14 %31 %32 Grad|ConstOffset %33 %34 %39
        OpStore %12 %27
        %42 = OpLoad %9 %7
        %43 = OpLoad %3 %5
        %44 = OpSampledImage %30 %43 %42
        %45 = OpLoad %21 %19
        %46 = OpConvertSToF %4 %37
        %41 = OpImageSampleExplicitLod %14 %44 %45 Lod %46
        %40 = OpCompositeExtract %4 %41 0
        OpStore %16 %40
        %48 = OpLoad %9 %10
        %49 = OpLoad %3 %5
        %50 = OpSampledImage %30 %49 %48
        %51 = OpLoad %21 %19
        %47 = OpImageSampleDrefExplicitLod %4 %50 %51 %52 Lod %53
        OpStore %16 %47
        OpReturn
        OpFunctionEnd
    )");
}

// Checks which opcode each kind of texture leads to, without pinning the whole module. The storage
// textures give OpImageRead and OpImageWrite; the multisampled one gives OpImageFetch and the size
// query without a level.
TEST_F(BuilderTextureTest, LoadsStoresAndSampleCounts) {
    // The array index 2 in the last two calls has no operand of its own in the module, since it is
    // packed into the coordinates. The gather on a colour texture names its component, 1, as the
    // first argument, while SPIR-V takes it after the coordinates.
    const std::string text = Build(R"(
enable brisalin_experimental_read_write_storage_texture;
@group(0) @binding(0) var ro : texture_storage_2d<r32float, read>;
@group(0) @binding(1) var wo : texture_storage_2d<r32float, write>;
@group(0) @binding(2) var ms : texture_multisampled_2d<f32>;
@group(0) @binding(3) var arr : texture_2d_array<f32>;
@group(0) @binding(4) var smp : sampler;
var<private> v : vec4<f32>;
var<private> n : u32;
var<private> size : vec2<u32>;
var<private> uv : vec2<f32>;
@fragment fn main() {
  v = textureLoad(ro, vec2<i32>(0, 1));
  textureStore(wo, vec2<i32>(0, 1), v);
  v = textureLoad(ms, vec2<i32>(0, 1), 3);
  n = textureNumSamples(ms);
  size = textureDimensions(ms);
  v = textureSample(arr, smp, uv, 2);
  v = textureGather(1, arr, smp, uv, 2);
}
)");
    // An entry that starts with "=" yields a value, and the first % after its opcode is the result
    // type. The write has no result, so it starts at the opcode. The fetch then reads as type,
    // image and coordinates, with Sample and the sample index behind them; the implicit sample has
    // type, sampled image and coordinates, and the gather adds the component.
    for (const char* instruction : {
             "= OpImageRead %",
             "OpImageWrite %",
             "= OpImageFetch % % % Sample %",
             "= OpImageQuerySamples %",
             "= OpImageQuerySize %",
             "= OpImageSampleImplicitLod % % %",
             "= OpImageGather % % % %",
         }) {
        // Operand ids are not the point here: compare the instruction's shape.
        EXPECT_TRUE(HasInstruction(text, instruction)) << instruction << "\n" << text;
    }
}

}  // namespace
}  // namespace kest::spirv::writer
