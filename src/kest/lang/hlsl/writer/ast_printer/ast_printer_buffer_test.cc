// Buffer operations: uniform loads out of uint4 arrays, byte-address loads and stores of
// storage buffers, storage atomics and array lengths.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslBufferTest = test::GoldenTest;
using test::Glslang;

// The members lie at bytes 0, 16, 20, 24, 32 and 48, so the structure fills 64 bytes and is
// declared as four uint4. ub.d.y is byte 28, word 7, and prints as ub[1].w without asfloat or
// asint because it is a u32. ub.e.z is byte 40, word 10, so ub[2].z. The matrix's second column
// starts at byte 56, word 14, and takes ub[3].zw, while the first, at word 12, takes .xy.
TEST_F(HlslBufferTest, UniformLoadsAtConstantOffsets) {
    // Word 5 is element 1, component y; a pair at word 6 reads zw, at word 4 xy.
    EXPECT_EQ(Write(R"(
struct U { a : vec4f, b : f32, c : i32, d : vec2u, e : vec3f, f : mat2x2f }
@group(1) @binding(2) var<uniform> ub : U;
@group(0) @binding(0) var<storage, read_write> buf : vec4f;
@compute @workgroup_size(1) fn main() {
  buf = ub.a + vec4f(ub.b, f32(ub.c), f32(ub.d.y), ub.e.z) + vec4f(ub.f[1], ub.f[0]);
}
)"),
              R"(cbuffer cbuffer_ub : register(b2, space1) {
  uint4 ub[4];
};
RWByteAddressBuffer buf : register(u0);

[numthreads(1, 1, 1)]
void main() {
  buf.Store4(0u, asuint(((asfloat(ub[0]) + float4(asfloat(ub[1].x), float(asint(ub[1].y)), float(ub[1].w), asfloat(ub[2].z))) + float4(asfloat(ub[3].zw), asfloat(ub[3].xy)))));
  return;
}
)");
}

// A dynamic load first declares its word offset, and the declarations stand in the order of the
// loads, ahead of the statement that uses them. The index is not shared between loads, even of the
// same element. For i = 1, ub[i].y lies at byte 20, so scalar_offset_1 is 5 and selects ub[1][1].
// The whole vec4u needs the element index alone. The two floats are cast one by one before they
// are added, and their sum goes through the conversion helper kest_ftou.
TEST_F(HlslBufferTest, UniformLoadsAtDynamicOffsets) {
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var<uniform> ub : array<vec4u, 4>;
@group(0) @binding(1) var<uniform> pairs : array<vec4f, 8>;
@group(0) @binding(2) var<storage, read_write> buf : vec4u;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  buf = ub[i] + vec4u(ub[i].y, ub[i + 1].x, 0, u32(pairs[i].z + pairs[i].w));
}
)"),
              R"(uint kest_ftou(float v) {
  return ((v <= 4294967040.0f) ? ((v < 0.0f) ? 0u : uint(v)) : 4294967295u);
}

cbuffer cbuffer_ub : register(b0) {
  uint4 ub[4];
};
cbuffer cbuffer_pairs : register(b1) {
  uint4 pairs[8];
};
RWByteAddressBuffer buf : register(u2);

struct kest_symbol_1 {
  uint i : SV_GroupIndex;
};

void main_inner(uint i) {
  const uint scalar_offset = ((16u * i)) / 4;
  const uint scalar_offset_1 = (((16u * i) + 4u)) / 4;
  const uint scalar_offset_2 = ((16u * (i + 1u))) / 4;
  const uint scalar_offset_3 = (((16u * i) + 8u)) / 4;
  const uint scalar_offset_4 = (((16u * i) + 12u)) / 4;
  buf.Store4(0u, asuint((ub[scalar_offset / 4] + uint4(ub[scalar_offset_1 / 4][scalar_offset_1 % 4], ub[scalar_offset_2 / 4][scalar_offset_2 % 4], 0u, kest_ftou((asfloat(pairs[scalar_offset_3 / 4][scalar_offset_3 % 4]) + asfloat(pairs[scalar_offset_4 / 4][scalar_offset_4 % 4])))))));
}

