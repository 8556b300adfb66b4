// Type names and structures: scalars, vectors, matrices, arrays, buffers, textures, samplers,
// and structures with the semantics of entry-point interfaces.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslTypeTest = test::GoldenTest;
using test::Glslang;

// Checks how WGSL types are spelled in HLSL, by comparing the whole output for small modules with
// golden text. The types appear mostly in declarations: module-scope variables, resources with
// their registers, and the structures at the boundary of an entry point. The bodies use the
// declared values as well, so the tests also pin the indexing, conversions and copies that go with
// each spelling.
TEST_F(HlslTypeTest, ValueTypesAsModuleScopeVariables) {
    // A WGSL matCxR keeps its numbers in the same order, so mat3x2f is float3x2 and e[0] still
    // selects a column of two components. Array sizes read from the outside in: four arrays of two
    // floats give g[4][2], and g[3][1] keeps its indices. The atomic load needs statements of its
    // own, an InterlockedOr with 0 that returns the value without changing it, so the && chain is
    // written as ifs that run a right operand only when everything to its left was true. The six
    // operators take six temporaries, the leftmost operator getting kest_tmp_5.
    EXPECT_EQ(Write(R"(
var<private> a : bool;
var<private> b : vec4<bool>;
var<private> c : vec3i;
var<private> d : vec2u;
var<private> e : mat3x2f;
var<private> f : mat4x4f;
var<private> g : array<array<f32, 2>, 4>;
var<workgroup> h : atomic<u32>;
var<workgroup> k : array<vec4f, 3>;
@compute @workgroup_size(1) fn main() {
  a = b.x && c.x > 0 && d.y > 0 && e[0].x > f[3].w && g[3][1] > 0 && atomicLoad(&h) > 0 && k[2].x > 0;
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(static bool a = false;
static bool4 b = bool4(false, false, false, false);
static int3 c = int3(0, 0, 0);
static uint2 d = uint2(0u, 0u);
static float3x2 e = float3x2(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
static float4x4 f = float4x4(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
static float g[4][2] = (float[4][2])0;
groupshared uint h;
groupshared float4 k[3];

[numthreads(1, 1, 1)]
void main() {
  bool kest_tmp_5 = b.x;
  if (kest_tmp_5) {
    kest_tmp_5 = (c.x > 0);
  }
  bool kest_tmp_4 = (kest_tmp_5);
  if (kest_tmp_4) {
    kest_tmp_4 = (d.y > 0u);
  }
  bool kest_tmp_3 = (kest_tmp_4);
  if (kest_tmp_3) {
    kest_tmp_3 = (e[0].x > f[3].w);
  }
  bool kest_tmp_2 = (kest_tmp_3);
  if (kest_tmp_2) {
    kest_tmp_2 = (g[3][1] > 0.0f);
  }
  bool kest_tmp_1 = (kest_tmp_2);
  if (kest_tmp_1) {
    uint atomic_result = 0u;
    InterlockedOr(h, 0, atomic_result);
    kest_tmp_1 = (atomic_result > 0u);
  }
  bool kest_tmp = (kest_tmp_1);
  if (kest_tmp) {
    kest_tmp = (k[2].x > 0.0f);
  }
  a = (kest_tmp);
  return;
}
)");
}

// Vectors and matrices of f16 use the template spelling, vector<float16_t, 2>, as the element type
// has no short form like float2. Each literal keeps its h suffix and is also wrapped in float16_t,
// in the zero initializers as well as in the expression.
TEST_F(HlslTypeTest, SixteenBitFloatTypes) {
    EXPECT_EQ(Write(R"(
enable f16;
var<private> a : f16;
var<private> b : vec2<f16>;
var<private> c : mat2x2<f16>;
@compute @workgroup_size(1) fn main() { a = b.x + c[1].y + 1.5h; }
)",
                    NoRobustness(), Glslang::kSkip),
              R"(static float16_t a = float16_t(0.0h);
static vector<float16_t, 2> b = vector<float16_t, 2>(float16_t(0.0h), float16_t(0.0h));
static matrix<float16_t, 2, 2> c = matrix<float16_t, 2, 2>(float16_t(0.0h), float16_t(0.0h), float16_t(0.0h), float16_t(0.0h));

[numthreads(1, 1, 1)]
void main() {
  a = ((b.x + c[1].y) + float16_t(1.5h));
  return;
}
)");
}

// The register letter follows the kind of access: b for a uniform, t for read-only storage and u
// for read_write, with the binding as the number and a group other than 0 as the space. A uniform
// is an array of uint4 whose values are reinterpreted with asfloat. In S17 the member x starts at
// byte 16, and 16 / 16 = 1 with no remainder, so it is read as u17[1].x. The float sum goes
// through kest_ftou, which gives 0 for negative values and 4294967295 for those above 4294967040,
// the largest float below 2^32.
TEST_F(HlslTypeTest, BuffersTheirSizesAndRegisters) {
    // A uniform of 4 bytes takes one uint4, of 16 one, of 17 two; group 0 prints no space.
    EXPECT_EQ(Write(R"(
struct S17 { v : vec4f, x : f32 }
@group(0) @binding(0) var<uniform> u4 : f32;
@group(0) @binding(1) var<uniform> u16 : vec4f;
@group(3) @binding(2) var<uniform> u17 : S17;
@group(0) @binding(3) var<storage, read> ro : array<u32>;
@group(2) @binding(0) var<storage, read_write> rw : array<u32>;
@compute @workgroup_size(1) fn main() { rw[0] = ro[0] + u32(u4 + u16.x + u17.x); }
)"),
              R"(uint kest_ftou(float v) {
  return ((v <= 4294967040.0f) ? ((v < 0.0f) ? 0u : uint(v)) : 4294967295u);
}

cbuffer cbuffer_u4 : register(b0) {
  uint4 u4[1];
};
cbuffer cbuffer_u16 : register(b1) {
  uint4 u16[1];
};
cbuffer cbuffer_u17 : register(b2, space3) {
  uint4 u17[2];
};
ByteAddressBuffer ro : register(t3);
RWByteAddressBuffer rw : register(u0, space2);

[numthreads(1, 1, 1)]
void main() {
  rw.Store(0u, asuint((ro.Load(0u) + kest_ftou(((asfloat(u4[0].x) + asfloat(u16[0].x)) + asfloat(u17[1].x))))));
  return;
}
)");
}

// The phony assignments mention every resource yet leave no statement in main_inner, so what is
// tested is the declarations alone. The texel type has four components whatever the format: f32
// and unorm formats give float4, i32 and sint formats int4, u32 and uint formats uint4. Depth
// textures carry no texel type, apart from the multisampled one, which is written with float4.
// Register numbers repeat the bindings across the t, s and u classes, so s1 at binding 11 is s11,
// not s0.
TEST_F(HlslTypeTest, TexturesAndSamplers) {
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var t1 : texture_1d<f32>;
@group(0) @binding(1) var t2 : texture_2d<i32>;
@group(0) @binding(2) var t3 : texture_2d_array<u32>;
@group(0) @binding(3) var t4 : texture_3d<f32>;
@group(0) @binding(4) var t5 : texture_cube<f32>;
@group(0) @binding(5) var t6 : texture_cube_array<f32>;
@group(0) @binding(6) var t7 : texture_multisampled_2d<u32>;
@group(0) @binding(7) var t8 : texture_depth_2d;
@group(0) @binding(8) var t9 : texture_depth_2d_array;
@group(0) @binding(9) var t10 : texture_depth_cube;
@group(0) @binding(10) var t11 : texture_depth_multisampled_2d;
@group(0) @binding(11) var s1 : sampler;
@group(3) @binding(12) var s2 : sampler_comparison;
@group(0) @binding(13) var w1 : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(14) var w2 : texture_storage_2d_array<r32uint, write>;
@group(0) @binding(15) var w3 : texture_storage_3d<rgba16sint, write>;
@fragment fn main() -> @location(0) vec4f {
  _ = t1; _ = t2; _ = t3; _ = t4; _ = t5; _ = t6; _ = t7; _ = t8; _ = t9; _ = t10; _ = t11;
  _ = s1; _ = s2; _ = w1; _ = w2; _ = w3;
  return vec4f();
}
)"),
              R"(Texture1D<float4> t1 : register(t0);
Texture2D<int4> t2 : register(t1);
Texture2DArray<uint4> t3 : register(t2);
Texture3D<float4> t4 : register(t3);
TextureCube<float4> t5 : register(t4);
TextureCubeArray<float4> t6 : register(t5);
Texture2DMS<uint4> t7 : register(t6);
Texture2D t8 : register(t7);
Texture2DArray t9 : register(t8);
TextureCube t10 : register(t9);
Texture2DMS<float4> t11 : register(t10);
SamplerState s1 : register(s11);
SamplerComparisonState s2 : register(s12, space3);
RWTexture2D<float4> w1 : register(u13);
RWTexture2DArray<uint4> w2 : register(u14);
RWTexture3D<int4> w3 : register(u15);

struct kest_symbol {
  float4 value : SV_Target0;
};

float4 main_inner() {
  return (0.0f).xxxx;
}

kest_symbol main() {
  const float4 inner_result = main_inner();
  kest_symbol wrapper_result = (kest_symbol)0;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)");
}

TEST_F(HlslTypeTest, ReadOnlyAndReadWriteStorageTextures) {
    EXPECT_EQ(Write(R"(
enable brisalin_experimental_read_write_storage_texture;
@group(0) @binding(0) var r : texture_storage_2d<r32float, read>;
@group(0) @binding(1) var rw : texture_storage_2d_array<r32uint, read_write>;
@compute @workgroup_size(1) fn main() {
  textureStore(rw, vec2i(), 0, vec4u(u32(textureLoad(r, vec2i()).x)));
}
)"),
              R"(uint kest_ftou(float v) {
  return ((v <= 4294967040.0f) ? ((v < 0.0f) ? 0u : uint(v)) : 4294967295u);
}

Texture2D<float4> r : register(t0);
RWTexture2DArray<uint4> rw : register(u1);

[numthreads(1, 1, 1)]
void main() {
  rw[int3(0, 0, 0)] = uint4((kest_ftou(r.Load(int3(0, 0, 0)).x)).xxxx);
  return;
}
)");
}

// VOut and FOut are printed without semantics, for use by the inner functions; separate wrapper
// structures carry them. These order their members by location, then builtins: b, c, a, d, pos for
// locations 1, 2, 3, 4 and the position. The vertex output and the fragment input share that
// order, the fragment's own builtins following. Because it differs from the order of declaration,
// the wrappers copy by member name and rebuild VOut as pos, a, b, c, d. WGSL linear becomes
// noperspective, perspective becomes linear, and flat becomes nointerpolation. Target numbers add
// location and index: 0 + 1 gives SV_Target1.
TEST_F(HlslTypeTest, InterfaceStructuresCarrySemanticsAndModifiers) {
    // Locations of vertex outputs and fragment inputs are TEXCOORDs; a fragment output with a
    // blend source index adds it to the target number; invariance makes precise.
    EXPECT_EQ(Write(R"(
enable brisalin_internal_dual_source_blending;
struct VOut {
  @builtin(position) @invariant pos : vec4f,
  @location(3) a : vec4f,
  @location(1) @interpolate(linear, centroid) b : f32,
  @location(2) @interpolate(flat) c : u32,
  @location(4) @interpolate(perspective, sample) d : f32,
}
struct FOut {
  @location(0) @index(0) x : vec4f,
  @location(0) @index(1) y : vec4f,
  @builtin(frag_depth) depth : f32,
}
@vertex fn vs(@builtin(vertex_index) vi : u32, @builtin(instance_index) ii : u32) -> VOut {
  return VOut(vec4f(f32(vi + ii)), vec4f(), 0, 0, 0);
}
@fragment fn fs(v : VOut, @builtin(front_facing) ff : bool, @builtin(sample_index) si : u32,
                @builtin(sample_mask) sm : u32) -> FOut {
  return FOut(v.a, vec4f(v.b, f32(v.c + si + sm), v.d, select(0.0, 1.0, ff)), 0.5);
}
@compute @workgroup_size(2, 3, 4)
fn cs(@builtin(global_invocation_id) g : vec3u, @builtin(local_invocation_id) l : vec3u,
      @builtin(local_invocation_index) i : u32, @builtin(workgroup_id) w : vec3u) {
  _ = g + l + w + vec3u(i);
}
)"),
              R"(struct VOut {
  float4 pos;
  float4 a;
  float b;
  uint c;
  float d;
};
struct FOut {
  float4 x;
  float4 y;
  float depth;
};
struct kest_symbol_1 {
  uint vi : SV_VertexID;
  uint ii : SV_InstanceID;
};
struct kest_symbol_2 {
  noperspective centroid float b : TEXCOORD1;
  nointerpolation uint c : TEXCOORD2;
  float4 a : TEXCOORD3;
  linear sample float d : TEXCOORD4;
  precise float4 pos : SV_Position;
};

VOut vs_inner(uint vi, uint ii) {
  const VOut kest_symbol_8 = {float4((float((vi + ii))).xxxx), (0.0f).xxxx, 0.0f, 0u, 0.0f};
  return kest_symbol_8;
}

kest_symbol_2 vs(kest_symbol_1 kest_symbol) {
  const VOut inner_result = vs_inner(kest_symbol.vi, kest_symbol.ii);
  kest_symbol_2 wrapper_result = (kest_symbol_2)0;
  wrapper_result.pos = inner_result.pos;
  wrapper_result.a = inner_result.a;
  wrapper_result.b = inner_result.b;
  wrapper_result.c = inner_result.c;
  wrapper_result.d = inner_result.d;
  return wrapper_result;
}

struct kest_symbol_4 {
  noperspective centroid float b : TEXCOORD1;
  nointerpolation uint c : TEXCOORD2;
  float4 a : TEXCOORD3;
  linear sample float d : TEXCOORD4;
  precise float4 pos : SV_Position;
  bool ff : SV_IsFrontFace;
  uint si : SV_SampleIndex;
  uint sm : SV_Coverage;
};
struct kest_symbol_5 {
  float4 x : SV_Target0;
  float4 y : SV_Target1;
  float depth : SV_Depth;
};

FOut fs_inner(VOut v, bool ff, uint si, uint sm) {
  const FOut kest_symbol_9 = {v.a, float4(v.b, float(((v.c + si) + sm)), v.d, (ff ? 1.0f : 0.0f)), 0.5f};
  return kest_symbol_9;
}

kest_symbol_5 fs(kest_symbol_4 kest_symbol_3) {
  const VOut kest_symbol_10 = {kest_symbol_3.pos, kest_symbol_3.a, kest_symbol_3.b, kest_symbol_3.c, kest_symbol_3.d};
  const FOut inner_result_1 = fs_inner(kest_symbol_10, kest_symbol_3.ff, kest_symbol_3.si, kest_symbol_3.sm);
  kest_symbol_5 wrapper_result_1 = (kest_symbol_5)0;
  wrapper_result_1.x = inner_result_1.x;
  wrapper_result_1.y = inner_result_1.y;
  wrapper_result_1.depth = inner_result_1.depth;
  return wrapper_result_1;
}

struct kest_symbol_7 {
  uint3 l : SV_GroupThreadID;
  uint i : SV_GroupIndex;
  uint3 g : SV_DispatchThreadID;
  uint3 w : SV_GroupID;
};

void cs_inner(uint3 g, uint3 l, uint i, uint3 w) {
}

[numthreads(2, 3, 4)]
void cs(kest_symbol_7 kest_symbol_6) {
  cs_inner(kest_symbol_6.g, kest_symbol_6.l, kest_symbol_6.i, kest_symbol_6.w);
  return;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
