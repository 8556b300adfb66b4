// Builtin calls: the name table, the builtins printed as other intrinsics, barriers, workgroup
// atomics, subgroups and the generated helpers.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslBuiltinTest = test::GoldenTest;
using test::Glslang;

// Most names in this table change on the way to HLSL while the call keeps its shape: fract becomes
// frac, inverseSqrt rsqrt, mix lerp, fma mad and dpdx ddx. Both fwidthCoarse and fwidthFine come
// out as plain fwidth. The bit counts of an i32 need more than a name: the argument goes through
// asuint and the result back through asint, while the u32 forms are called directly.
TEST_F(HlslBuiltinTest, BuiltinsOfTheNameTable) {
    // The whole output is compared as text, so a change in spacing, naming or order shows up here.
    // The short-circuit `||` turns into statements ahead of the `if`, and the doubled parentheses
    // of `if ((kest_tmp))` are one pair from the statement and one from the printed expression.
    // The entry point is split in two: main_inner returns the plain float4 and main stores it in a
    // structure that carries SV_Target0.
    EXPECT_EQ(Write(R"(
var<private> f : f32;
var<private> v : vec3f;
var<private> i : i32;
var<private> u : u32;
var<private> b : vec2<bool>;
@fragment fn main() -> @location(0) vec4f {
  f = abs(f) + fract(f) + inverseSqrt(f) + mix(f, f, f) + fma(f, f, f) + dpdx(f) + dpdyFine(f);
  f = f + fwidthCoarse(f) + fwidthFine(f) + smoothstep(0.0, 1.0, f) + length(v);
  v = faceForward(v, v, v) + cross(v, v) + reflect(v, v);
  u = countOneBits(u) + reverseBits(u);
  i = countOneBits(i) + reverseBits(i);
  if (all(b) || any(b)) { f = 0.0; }
  return vec4f(f, v);
}
)"),
              R"(static float f = 0.0f;
static float3 v = float3(0.0f, 0.0f, 0.0f);
static int i = 0;
static uint u = 0u;
static bool2 b = bool2(false, false);

struct kest_symbol {
  float4 value : SV_Target0;
};

float4 main_inner() {
  f = ((((((abs(f) + frac(f)) + rsqrt(f)) + lerp(f, f, f)) + mad(f, f, f)) + ddx(f)) + ddy_fine(f));
  f = ((((f + fwidth(f)) + fwidth(f)) + smoothstep(0.0f, 1.0f, f)) + length(v));
  v = ((faceforward(v, v, v) + cross(v, v)) + reflect(v, v));
  u = (countbits(u) + reversebits(u));
  i = (asint(countbits(asuint(i))) + asint(reversebits(asuint(i))));
  bool kest_tmp = all(b);
  if (!kest_tmp) {
    kest_tmp = any(b);
  }
  if ((kest_tmp)) {
    f = 0.0f;
  }
  return float4(f, v);
}

kest_symbol main() {
  const float4 inner_result = main_inner();
  kest_symbol wrapper_result = (kest_symbol)0;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)");
}

// WGSL's select takes the false value first, so select(v, vec3f(f), c) must print as `c ?
// float3(...) : v`; swapping the two values would still compile. HLSL's sign returns integers,
// hence the float3 around it. quantizeToF16 is a round trip through f32tof16 and f16tof32, which
// drops the precision a half cannot hold.
TEST_F(HlslBuiltinTest, BuiltinsPrintedAsOtherIntrinsics) {
    // select puts the condition first; sign converts back to its argument's type; the reflect
    // of vec2<f32> is computed only with its polyfill asked for.
    Options options = NoRobustness();
    // The helper writes the reflection out as e1 + factor * e2 with factor = -2 * dot(e1, e2). For
    // e1 = (1, -1) and e2 = (0, 1) the dot is -1, the factor 2 and the result (1, 1). The vec3f
    // reflect of the previous test, written without this option, stays an intrinsic.
    options.polyfill_reflect_vec2_f32 = true;
    EXPECT_EQ(Write(R"(
var<private> f : f32;
var<private> v : vec3f;
var<private> w : vec2f;
var<private> c : vec3<bool>;
@compute @workgroup_size(1) fn main() {
  v = select(v, vec3f(f), c);
  v = sign(v) + vec3f(quantizeToF16(f));
  w = reflect(w, w);
}
)",
                    options),
              R"(float2 kest_reflect(float2 e1, float2 e2) {
  const float factor = (-2.0f * dot(e1, e2));
  return (e1 + (factor * e2));
}

static float f = 0.0f;
static float3 v = float3(0.0f, 0.0f, 0.0f);
static float2 w = float2(0.0f, 0.0f);
static bool3 c = bool3(false, false, false);

[numthreads(1, 1, 1)]
void main() {
  v = (c ? float3((f).xxx) : v);
  v = (float3(sign(v)) + float3((f16tof32(f32tof16(f))).xxx));
  w = kest_reflect(w, w);
  return;
}
)");
}