[numthreads(1, 1, 1)]
void main(kest_symbol_1 kest_symbol) {
  main_inner(kest_symbol.i);
  return;
}
)");
}

// The expected text covers a constant and a dynamic form of the unpacking. ub.d starts at byte 8
// and so reads ub[0].zw, and ub.e starts at byte 16 and reads ub[1].xy. Elements of arr start at
// byte 32 and are 32 bytes apart. With i = 0, w.y is at byte 32 + 16 + 2 = 50: word 12, so
// ub[3][0], and 50 % 4 = 2 selects the shift by 16. In the same element p.x is at byte 56, word
// 14, and needs no shift.
TEST_F(HlslBufferTest, UniformSixteenBitLoads) {
    // An f16 at a multiple of 4 takes the low half, 2 more the high half.
    EXPECT_EQ(Write(R"(
enable f16;
struct E { @align(16) h : f16, v : vec4<f16>, w : vec3<f16>, p : vec2<f16> }
struct U { a : f16, b : f16, c : vec2<f16>, d : vec3<f16>, e : vec4<f16>, arr : array<E, 2> }
@group(0) @binding(0) var<uniform> ub : U;
@group(0) @binding(1) var<storage, read_write> buf : vec4<f16>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  buf = vec4<f16>(ub.a, ub.b, ub.c) + vec4<f16>(ub.d, 1.0h) + ub.e + ub.arr[i].v;
  buf.x += ub.arr[i].h + ub.arr[i].w.y + ub.arr[i].p.x;
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(cbuffer cbuffer_ub : register(b0) {
  uint4 ub[6];
};
RWByteAddressBuffer buf : register(u1);

struct kest_symbol_1 {
  uint i : SV_GroupIndex;
};

void main_inner(uint i) {
  uint ubo_load = ub[0].y;
  uint2 ubo_load_1 = ub[0].zw;
  vector<float16_t, 2> ubo_load_1_xz = vector<float16_t, 2>(f16tof32(ubo_load_1 & 0xFFFF));
  float16_t ubo_load_1_y = f16tof32(ubo_load_1[0] >> 16);
  uint2 ubo_load_2 = ub[1].xy;
  vector<float16_t, 2> ubo_load_2_xz = vector<float16_t, 2>(f16tof32(ubo_load_2 & 0xFFFF));
  vector<float16_t, 2> ubo_load_2_yw = vector<float16_t, 2>(f16tof32(ubo_load_2 >> 16));
  const uint scalar_offset = (((32u + (32u * i)) + 8u)) / 4;
  uint4 ubo_load_4 = ub[scalar_offset / 4];
  uint2 ubo_load_3 = ((scalar_offset & 2) ? ubo_load_4.zw : ubo_load_4.xy);
  vector<float16_t, 2> ubo_load_3_xz = vector<float16_t, 2>(f16tof32(ubo_load_3 & 0xFFFF));
  vector<float16_t, 2> ubo_load_3_yw = vector<float16_t, 2>(f16tof32(ubo_load_3 >> 16));
  buf.Store<vector<float16_t, 4> >(0u, (((vector<float16_t, 4>(float16_t(f16tof32(((ub[0].x) & 0xFFFF))), float16_t(f16tof32(((ub[0].x >> 16) & 0xFFFF))), vector<float16_t, 2>(float16_t(f16tof32(ubo_load & 0xFFFF)), float16_t(f16tof32(ubo_load >> 16)))) + vector<float16_t, 4>(vector<float16_t, 3>(ubo_load_1_xz[0], ubo_load_1_y, ubo_load_1_xz[1]), float16_t(1.0h))) + vector<float16_t, 4>(ubo_load_2_xz[0], ubo_load_2_yw[0], ubo_load_2_xz[1], ubo_load_2_yw[1])) + vector<float16_t, 4>(ubo_load_3_xz[0], ubo_load_3_yw[0], ubo_load_3_xz[1], ubo_load_3_yw[1])));
  const uint scalar_offset_bytes = ((32u + (32u * i)));
  const uint scalar_offset_index = scalar_offset_bytes / 4;
  const uint scalar_offset_bytes_1 = ((((32u + (32u * i)) + 16u) + 2u));
  const uint scalar_offset_index_1 = scalar_offset_bytes_1 / 4;
  const uint scalar_offset_bytes_2 = (((32u + (32u * i)) + 24u));
  const uint scalar_offset_index_2 = scalar_offset_bytes_2 / 4;
  buf.Store<float16_t>(0u, (buf.Load<float16_t>(0u) + ((float16_t(f16tof32(((ub[scalar_offset_index / 4][scalar_offset_index % 4] >> (scalar_offset_bytes % 4 == 0 ? 0 : 16)) & 0xFFFF))) + float16_t(f16tof32(((ub[scalar_offset_index_1 / 4][scalar_offset_index_1 % 4] >> (scalar_offset_bytes_1 % 4 == 0 ? 0 : 16)) & 0xFFFF)))) + float16_t(f16tof32(((ub[scalar_offset_index_2 / 4][scalar_offset_index_2 % 4] >> (scalar_offset_bytes_2 % 4 == 0 ? 0 : 16)) & 0xFFFF))))));
}

[numthreads(1, 1, 1)]
void main(kest_symbol_1 kest_symbol) {
  main_inner(kest_symbol.i);
  return;
}
)");
}

// The members lie at bytes 0, 16, 32, 48 and 64. The runtime array's length leaves out the 64
// bytes ahead of it, so a buffer of 96 bytes has (96 - 64) / 16 = 2 elements, while ro, which is
// nothing but its array, divides its size by 4. Both sizes are read at the top of main(). The
// matrix goes through a load and a store function that move its columns at 0 and 8, whereas
// scalars and vectors are accessed in place.
TEST_F(HlslBufferTest, StorageLoadsStoresAndLengths) {
    // u32 loads need no cast, f32 and i32 loads do; every 32-bit store stores asuint of its
    // value, an i32 splat constant inside its constructor; arrayLength reads GetDimensions.
    EXPECT_EQ(Write(R"(
struct S { f : f32, i : vec3i, m : mat2x2f, u : u32, rt : array<vec4u> }
@group(0) @binding(0) var<storage, read_write> sb : S;
@group(0) @binding(1) var<storage, read> ro : array<u32>;
@compute @workgroup_size(1) fn main() {
  sb.f = sb.f + f32(sb.i.x + i32(ro[0]));
  sb.i = vec3i(1);
  sb.m = sb.m;
  sb.u = arrayLength(&sb.rt) + arrayLength(&ro);
  sb.rt[1] = sb.rt[0];
}
)"),
              R"(RWByteAddressBuffer sb : register(u0);
ByteAddressBuffer ro : register(t1);

void sb_store_2(uint offset, float2x2 value) {
  sb.Store2((offset + 0u), asuint(value[0u]));
  sb.Store2((offset + 8u), asuint(value[1u]));
}

float2x2 sb_load_2(uint offset) {
  return float2x2(asfloat(sb.Load2((offset + 0u))), asfloat(sb.Load2((offset + 8u))));
}

[numthreads(1, 1, 1)]
void main() {
  uint kest_symbol_1 = 0u;
  sb.GetDimensions(kest_symbol_1);
  const uint kest_symbol_2 = ((kest_symbol_1 - 64u) / 16u);
  uint kest_symbol_4 = 0u;
  ro.GetDimensions(kest_symbol_4);
  const uint kest_symbol_5 = (kest_symbol_4 / 4u);
  sb.Store(0u, asuint((asfloat(sb.Load(0u)) + float((asint(sb.Load(16u)) + int(ro.Load(0u)))))));
  sb.Store3(16u, asuint(int3((1).xxx)));
  sb_store_2(32u, sb_load_2(32u));
  sb.Store(48u, asuint((kest_symbol_2 + kest_symbol_5)));
  sb.Store4(80u, asuint(sb.Load4(64u)));
  return;
}
)");
}

// Inner takes 32 bytes with v at 16, and S takes 64 with inner at 16 and u at 48, so the two
// elements of ub make eight uint4. Offsets add up on the way down: main() passes 64 * i, ub_load_1
// adds 16 and ub_load_4 adds 0 and 8 for the columns. For i = 0 the second column is at byte 24,
// word 6, which selects .zw of ub[1]. Since stores go member by member, the padding, such as bytes
// 4 to 15 of S, is not written.
TEST_F(HlslBufferTest, CompositesMoveThroughFunctionsOfTheirParts) {
    // A matrix moves column by column and a structure member by member, each part through its
    // own function where it is a composite too. The functions are declared ahead of the first
    // function that needs them, each after the functions of its parts, and named in the order
    // they were first needed: first() needs the vec3 loads of sb and ub before main() needs
    // any structure load, so those take the names with suffixes.
    EXPECT_EQ(Write(R"(
struct Inner { m : mat2x2f, v : vec3f }
struct S { a : f32, inner : Inner, u : vec2u }
@group(0) @binding(0) var<storage, read_write> sb : array<S>;
@group(0) @binding(1) var<uniform> ub : array<S, 2>;
fn first(i : u32) -> vec3f {
  return sb[i].inner.v + ub[i].inner.v;
}
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  let v = first(i);
  sb[i + 1] = ub[i];
  sb[0].inner = sb[i].inner;
  sb[1].a = v.x;
}
)"),
              R"(struct Inner {
  float2x2 m;
  float3 v;
};
struct S {
  float a;
  Inner inner;
  uint2 u;
};

RWByteAddressBuffer sb : register(u0);
cbuffer cbuffer_ub : register(b1) {
  uint4 ub[8];
};

float3 first(uint i) {
  const uint scalar_offset = ((((64u * i) + 16u) + 16u)) / 4;
  return (asfloat(sb.Load3((((64u * i) + 16u) + 16u))) + asfloat(ub[scalar_offset / 4].xyz));
}

struct kest_symbol_1 {
  uint i : SV_GroupIndex;
};

void sb_store_3(uint offset, float2x2 value) {
  sb.Store2((offset + 0u), asuint(value[0u]));
  sb.Store2((offset + 8u), asuint(value[1u]));
}

void sb_store_2(uint offset, Inner value) {
  sb_store_3((offset + 0u), value.m);
  sb.Store3((offset + 16u), asuint(value.v));
}

void sb_store(uint offset, S value) {
  sb.Store((offset + 0u), asuint(value.a));
  sb_store_2((offset + 16u), value.inner);
  sb.Store2((offset + 48u), asuint(value.u));
}

float2x2 ub_load_4(uint offset) {
  const uint scalar_offset_1 = ((offset + 0u)) / 4;
  uint4 ubo_load = ub[scalar_offset_1 / 4];
  const uint scalar_offset_2 = ((offset + 8u)) / 4;
  uint4 ubo_load_1 = ub[scalar_offset_2 / 4];
  return float2x2(asfloat(((scalar_offset_1 & 2) ? ubo_load.zw : ubo_load.xy)), asfloat(((scalar_offset_2 & 2) ? ubo_load_1.zw : ubo_load_1.xy)));
}

Inner ub_load_3(uint offset) {
  const uint scalar_offset_3 = ((offset + 16u)) / 4;
  const Inner kest_symbol_2 = {ub_load_4((offset + 0u)), asfloat(ub[scalar_offset_3 / 4].xyz)};
  return kest_symbol_2;
}

S ub_load_1(uint offset) {
  const uint scalar_offset_4 = ((offset + 0u)) / 4;
  const uint scalar_offset_5 = ((offset + 48u)) / 4;
  uint4 ubo_load_2 = ub[scalar_offset_5 / 4];
  const S kest_symbol_3 = {asfloat(ub[scalar_offset_4 / 4][scalar_offset_4 % 4]), ub_load_3((offset + 16u)), ((scalar_offset_5 & 2) ? ubo_load_2.zw : ubo_load_2.xy)};
  return kest_symbol_3;
}

float2x2 sb_load_2(uint offset) {
  return float2x2(asfloat(sb.Load2((offset + 0u))), asfloat(sb.Load2((offset + 8u))));
}

Inner sb_load_1(uint offset) {
  const Inner kest_symbol_4 = {sb_load_2((offset + 0u)), asfloat(sb.Load3((offset + 16u)))};
  return kest_symbol_4;
}

void main_inner(uint i) {
  const float3 v = first(i);
  sb_store((64u * (i + 1u)), ub_load_1((64u * i)));
  sb_store_2(16u, sb_load_1(((64u * i) + 16u)));
  sb.Store(64u, asuint(v.x));
}

[numthreads(1, 1, 1)]
void main(kest_symbol_1 kest_symbol) {
  main_inner(kest_symbol.i);
  return;
}
)");
}

