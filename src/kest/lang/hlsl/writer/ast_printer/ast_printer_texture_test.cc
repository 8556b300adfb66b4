// Texture builtins: the queries through GetDimensions, and sampling, gathering, loading and
// storing with array indices and levels packed into the coordinates.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslTextureTest = test::GoldenTest;
using test::Glslang;

// Compares the complete HLSL text that the writer gives for small WGSL modules with golden text,
// here for calls of texture builtins. Each test hands one module to Write and expects the result
// character for character, so a change in register numbers, in the names of temporaries or in
// parentheses fails it as surely as a wrong texture call. The modules are independent of each
// other, and each declares the textures, samplers and buffers that its own calls use.
TEST_F(HlslTextureTest, QueriesFillATemporaryThroughGetDimensions) {
    // Each query declares a temporary of its own before the statement that uses it, even where two
    // queries make the same call, as the two of ta do. Passing a level makes GetDimensions return
    // the level count too, in a last component: t2 fills a uint2 without a level and a uint3 with
    // one, of which .xy is the size. A level count therefore asks for level 0 and reads that last
    // component: .y for 1D, .z for cube, .w for 3D. Layer and sample counts are the .z of their
    // uint3.
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var t1 : texture_1d<f32>;
@group(0) @binding(1) var t2 : texture_2d<f32>;
@group(0) @binding(2) var ta : texture_2d_array<f32>;
@group(0) @binding(3) var tc : texture_cube<f32>;
@group(0) @binding(4) var tm : texture_multisampled_2d<f32>;
@group(0) @binding(5) var t3 : texture_3d<f32>;
@group(0) @binding(6) var<storage, read_write> buf : array<u32, 16>;
@compute @workgroup_size(1) fn main() {
  buf[0] = textureDimensions(t1);
  buf[1] = textureDimensions(t1, 1);
  buf[2] = textureDimensions(t2).x + textureDimensions(t2, 1).y;
  buf[3] = textureDimensions(ta).y + textureNumLayers(ta);
  buf[4] = textureNumLevels(tc) + textureNumLevels(t1) + textureNumLevels(t3);
  buf[5] = textureNumSamples(tm) + textureDimensions(tm).x;
}
)"),
              R"(Texture1D<float4> t1 : register(t0);
Texture2D<float4> t2 : register(t1);
Texture2DArray<float4> ta : register(t2);
TextureCube<float4> tc : register(t3);
Texture2DMS<float4> tm : register(t4);
Texture3D<float4> t3 : register(t5);
RWByteAddressBuffer buf : register(u6);

[numthreads(1, 1, 1)]
void main() {
  uint kest_tmp;
  t1.GetDimensions(kest_tmp);
  buf.Store(0u, asuint(kest_tmp));
  uint2 kest_tmp_1;
  t1.GetDimensions(1, kest_tmp_1.x, kest_tmp_1.y);
  buf.Store(4u, asuint(kest_tmp_1.x));
  uint2 kest_tmp_2;
  t2.GetDimensions(kest_tmp_2.x, kest_tmp_2.y);
  uint3 kest_tmp_3;
  t2.GetDimensions(1, kest_tmp_3.x, kest_tmp_3.y, kest_tmp_3.z);
  buf.Store(8u, asuint((kest_tmp_2.x + kest_tmp_3.xy.y)));
  uint3 kest_tmp_4;
  ta.GetDimensions(kest_tmp_4.x, kest_tmp_4.y, kest_tmp_4.z);
  uint3 kest_tmp_5;
  ta.GetDimensions(kest_tmp_5.x, kest_tmp_5.y, kest_tmp_5.z);
  buf.Store(12u, asuint((kest_tmp_4.xy.y + kest_tmp_5.z)));
  uint3 kest_tmp_6;
  tc.GetDimensions(0, kest_tmp_6.x, kest_tmp_6.y, kest_tmp_6.z);
  uint2 kest_tmp_7;
  t1.GetDimensions(0, kest_tmp_7.x, kest_tmp_7.y);
  uint4 kest_tmp_8;
  t3.GetDimensions(0, kest_tmp_8.x, kest_tmp_8.y, kest_tmp_8.z, kest_tmp_8.w);
  buf.Store(16u, asuint(((kest_tmp_6.z + kest_tmp_7.y) + kest_tmp_8.w)));
  uint3 kest_tmp_9;
  tm.GetDimensions(kest_tmp_9.x, kest_tmp_9.y, kest_tmp_9.z);
  uint3 kest_tmp_10;
  tm.GetDimensions(kest_tmp_10.x, kest_tmp_10.y, kest_tmp_10.z);
  buf.Store(20u, asuint((kest_tmp_9.z + kest_tmp_10.xy.x)));
  return;
}
)");
}

