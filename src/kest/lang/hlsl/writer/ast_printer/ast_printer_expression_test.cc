// Expressions: constants, literals, operators, accessors, constructors, conversions and
// bitcasts.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslExpressionTest = test::GoldenTest;
using test::Glslang;

// Compiles small WGSL shaders through Write and compares the whole HLSL result with a literal
// text, so spacing, generated names and statement order all count. Each shader assigns its results
// to variables or a buffer, and the expected text shows both the operator and any helper
// statements hoisted ahead of it. The two float tests skip the shader path and call the printer's
// static PrintF32 and PrintF16 directly, one against a fixed table and the other against the text
// a StringStream gives for the same value.
TEST_F(HlslExpressionTest, ConstantsPrintTheirValues) {
    // Folded expressions print only the value; splats print as a swizzle of one element; a
    // structure constant is a brace list as a whole initializer and a hoisted const elsewhere.
    EXPECT_EQ(Write(R"(
struct S { a : i32, b : f32 }
fn take(s : S) -> i32 { return s.a; }
@group(0) @binding(0) var<storage, read_write> buf : array<vec4f, 8>;
@compute @workgroup_size(1) fn main() {
  var a = 1 + 2;
  var b = vec4f(1.0);
  var c = vec2u(1, 2);
  var d = mat2x2f(1, 0, 0, 1);
  var e = vec3i(-1);
  var f = S(1, 2.0);
  var g = S();
  let h = take(S(3, 4.0)) + take(S(5, 6.0));
  var k = true;
  var l = -2147483647i - 1;
  buf[0] = b + vec4f(f32(a + h + e.x + l + f.a + g.a), f32(c.x), d[0].x, select(0.0, 1.0, k));
}
)"),
              R"(struct S {
  int a;
  float b;
};

int take(S s) {
  return s.a;
}

RWByteAddressBuffer buf : register(u0);

[numthreads(1, 1, 1)]
void main() {
  int a = 3;
  float4 b = (1.0f).xxxx;
  uint2 c = uint2(1u, 2u);
  float2x2 d = float2x2(float2(1.0f, 0.0f), float2(0.0f, 1.0f));
  int3 e = (-1).xxx;
  S f = {1, 2.0f};
  S g = (S)0;
  const S kest_symbol_2 = {3, 4.0f};
  const int kest_symbol = take(kest_symbol_2);
  const S kest_symbol_3 = {5, 6.0f};
  const int kest_symbol_1 = take(kest_symbol_3);
  const int h = (kest_symbol + kest_symbol_1);
  bool k = true;
  int l = -2147483648;
  buf.Store4(0u, asuint((b + float4(float((((((a + h) + e.x) + l) + f.a) + g.a)), float(c.x), d[0].x, (k ? 1.0f : 0.0f)))));
  return;
}
)");
}

// An infinity or NaN is expected as a zero literal, with its real value, sign included, kept only
// in a block comment. The output therefore stays a valid HLSL expression, where a bare inf or nan
// would read as an identifier.
TEST(HlslFloatTextTest, NonFiniteValuesNeverPrintAsBareWords) {
    struct Case {
        float value;
        const char* f32;
        const char* f16;
    };
    // The two finite rows are exact in binary and show that ordinary values keep their digits and
    // sign, with only the suffix differing between the two printers.
    const Case cases[] = {
        {1.5f, "1.5f", "1.5h"},
        {-0.25f, "-0.25f", "-0.25h"},
        {std::numeric_limits<float>::infinity(), "0.0f /* inf */", "0.0h /* inf */"},
        {-std::numeric_limits<float>::infinity(), "0.0f /* -inf */", "0.0h /* -inf */"},
        {std::numeric_limits<float>::quiet_NaN(), "0.0f /* nan */", "0.0h /* nan */"},
    };
    for (const Case& c : cases) {
        // Each printer gets its own stream, so the f16 comparison does not see the f32 text.
        StringStream f32;
        ASTPrinter::PrintF32(f32, c.value);
        EXPECT_EQ(f32.str(), c.f32);
        StringStream f16;
        ASTPrinter::PrintF16(f16, c.value);
        EXPECT_EQ(f16.str(), c.f16);
    }
}