// The vec4f gives S an alignment of 16, which rounds its 20 bytes up to 32. That is the divisor of
// the length and the step between elements, so sb[1].b is read at byte 32 + 16 = 48. The symbol in
// sb_load has number 3 although that function prints ahead of f, because the two names for the
// buffer's size were taken earlier. The size is read at the top of f, ahead of the store that
// comes first in the source.
TEST_F(HlslBufferTest, TheAddedEntryPointComesAheadOfTheLengthsStructures) {
    // Without an entry point the module gets an empty one, declared first, ahead even of the
    // size function's structure, which the function f moves whole.
    EXPECT_EQ(Write(R"(
struct S { a : vec4f, b : f32 }
@group(0) @binding(0) var<storage, read_write> sb : array<S>;
fn f(i : u32) -> f32 { sb[i + 1] = sb[i]; return sb[i].b + f32(arrayLength(&sb)); }
)"),
              R"([numthreads(1, 1, 1)]
void unused_entry_point() {
  return;
}

struct S {
  float4 a;
  float b;
};

RWByteAddressBuffer sb : register(u0);

void sb_store(uint offset, S value) {
  sb.Store4((offset + 0u), asuint(value.a));
  sb.Store((offset + 16u), asuint(value.b));
}

S sb_load(uint offset) {
  const S kest_symbol_3 = {asfloat(sb.Load4((offset + 0u))), asfloat(sb.Load((offset + 16u)))};
  return kest_symbol_3;
}

float f(uint i) {
  uint kest_symbol_1 = 0u;
  sb.GetDimensions(kest_symbol_1);
  const uint kest_symbol_2 = (kest_symbol_1 / 32u);
  sb_store((32u * (i + 1u)), sb_load((32u * i)));
  return (asfloat(sb.Load(((32u * i) + 16u))) + float(kest_symbol_2));
}
)");
}