// The Interlocked functions hand back the old value through an argument, so an atomic call becomes
// a zeroed temporary and a statement ahead of its expression. A load is an InterlockedOr with 0,
// which leaves the memory as it was. Because the right side of `a += ...` moves into statements,
// the old `a` is first saved in a constant to keep left-to-right evaluation. The compare value of
// an exchange gets its own variable, as it is read twice: in the call and in the equality that
// sets `exchanged`. The i32 and u32 exchanges need separate result structures.
TEST_F(HlslBuiltinTest, BarriersAndWorkgroupAtomics) {
    // atomicSub adds the negated operand, in parentheses whatever the operand: a negative
    // literal or a negation must not turn into a decrement.
    EXPECT_EQ(Write(R"(
var<workgroup> w : atomic<i32>;
var<workgroup> u : atomic<u32>;
var<private> x : i32;
@compute @workgroup_size(1) fn main() {
  workgroupBarrier();
  storageBarrier();
  atomicStore(&w, 1);
  var a = atomicLoad(&w);
  a += atomicAdd(&w, 2);
  a += atomicSub(&w, 3);
  a += atomicSub(&w, -3);
  a += atomicSub(&w, -x);
  a += atomicMax(&w, 4) + atomicMin(&w, 5) + atomicAnd(&w, 6) + atomicOr(&w, 7);
  a += atomicXor(&w, 8) + atomicExchange(&w, 9);
  let r = atomicCompareExchangeWeak(&w, 10, 11);
  let s = atomicCompareExchangeWeak(&u, 12u, 13u);
  if (r.exchanged && s.exchanged) { x = a + r.old_value + i32(s.old_value); }
}
)"),
              R"(struct atomic_compare_exchange_result_i32 {
  int old_value;
  bool exchanged;
};
struct atomic_compare_exchange_result_u32 {
  uint old_value;
  bool exchanged;
};
groupshared int w;
groupshared uint u;
static int x = 0;

[numthreads(1, 1, 1)]
void main() {
  GroupMemoryBarrierWithGroupSync();
  DeviceMemoryBarrierWithGroupSync();
  int atomic_result = 0;
  InterlockedExchange(w, 1, atomic_result);
  int atomic_result_1 = 0;
  InterlockedOr(w, 0, atomic_result_1);
  int a = atomic_result_1;
  const int kest_symbol = a;
  int atomic_result_2 = 0;
  InterlockedAdd(w, 2, atomic_result_2);
  const int kest_symbol_1 = atomic_result_2;
  a = (kest_symbol + kest_symbol_1);
  const int kest_symbol_2 = a;
  int atomic_result_3 = 0;
  InterlockedAdd(w, -(3), atomic_result_3);
  const int kest_symbol_3 = atomic_result_3;
  a = (kest_symbol_2 + kest_symbol_3);
  const int kest_symbol_4 = a;
  int atomic_result_4 = 0;
  InterlockedAdd(w, -(-3), atomic_result_4);
  const int kest_symbol_5 = atomic_result_4;
  a = (kest_symbol_4 + kest_symbol_5);
  const int kest_symbol_6 = a;
  int atomic_result_5 = 0;
  InterlockedAdd(w, -(-(x)), atomic_result_5);
  const int kest_symbol_7 = atomic_result_5;
  a = (kest_symbol_6 + kest_symbol_7);
  const int kest_symbol_8 = a;
  int atomic_result_6 = 0;
  InterlockedMax(w, 4, atomic_result_6);
  const int kest_symbol_9 = atomic_result_6;
  int atomic_result_7 = 0;
  InterlockedMin(w, 5, atomic_result_7);
  const int kest_symbol_10 = atomic_result_7;
  int atomic_result_8 = 0;
  InterlockedAnd(w, 6, atomic_result_8);
  const int kest_symbol_11 = atomic_result_8;
  int atomic_result_9 = 0;
  InterlockedOr(w, 7, atomic_result_9);
  const int kest_symbol_12 = atomic_result_9;
  a = (kest_symbol_8 + (((kest_symbol_9 + kest_symbol_10) + kest_symbol_11) + kest_symbol_12));
  const int kest_symbol_13 = a;
  int atomic_result_10 = 0;
  InterlockedXor(w, 8, atomic_result_10);
  const int kest_symbol_14 = atomic_result_10;
  int atomic_result_11 = 0;
  InterlockedExchange(w, 9, atomic_result_11);
  const int kest_symbol_15 = atomic_result_11;
  a = (kest_symbol_13 + (kest_symbol_14 + kest_symbol_15));
  atomic_compare_exchange_result_i32 atomic_result_12 = (atomic_compare_exchange_result_i32)0;
  int atomic_compare_value = 10;
  InterlockedCompareExchange(w, atomic_compare_value, 11, atomic_result_12.old_value);
  atomic_result_12.exchanged = atomic_result_12.old_value == atomic_compare_value;
  const atomic_compare_exchange_result_i32 r = atomic_result_12;
  atomic_compare_exchange_result_u32 atomic_result_13 = (atomic_compare_exchange_result_u32)0;
  uint atomic_compare_value_1 = 12u;
  InterlockedCompareExchange(u, atomic_compare_value_1, 13u, atomic_result_13.old_value);
  atomic_result_13.exchanged = atomic_result_13.old_value == atomic_compare_value_1;
  const atomic_compare_exchange_result_u32 s = atomic_result_13;
  bool kest_tmp = r.exchanged;
  if (kest_tmp) {
    kest_tmp = s.exchanged;
  }
  if ((kest_tmp)) {
    x = ((a + r.old_value) + int(s.old_value));
  }
  return;
}
)");
}