// The printer writes short exact values itself: its text must be the compiler's float text
// (the oracle here) for every finite value, short or not.
TEST(HlslFloatTextTest, FiniteValuesPrintAsTheCompilersFloatText) {
    // Edge values: negative zero, whose sign shows in the text but not under ==; powers of two
    // down to 2^-18; 16777217, which has no float of its own and rounds to 16777216; 4294967040,
    // the largest float below 2^32; and 1.0e-45f, which rounds to the smallest subnormal.
    std::vector<float> values = {0.0f,          -0.0f,         1.0f,    0.5f,        0.015625f,
                                 1.0f / 131072, 1.0f / 262144, 0.1f,    16777216.0f, 16777217.0f,
                                 4294967040.0f, 1.0e19f,       1.8e19f, 3.4e38f,     1.0e-38f,
                                 1.0e-45f,      -2147483648.0f};
    for (int i = -3000; i <= 3000; i++) {
        // Dividing by 64 is exact, so these are short binary fractions from -46.875 to 46.875,
        // such as 97 / 64 = 1.515625.
        values.push_back(static_cast<float>(i) / 64.0f);
        // Multiples of 1.0e-5f are mostly inexact in binary, which covers small values up to 0.03
        // in magnitude.
        values.push_back(static_cast<float>(i) * 1.0e-5f);
    }
    // A spread over every exponent and sign.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 40009) {
        // The counter is 64 bits wide because a 32-bit one could never exceed 0xffffffff and the
        // loop would not end. The narrowing cast loses nothing within that bound. A step of 40009
        // against 2^23 patterns per exponent gives about 209 samples for each exponent and sign.
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    }
    for (float value : values) {
        // The sweep also lands on patterns whose exponent bits are all ones. Those are infinities
        // and NaNs, which have the placeholder text checked in the previous test.
        if (!std::isfinite(value)) {
            continue;
        }
        StringStream expected;
        expected << value;
        StringStream f32;
        ASTPrinter::PrintF32(f32, value);
        // ASSERT ends the test at the first mismatch instead of reporting one for each of the many
        // thousands of values. The bit pattern names the exact float, since the decimal text is
        // the thing in doubt.
        ASSERT_EQ(f32.str(), expected.str() + "f") << std::bit_cast<uint32_t>(value);
        StringStream f16;
        // The value is not narrowed to half precision first: 4294967040 is far beyond the f16
        // range, yet the same digits are expected with an h suffix.
        ASTPrinter::PrintF16(f16, value);
        ASSERT_EQ(f16.str(), expected.str() + "h") << std::bit_cast<uint32_t>(value);
    }
}

// WGSL matrix columns are printed as HLSL rows, so the matrix is held transposed and the operands
// of mul swap: v * m becomes mul(m, v), and m * n becomes mul(n, m). Scaling by a scalar needs no
// swap and stays a plain product. The parentheses in -(-(a)) keep the two signs from joining into
// a decrement.
TEST_F(HlslExpressionTest, OperatorsAreParenthesisedAndMatricesMultiplyWithMul) {
    // && and || become a temporary and an if, so the right operand is evaluated only when the left
    // has not settled the result: && tests the temporary and || tests its negation. The pointer p
    // leaves no declaration, and its uses print as the variable a.
    EXPECT_EQ(Write(R"(
var<private> a : i32;
var<private> b : i32;
var<private> c : i32;
var<private> s : f32;
var<private> v : vec3f;
var<private> m : mat3x3f;
var<private> n : mat3x3f;
var<private> x : bool;
var<private> y : bool;
@compute @workgroup_size(1) fn main() {
  a = a + b * c;
  a = -(-a);
  a = ~b;
  x = !y;
  x = x && y;
  x = (a < b) || (b >= c);
  v = v * m;
  v = m * v;
  m = m * n;
  m = s * m;
  a = (a & b) | (b ^ c);
  a = a << 2u;
  let p = &a;
  *p = *p + 1;
}
)"),
              R"(static int a = 0;
static int b = 0;
static int c = 0;
static float s = 0.0f;
static float3 v = float3(0.0f, 0.0f, 0.0f);
static float3x3 m = float3x3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
static float3x3 n = float3x3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
static bool x = false;
static bool y = false;

[numthreads(1, 1, 1)]
void main() {
  a = (a + (b * c));
  a = -(-(a));
  a = ~(b);
  x = !(y);
  bool kest_tmp = x;
  if (kest_tmp) {
    kest_tmp = y;
  }
  x = (kest_tmp);
  bool kest_tmp_1 = (a < b);
  if (!kest_tmp_1) {
    kest_tmp_1 = (b >= c);
  }
  x = (kest_tmp_1);
  v = mul(m, v);
  v = mul(v, m);
  m = mul(n, m);
  m = (s * m);
  a = ((a & b) | (b ^ c));
  a = (a << 2u);
  a = (a + 1);
  return;
}
)");
}