// The printed order follows the calls and not the source: sb_store and sb_load, then helper, then
// main(), because HLSL needs a function declared before it is called. The structure and the buffer
// come ahead of them all. With the argument 2, helper copies the element at byte 64 to byte 96 and
// then returns the member at 64 + 16 = 80. That last load is a scalar and is written in place,
// without an access function.
TEST_F(HlslBufferTest, AccessFunctionsComeAheadOfACalleeDeclaredLater) {
    // helper() is declared after main(), which calls it, so it is ordered ahead of main() with
    // the access functions it needs ahead of it.
    EXPECT_EQ(Write(R"(
struct S { a : vec4f, b : f32 }
@group(0) @binding(0) var<storage, read_write> sb : array<S>;
var<private> p : f32;
@compute @workgroup_size(1) fn main() { p = helper(2u); }
fn helper(i : u32) -> f32 { sb[i + 1] = sb[i]; return sb[i].b; }
)"),
              R"(struct S {
  float4 a;
  float b;
};

RWByteAddressBuffer sb : register(u0);
static float p = 0.0f;

void sb_store(uint offset, S value) {
  sb.Store4((offset + 0u), asuint(value.a));
  sb.Store((offset + 16u), asuint(value.b));
}

S sb_load(uint offset) {
  const S kest_symbol = {asfloat(sb.Load4((offset + 0u))), asfloat(sb.Load((offset + 16u)))};
  return kest_symbol;
}

float helper(uint i) {
  sb_store((32u * (i + 1u)), sb_load((32u * i)));
  return asfloat(sb.Load(((32u * i) + 16u)));
}

[numthreads(1, 1, 1)]
void main() {
  p = helper(2u);
  return;
}
)");
}