// The two subgroup inputs have no parameter semantics in the output: main calls WaveGetLaneIndex
// and WaveGetLaneCount and passes the results to main_inner. The ballot is WaveActiveBallot(true),
// which sets a bit for each active lane, and the scalar broadcast is widened to four components by
// a swizzle.
TEST_F(HlslBuiltinTest, SubgroupsUseWaveIntrinsics) {
    // The store takes a byte offset, so the element index is multiplied by the 16 bytes of a
    // vec4u. For id = 6, kest_mod(6, 4) is 2 and the offset 32. kest_mod replaces a zero divisor
    // by 1, so that x % 0 gives 0.
    EXPECT_EQ(Write(R"(
enable brisalin_experimental_subgroups;
@group(0) @binding(0) var<storage, read_write> buf : array<vec4u, 4>;
@compute @workgroup_size(64)
fn main(@builtin(subgroup_invocation_id) id : u32, @builtin(subgroup_size) size : u32) {
  buf[id % 4] = subgroupBallot() + vec4u(subgroupBroadcast(size, 1u));
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(RWByteAddressBuffer buf : register(u0);

uint kest_mod(uint lhs, uint rhs) {
  return (lhs % ((rhs == 0u) ? 1u : rhs));
}

void main_inner(uint id, uint size) {
  buf.Store4((16u * kest_mod(id, 4u)), asuint((WaveActiveBallot(true) + uint4((WaveReadLaneAt(size, 1u)).xxxx))));
}

[numthreads(64, 1, 1)]
void main() {
  main_inner(WaveGetLaneIndex(), WaveGetLaneCount());
  return;
}
)");
}

// The user's own kest_trunc keeps its name and the helper moves to kest_trunc_1, so the call of
// the user function still reaches the right body. The trunc helper rounds towards zero by choosing
// ceil below zero and floor elsewhere: -1.5 gives -1 and 1.5 gives 1. HLSL's frexp writes the
// exponent as a float, which is why the helper converts it before filling the int member.
TEST_F(HlslBuiltinTest, HelpersAreMadeOncePerOverload) {
    // degrees on a scalar and on a vector are two helpers, in the order of their first calls;
    // a taken name gets a suffix; modf and frexp declare their result structures first.
    EXPECT_EQ(Write(R"(
var<private> f : f32;
var<private> v : vec3f;
fn kest_trunc() {}
@compute @workgroup_size(1) fn main() {
  kest_trunc();
  f = degrees(f) + degrees(f) + radians(f) + trunc(f);
  v = degrees(v);
  let m = modf(v);
  let e = frexp(f);
  f = m.fract.x + m.whole.y + e.fract + f32(e.exp);
}
)"),
              R"(float kest_degrees(float param_0) {
  return param_0 * 57.29577951308232286465;
}

float kest_radians(float param_0) {
  return param_0 * 0.01745329251994329547;
}

float kest_trunc_1(float param_0) {
  return param_0 < 0 ? ceil(param_0) : floor(param_0);
}

float3 kest_degrees_1(float3 param_0) {
  return param_0 * 57.29577951308232286465;
}

struct modf_result_vec3_f32 {
  float3 fract;
  float3 whole;
};
modf_result_vec3_f32 kest_modf(float3 param_0) {
  modf_result_vec3_f32 result;
  result.fract = modf(param_0, result.whole);
  return result;
}

struct frexp_result_f32 {
  float fract;
  int exp;
};
frexp_result_f32 kest_frexp(float param_0) {
  float exp;
  float fract = sign(param_0) * frexp(param_0, exp);
  frexp_result_f32 result = {fract, int(exp)};
  return result;
}

static float f = 0.0f;
static float3 v = float3(0.0f, 0.0f, 0.0f);

void kest_trunc() {
}

[numthreads(1, 1, 1)]
void main() {
  kest_trunc();
  f = (((kest_degrees(f) + kest_degrees(f)) + kest_radians(f)) + kest_trunc_1(f));
  v = kest_degrees_1(v);
  const modf_result_vec3_f32 m = kest_modf(v);
  const frexp_result_f32 e = kest_frexp(f);
  f = (((m.fract.x + m.whole.y) + e.fract) + float(e.exp));
  return;
}
)");
}

TEST_F(HlslBuiltinTest, PackingAndUnpacking) {
    // The snorm unpackers shift a component to the top of an int and then back down, which extends
    // its sign: the byte 0x81 becomes -127 and then -1.0. The clamp is for the one value beyond
    // the range, as 0x80 gives -128 / 127, slightly below -1.0.
    EXPECT_EQ(Write(R"(
var<private> u : u32;
var<private> v2 : vec2f;
var<private> v4 : vec4f;
@compute @workgroup_size(1) fn main() {
  u = pack4x8snorm(v4) + pack4x8unorm(v4) + pack2x16snorm(v2) + pack2x16unorm(v2) + pack2x16float(v2);
  v4 = unpack4x8snorm(u) + unpack4x8unorm(u);
  v2 = unpack2x16snorm(u) + unpack2x16unorm(u) + unpack2x16float(u);
}
)"),
              R"(uint kest_pack4x8snorm(float4 param_0) {
  int4 i = int4(round(clamp(param_0, -1.0, 1.0) * 127.0)) & 0xff;
  return asuint(i.x | i.y << 8 | i.z << 16 | i.w << 24);
}

uint kest_pack4x8unorm(float4 param_0) {
  uint4 i = uint4(round(clamp(param_0, 0.0, 1.0) * 255.0));
  return (i.x | i.y << 8 | i.z << 16 | i.w << 24);
}

uint kest_pack2x16snorm(float2 param_0) {
  int2 i = int2(round(clamp(param_0, -1.0, 1.0) * 32767.0)) & 0xffff;
  return asuint(i.x | i.y << 16);
}

uint kest_pack2x16unorm(float2 param_0) {
  uint2 i = uint2(round(clamp(param_0, 0.0, 1.0) * 65535.0));
  return (i.x | i.y << 16);
}

uint kest_pack2x16float(float2 param_0) {
  uint2 i = f32tof16(param_0);
  return i.x | (i.y << 16);
}

float4 kest_unpack4x8snorm(uint param_0) {
  int j = int(param_0);
  int4 i = int4(j << 24, j << 16, j << 8, j) >> 24;
  return clamp(float4(i) / 127.0, -1.0, 1.0);
}

float4 kest_unpack4x8unorm(uint param_0) {
  uint j = param_0;
  uint4 i = uint4(j & 0xff, (j >> 8) & 0xff, (j >> 16) & 0xff, j >> 24);
  return float4(i) / 255.0;
}

float2 kest_unpack2x16snorm(uint param_0) {
  int j = int(param_0);
  int2 i = int2(j << 16, j) >> 16;
  return clamp(float2(i) / 32767.0, -1.0, 1.0);
}

float2 kest_unpack2x16unorm(uint param_0) {
  uint j = param_0;
  uint2 i = uint2(j & 0xffff, j >> 16);
  return float2(i) / 65535.0;
}

float2 kest_unpack2x16float(uint param_0) {
  uint i = param_0;
  return f16tof32(uint2(i & 0xffff, i >> 16));
}

static uint u = 0u;
static float2 v2 = float2(0.0f, 0.0f);
static float4 v4 = float4(0.0f, 0.0f, 0.0f, 0.0f);

[numthreads(1, 1, 1)]
void main() {
  u = ((((kest_pack4x8snorm(v4) + kest_pack4x8unorm(v4)) + kest_pack2x16snorm(v2)) + kest_pack2x16unorm(v2)) + kest_pack2x16float(v2));
  v4 = (kest_unpack4x8snorm(u) + kest_unpack4x8unorm(u));
  v2 = ((kest_unpack2x16snorm(u) + kest_unpack2x16unorm(u)) + kest_unpack2x16float(u));
  return;
}
)");
}

// HLSL's dot4add functions add to an accumulator, so the helpers start one at zero to get the
// plain dot product. The signed and unsigned forms read the same bits differently: for two
// arguments of 0xff the signed result is (-1) * (-1) = 1 and the unsigned one 255 * 255 = 65025.
TEST_F(HlslBuiltinTest, PackedDotProducts) {
    EXPECT_EQ(Write(R"(
enable brisalin_experimental_dp4a;
var<private> u : u32;
var<private> i : i32;
@compute @workgroup_size(1) fn main() {
  i = dot4I8Packed(u, u);
  u = dot4U8Packed(u, u);
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(int kest_dot4I8Packed(uint param_0, uint param_1) {
  int accumulator = 0;
  return dot4add_i8packed(param_0, param_1, accumulator);
}

uint kest_dot4U8Packed(uint param_0, uint param_1) {
  uint accumulator = 0u;
  return dot4add_u8packed(param_0, param_1, accumulator);
}

static uint u = 0u;
static int i = 0;

[numthreads(1, 1, 1)]
void main() {
  i = kest_dot4I8Packed(u, u);
  u = kest_dot4U8Packed(u, u);
  return;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