TEST_F(HlslExpressionTest, AccessorsAndSwizzles) {
    // Reads such as arr[i][j] print directly, but the store through s.m[i].y copies the array
    // member to a local, changes the element there and copies the whole array back. The copy back
    // must come last or the store is lost. The braces limit the local's scope.
    EXPECT_EQ(Write(R"(
struct S { v : vec4f, m : array<vec2f, 2> }
var<private> s : S;
var<private> i : i32;
var<private> j : i32;
var<private> arr : array<array<f32, 2>, 3>;
@compute @workgroup_size(1) fn main() {
  s.v = s.v.xzyw;
  s.m[i].y = arr[i][j] + s.v.x;
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(struct S {
  float4 v;
  float2 m[2];
};

static S s = (S)0;
static int i = 0;
static int j = 0;
static float arr[3][2] = (float[3][2])0;

[numthreads(1, 1, 1)]
void main() {
  s.v = s.v.xzyw;
  {
    float2 kest_symbol_1[2] = s.m;
    kest_symbol_1[i].y = (arr[i][j] + s.v.x);
    s.m = kest_symbol_1;
  }
  return;
}
)");
}

// The inputs are private variables, so nothing here folds to a constant and each conversion
// appears in the output, even the round trip int(uint(i)). Each matrix argument is one column and
// prints as one row, so m[1].x selects the same element under the same index in both languages.
TEST_F(HlslExpressionTest, ConstructorsAndConversions) {
    // A scalar given to a vector constructor is splatted; a vector of the same type is not;
    // structures and arrays take brace lists.
    EXPECT_EQ(Write(R"(
struct S { a : f32, b : vec2f }
var<private> f : f32;
var<private> v : vec3f;
var<private> i : i32;
@compute @workgroup_size(1) fn main() {
  v = vec3f(f);
  v = vec3f(v);
  v = vec3f(vec2f(f, 1.0), f);
  let u = vec2i(i, i + 1);
  let s = S(f, vec2f(f));
  let a = array<i32, 2>(i, 2);
  let m = mat2x2f(vec2f(f), vec2f(f));
  f = f32(i) + f32(u.y) + s.a + f32(a[1]) + m[1].x;
  i = i32(u32(i));
}
)"),
              R"(struct S {
  float a;
  float2 b;
};

static float f = 0.0f;
static float3 v = float3(0.0f, 0.0f, 0.0f);
static int i = 0;

[numthreads(1, 1, 1)]
void main() {
  v = float3((f).xxx);
  v = float3(v);
  v = float3(float2(f, 1.0f), f);
  const int2 u = int2(i, (i + 1));
  const S s = {f, float2((f).xx)};
  const int a[2] = {i, 2};
  const float2x2 m = float2x2(float2((f).xx), float2((f).xx));
  f = ((((float(i) + float(u.y)) + s.a) + float(a[1])) + m[1].x);
  i = int(uint(i));
  return;
}
)");
}

// The destination type picks the function: asuint, asint or asfloat. A cast to the type the value
// already has, as for c, prints just the operand. The float() and int() in the last sum convert
// values and do not reinterpret bits.
TEST_F(HlslExpressionTest, BitcastsBetween32BitTypes) {
    EXPECT_EQ(Write(R"(
var<private> f : f32;
var<private> v : vec2u;
@compute @workgroup_size(1) fn main() {
  let a = bitcast<u32>(f);
  let b = bitcast<vec2i>(v);
  let c = bitcast<vec2u>(v);
  let d = bitcast<f32>(a);
  f = d + f32(b.x + i32(c.y));
}
)"),
              R"(static float f = 0.0f;
static uint2 v = uint2(0u, 0u);

[numthreads(1, 1, 1)]
void main() {
  const uint a = asuint(f);
  const int2 b = asint(v);
  const uint2 c = v;
  const float d = asfloat(a);
  f = (d + float((b.x + int(c.y))));
  return;
}
)");
}

// Two halves share each 32-bit word, the first in the low 16 bits. For h2 = (1.0, 2.0) the halves
// are 0x3c00 and 0x4000, and the word is 0x40003c00. In the four-element unpacking, t_low holds
// elements 0 and 2 and t_high holds 1 and 3, so the return interleaves them to restore the order.
// The helpers come before main because HLSL needs a function declared before its use.
TEST_F(HlslExpressionTest, BitcastsOfSixteenBitFloatsGoThroughHelpers) {
    // One helper per pair of types, however often the pair is cast.
    EXPECT_EQ(Write(R"(
enable f16;
var<private> h2 : vec2<f16>;
var<private> h4 : vec4<f16>;
var<private> u : u32;
var<private> u2 : vec2u;
@compute @workgroup_size(1) fn main() {
  u = bitcast<u32>(h2) + bitcast<u32>(h2 + h2);
  u2 = bitcast<vec2u>(h4);
  h2 = bitcast<vec2<f16>>(u);
  h4 = bitcast<vec4<f16>>(u2);
}
)",
                    NoRobustness(), Glslang::kSkip),
              R"(uint kest_bitcast_from_f16(vector<float16_t, 2> src) {
  uint2 r = f32tof16(float2(src));
  return asuint(uint((r.x & 0xffff) | ((r.y & 0xffff) << 16)));
}

uint2 kest_bitcast_from_f16_1(vector<float16_t, 4> src) {
  uint4 r = f32tof16(float4(src));
  return asuint(uint2((r.x & 0xffff) | ((r.y & 0xffff) << 16), (r.z & 0xffff) | ((r.w & 0xffff) << 16)));
}

vector<float16_t, 2> kest_bitcast_to_f16(uint src) {
  uint v = asuint(src);
  float t_low = f16tof32(v & 0xffff);
  float t_high = f16tof32((v >> 16) & 0xffff);
  return vector<float16_t, 2>(t_low.x, t_high.x);
}

vector<float16_t, 4> kest_bitcast_to_f16_1(uint2 src) {
  uint2 v = asuint(src);
  float2 t_low = f16tof32(v & 0xffff);
  float2 t_high = f16tof32((v >> 16) & 0xffff);
  return vector<float16_t, 4>(t_low.x, t_high.x, t_low.y, t_high.y);
}

static vector<float16_t, 2> h2 = vector<float16_t, 2>(float16_t(0.0h), float16_t(0.0h));
static vector<float16_t, 4> h4 = vector<float16_t, 4>(float16_t(0.0h), float16_t(0.0h), float16_t(0.0h), float16_t(0.0h));
static uint u = 0u;
static uint2 u2 = uint2(0u, 0u);

[numthreads(1, 1, 1)]
void main() {
  u = (kest_bitcast_from_f16(h2) + kest_bitcast_from_f16((h2 + h2)));
  u2 = kest_bitcast_from_f16_1(h4);
  h2 = kest_bitcast_to_f16(u);
  h4 = kest_bitcast_to_f16_1(u2);
  return;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