// T holds two f32, one of them inside Q2, and so takes 8 bytes: a buffer of 24 bytes has a length
// of 3. In the source T names Q2 before Q2 is declared, which HLSL does not allow, so the printed
// order has to differ. The empty line between T and Q is the trace of the size function. Private
// variables of structure type start out as a zero cast. The store to ub[0].x moves one f32, so no
// access function appears.
TEST_F(HlslBufferTest, LengthsPullTheBufferStructuresAhead) {
    // The function that reads the buffer's size comes first in the sanitised module, after the
    // structures its parameter needs (T, and Q2 before it): they print ahead of Q, and the
    // function, which prints nothing, still spaces the text as a function does.
    EXPECT_EQ(Write(R"(
struct Q { y : f32 }
struct T { x : f32, q : Q2 }
struct Q2 { z : f32 }
@group(0) @binding(1) var<storage, read_write> ub : array<T>;
var<private> q : Q;
var<private> t : T;
@compute @workgroup_size(1) fn main() {
  ub[0].x = f32(arrayLength(&ub)) + q.y + t.x;
}
)"),
              R"(struct Q2 {
  float z;
};
struct T {
  float x;
  Q2 q;
};

struct Q {
  float y;
};

RWByteAddressBuffer ub : register(u1);
static Q q = (Q)0;
static T t = (T)0;

[numthreads(1, 1, 1)]
void main() {
  uint kest_symbol_1 = 0u;
  ub.GetDimensions(kest_symbol_1);
  const uint kest_symbol_2 = (kest_symbol_1 / 8u);
  ub.Store(0u, asuint(((float(kest_symbol_2) + q.y) + t.x)));
  return;
}
)");
}