// The depth texture is declared without a texel type, so Sample gives four components and .x picks
// the one that WGSL returns, while SampleCmp already gives a scalar. The component argument of a
// gather becomes part of the method name: 1 gives GatherGreen, and a depth gather, which has no
// such argument, gives plain Gather. The entry point is split in two: main_inner keeps the WGSL
// signature, and main unpacks the input structure, calls it and fills a zeroed output structure
// that carries the semantics.
TEST_F(HlslTextureTest, SamplingAndGathering) {
    // The i32 array index is converted to the coordinates' type; a depth sample narrows the
    // result; a comparison gives one component; a constant offset that is an i32 splat is wrapped
    // in its constructor.
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var ta : texture_2d_array<f32>;
@group(0) @binding(2) var d : texture_depth_2d;
@group(0) @binding(3) var s : sampler;
@group(0) @binding(4) var sc : sampler_comparison;
@fragment fn main(@location(0) uv : vec2f) -> @location(0) vec4f {
  var r = textureSample(t, s, uv);
  r += textureSample(ta, s, uv, 2, vec2i(1, 2));
  r += textureSample(t, s, uv, vec2i(3));
  r += textureSampleBias(t, s, uv, 0.5);
  r += textureSampleLevel(t, s, uv, 1.0);
  r += textureSampleGrad(t, s, uv, uv, uv);
  r.x += textureSample(d, s, uv) + textureSampleCompare(d, sc, uv, 0.5);
  r.y += textureSampleCompareLevel(d, sc, uv, 0.5);
  r += textureGather(1, t, s, uv) + textureGather(d, s, uv);
  return r;
}
)"),
              R"(Texture2D<float4> t : register(t0);
Texture2DArray<float4> ta : register(t1);
Texture2D d : register(t2);
SamplerState s : register(s3);
SamplerComparisonState sc : register(s4);

struct kest_symbol_1 {
  float2 uv : TEXCOORD0;
};
struct kest_symbol_2 {
  float4 value : SV_Target0;
};

float4 main_inner(float2 uv) {
  float4 r = t.Sample(s, uv);
  r = (r + ta.Sample(s, float3(uv, float(2)), int2(1, 2)));
  r = (r + t.Sample(s, uv, int2((3).xx)));
  r = (r + t.SampleBias(s, uv, 0.5f));
  r = (r + t.SampleLevel(s, uv, 1.0f));
  r = (r + t.SampleGrad(s, uv, uv, uv));
  r.x = (r.x + (d.Sample(s, uv).x + d.SampleCmp(sc, uv, 0.5f)));
  r.y = (r.y + d.SampleCmpLevelZero(sc, uv, 0.5f));
  r = (r + (t.GatherGreen(s, uv) + d.Gather(s, uv)));
  return r;
}

kest_symbol_2 main(kest_symbol_1 kest_symbol) {
  const float4 inner_result = main_inner(kest_symbol.uv);
  kest_symbol_2 wrapper_result = (kest_symbol_2)0;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)");
}

// Layer 3 becomes the third coordinate, float3(uv, float(3)), and the reference value 0.5 stays an
// argument of its own after it. The gather returns its four comparison results as a float4, so the
// call is returned as it is, with no swizzle.
TEST_F(HlslTextureTest, ComparisonGathers) {
    // glslang gives a comparison gather of a fragment shader a Bias operand, which spirv-val
    // refuses: golden text only.
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var d : texture_depth_2d_array;
@group(0) @binding(1) var sc : sampler_comparison;
@fragment fn main(@location(0) uv : vec2f) -> @location(0) vec4f {
  return textureGatherCompare(d, sc, uv, 3, 0.5);
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(Texture2DArray d : register(t0);
SamplerComparisonState sc : register(s1);

struct kest_symbol_1 {
  float2 uv : TEXCOORD0;
};
struct kest_symbol_2 {
  float4 value : SV_Target0;
};

float4 main_inner(float2 uv) {
  return d.GatherCmp(sc, float3(uv, float(3)), 0.5f);
}

kest_symbol_2 main(kest_symbol_1 kest_symbol) {
  const float4 inner_result = main_inner(kest_symbol.uv);
  kest_symbol_2 wrapper_result = (kest_symbol_2)0;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)");
}

// Level 2 of t becomes the third component of int3(c, 2). The appended zero follows the type of
// the coordinates: signed ones take a plain 0, while uint2(c) needs uint(0) so that the uint3 is
// built from one type. The read-only storage texture is a Texture2D in a t register, which is why
// it is read through Load and needs a level at all; the write-only one is an RWTexture2D in a u
// register, and a store to it is an assignment to w[c].
TEST_F(HlslTextureTest, LoadsPackTheLevelAndStoresIndex) {
    // A multisampled load keeps its sample index apart; a storage texture load appends a zero
    // level, converted to u32 coordinates.
    EXPECT_EQ(Write(R"(
enable brisalin_experimental_read_write_storage_texture;
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var d : texture_depth_2d;
@group(0) @binding(2) var m : texture_multisampled_2d<i32>;
@group(0) @binding(3) var dm : texture_depth_multisampled_2d;
@group(0) @binding(4) var w : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(5) var r : texture_storage_2d<r32uint, read>;
@compute @workgroup_size(1) fn main() {
  let c = vec2i(1, 2);
  var v = textureLoad(t, c, 2);
  v.x += textureLoad(d, c, 0) + textureLoad(dm, c, 3);
  v += vec4f(textureLoad(m, c, 1));
  v.y += f32(textureLoad(r, vec2u(c)).x);
  textureStore(w, c, v);
}
)"),
              R"(Texture2D<float4> t : register(t0);
Texture2D d : register(t1);
Texture2DMS<int4> m : register(t2);
Texture2DMS<float4> dm : register(t3);
RWTexture2D<float4> w : register(u4);
Texture2D<uint4> r : register(t5);

[numthreads(1, 1, 1)]
void main() {
  const int2 c = int2(1, 2);
  float4 v = t.Load(int3(c, 2));
  v.x = (v.x + (d.Load(int3(c, 0)).x + dm.Load(int3(c, 0), 3).x));
  v = (v + float4(m.Load(c, 1)));
  v.y = (v.y + float(r.Load(uint3(uint2(c), uint(0))).x));
  w[c] = v;
  return;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