// The loads differ in where the arithmetic passes 2^32. For 67091 the sum is 4294897456 + 64000 =
// 4294961456 and is printed as it is. For 67092 the product 4294961472 still fits, but adding
// 64000 does not, and wrapping would give 58176, inside the first element. For 67093 the product
// alone is already too large. The last two both print the offset 3221225472 in place of their sum.
// The indices are constants, so everything is settled while writing, with no arithmetic left in
// the shader.
TEST_F(HlslBufferTest, OffsetsPastFourGigabytesLoadOutOfBounds) {
    // Elements of 64016 bytes: 67091 of them and the member at 64000 end just short of 2^32,
    // one more element passes it, and so does the product for the element after. Neither may
    // wrap onto bytes near the start of the buffer.
    EXPECT_EQ(Write(R"(
struct E { pad : array<vec4f, 4000>, v : vec4f }
@group(0) @binding(0) var<storage, read_write> sb : array<E>;
@compute @workgroup_size(1) fn main() {
  sb[0].v = sb[67092].v + sb[67093].pad[1] + sb[67091].v;
}
)"),
              R"(RWByteAddressBuffer sb : register(u0);

[numthreads(1, 1, 1)]
void main() {
  sb.Store4(64000u, asuint(((asfloat(sb.Load4(3221225472u)) + asfloat(sb.Load4(3221225472u))) + asfloat(sb.Load4(4294961456u)))));
  return;
}
)");
}

// The members lie at bytes 0, 4 and 8, as a vec2<f16> is aligned to 4 and a vec4<f16> to 8. Unlike
// the 32-bit methods, neither direction goes through asuint or asfloat, since the template
// argument already gives the type. One element uses float16_t itself, and more use vector with its
// count, followed by a space before the closing bracket. Loading sb.v.x reads one f16 at byte 4
// and not the whole vector.
TEST_F(HlslBufferTest, StorageSixteenBitLoadsAndStoresUseTheTemplatedForms) {
    EXPECT_EQ(Write(R"(
enable f16;
struct S { a : f16, v : vec2<f16>, w : vec4<f16> }
@group(0) @binding(0) var<storage, read_write> sb : S;
@compute @workgroup_size(1) fn main() {
  sb.a = sb.v.x;
  sb.w = vec4<f16>(sb.v, sb.a, 1.0h);
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(RWByteAddressBuffer sb : register(u0);

[numthreads(1, 1, 1)]
void main() {
  sb.Store<float16_t>(0u, sb.Load<float16_t>(4u));
  sb.Store<vector<float16_t, 4> >(8u, vector<float16_t, 4>(sb.Load<vector<float16_t, 2> >(4u), sb.Load<float16_t>(0u), float16_t(1.0h)));
  return;
}
)");
}

// A helper is named after the buffer and the operation and is written once, even for atomicStore,
// which is called twice. Subtraction prints as InterlockedAdd of -value. In main() the results go
// into constants one after another, so the atomics run in source order, and x is copied to a
// constant before the atomics that follow it in the same sum. The member i is not accessed, so
// there are no int versions. The result structure of the compare-exchange stands ahead of the
// buffer and the helpers.
TEST_F(HlslBufferTest, StorageAtomicsAreHelperFunctions) {
    // glslang makes the int 0 of the atomic load's InterlockedOr an int operand of a uint
    // atomic, which spirv-val refuses: golden text only.
    EXPECT_EQ(Write(R"(
struct S { u : atomic<u32>, i : atomic<i32> }
@group(0) @binding(0) var<storage, read_write> sb : S;
@compute @workgroup_size(1) fn main() {
  atomicStore(&sb.u, 1u);
  var x = atomicLoad(&sb.u) + atomicAdd(&sb.u, 2u) + atomicSub(&sb.u, 3u) + atomicMax(&sb.u, 4u);
  x += atomicMin(&sb.u, 5u) + atomicAnd(&sb.u, 6u) + atomicOr(&sb.u, 7u) + atomicXor(&sb.u, 8u);
  x += atomicExchange(&sb.u, 9u);
  let r = atomicCompareExchangeWeak(&sb.u, 10u, x);
  if (r.exchanged) { atomicStore(&sb.u, r.old_value); }
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(struct atomic_compare_exchange_result_u32 {
  uint old_value;
  bool exchanged;
};
RWByteAddressBuffer sb : register(u0);

void sbatomicStore(uint offset, uint value) {
  uint ignored;
  sb.InterlockedExchange(offset, value, ignored);
}


uint sbatomicLoad(uint offset) {
  uint value = 0;
  sb.InterlockedOr(offset, 0, value);
  return value;
}


uint sbatomicAdd(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedAdd(offset, value, original_value);
  return original_value;
}


uint sbatomicSub(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedAdd(offset, -value, original_value);
  return original_value;
}


uint sbatomicMax(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedMax(offset, value, original_value);
  return original_value;
}


uint sbatomicMin(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedMin(offset, value, original_value);
  return original_value;
}


uint sbatomicAnd(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedAnd(offset, value, original_value);
  return original_value;
}


uint sbatomicOr(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedOr(offset, value, original_value);
  return original_value;
}


uint sbatomicXor(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedXor(offset, value, original_value);
  return original_value;
}


uint sbatomicExchange(uint offset, uint value) {
  uint original_value = 0;
  sb.InterlockedExchange(offset, value, original_value);
  return original_value;
}


atomic_compare_exchange_result_u32 sbatomicCompareExchangeWeak(uint offset, uint compare, uint value) {
  atomic_compare_exchange_result_u32 result=(atomic_compare_exchange_result_u32)0;
  sb.InterlockedCompareExchange(offset, compare, value, result.old_value);
  result.exchanged = result.old_value == compare;
  return result;
}


[numthreads(1, 1, 1)]
void main() {
  sbatomicStore(0u, 1u);
  const uint kest_symbol = sbatomicLoad(0u);
  const uint kest_symbol_1 = sbatomicAdd(0u, 2u);
  const uint kest_symbol_2 = sbatomicSub(0u, 3u);
  const uint kest_symbol_3 = sbatomicMax(0u, 4u);
  uint x = (((kest_symbol + kest_symbol_1) + kest_symbol_2) + kest_symbol_3);
  const uint kest_symbol_4 = x;
  const uint kest_symbol_5 = sbatomicMin(0u, 5u);
  const uint kest_symbol_6 = sbatomicAnd(0u, 6u);
  const uint kest_symbol_7 = sbatomicOr(0u, 7u);
  const uint kest_symbol_8 = sbatomicXor(0u, 8u);
  x = (kest_symbol_4 + (((kest_symbol_5 + kest_symbol_6) + kest_symbol_7) + kest_symbol_8));
  const uint kest_symbol_9 = x;
  const uint kest_symbol_10 = sbatomicExchange(0u, 9u);
  x = (kest_symbol_9 + kest_symbol_10);
  const atomic_compare_exchange_result_u32 r = sbatomicCompareExchangeWeak(0u, 10u, x);
  if (r.exchanged) {
    sbatomicStore(0u, r.old_value);
  }
  return;
}
)");
}

// Default options turn the clamping on, which the other tests here leave off. For ub the bound is
// known from its type, four elements, and becomes the constant 3. For the runtime array sb it has
// to come from the buffer's size: 40 bytes hold 10 elements, so the index is held to 9 and the
// store to byte 36. The clamp is applied to the index, before it is multiplied by the element
// size. The texture's coordinates and level are passed on as they are.
TEST_F(HlslBufferTest, RobustnessClampsBufferIndicesButNotTextures) {
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var<storage, read_write> sb : array<f32>;
@group(0) @binding(1) var<uniform> ub : array<vec4f, 4>;
@group(0) @binding(2) var t : texture_2d<f32>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  sb[i] = ub[i].x + textureLoad(t, vec2u(i), 0).x;
}
)",
                    Options{}),
              R"(RWByteAddressBuffer sb : register(u0);
cbuffer cbuffer_ub : register(b1) {
  uint4 ub[4];
};
Texture2D<float4> t : register(t2);

struct kest_symbol_1 {
  uint i : SV_GroupIndex;
};

void main_inner(uint i) {
  uint kest_symbol_3 = 0u;
  sb.GetDimensions(kest_symbol_3);
  const uint kest_symbol_4 = (kest_symbol_3 / 4u);
  const uint scalar_offset = ((16u * min(i, 3u))) / 4;
  sb.Store((4u * min(i, (kest_symbol_4 - 1u))), asuint((asfloat(ub[scalar_offset / 4][scalar_offset % 4]) + t.Load(uint3(uint2((i).xx), uint(0))).x)));
}

[numthreads(1, 1, 1)]
void main(kest_symbol_1 kest_symbol) {
  main_inner(kest_symbol.i);
  return;
}
)");
}

// Both buffers have the same type and are indexed by the same i, so the one difference in the text
// comes from the option: the store to sb goes through min(i, 3u), the load from free uses 4 * i
// directly. With i = 5 the store goes to byte 12 while the load reads at byte 20. As the arrays
// have a fixed length, no GetDimensions call is needed for the bound.
TEST_F(HlslBufferTest, IgnoredBindingsStayUnclamped) {
    Options options;
    // The pair is the group and then the binding, which names the buffer free at group 0, binding
    // 1, and leaves sb at binding 0 clamped.
    options.robustness_ignored_bindings = {{0, 1}};
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var<storage, read_write> sb : array<f32, 4>;
@group(0) @binding(1) var<storage, read_write> free : array<f32, 4>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  sb[i] = free[i];
}
)",
                    options),
              R"(RWByteAddressBuffer sb : register(u0);
RWByteAddressBuffer free : register(u1);

struct kest_symbol_1 {
  uint i : SV_GroupIndex;
};

void main_inner(uint i) {
  sb.Store((4u * min(i, 3u)), asuint(asfloat(free.Load((4u * i)))));
}

[numthreads(1, 1, 1)]
void main(kest_symbol_1 kest_symbol) {
  main_inner(kest_symbol.i);
  return;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
