// The printer frame and module scope: order and separation of declarations, helpers on top,
// fresh names, extensions.

#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/hlsl_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using HlslFrameTest = test::GoldenTest;
using test::Glslang;

TEST_F(HlslFrameTest, DeclarationsOfOneKindShareABlockAndFunctionsStandApart) {
    // Aliases, enables, diagnostics and const assertions print nothing; a structure used only by
    // a uniform buffer is not declared; one also used as a value is declared once.
    EXPECT_EQ(Write(R"(
enable f16;
diagnostic(off, derivative_uniformity);
alias F = f32;
const_assert 1 < 2;
struct U { a : vec4f }
struct V { b : F }
@group(0) @binding(0) var<uniform> u : U;
var<private> p : V;
var<private> q : i32;
fn one() -> V { return p; }
fn two() -> f32 { return u.a.x; }
@compute @workgroup_size(1) fn main() { q = i32(one().b + two()); }
)"),
              R"(int kest_ftoi(float v) {
  return ((v <= 2147483520.0f) ? ((v < -2147483648.0f) ? -2147483648 : int(v)) : 2147483647);
}

struct V {
  float b;
};

cbuffer cbuffer_u : register(b0) {
  uint4 u[1];
};
static V p = (V)0;
static int q = 0;

V one() {
  return p;
}

float two() {
  return asfloat(u[0].x);
}

[numthreads(1, 1, 1)]
void main() {
  const V kest_symbol = one();
  const float kest_symbol_1 = two();
  q = kest_ftoi((kest_symbol.b + kest_symbol_1));
  return;
}
)");
}

TEST_F(HlslFrameTest, HelpersOfLaterFunctionsComeFirstInTheOrderMade) {
    EXPECT_EQ(Write(R"(
var<private> v : vec3f;
var<private> i : i32;
fn a() {}
fn b() { v[i] = 1.0; }
fn c() -> f32 { return degrees(v.x) + trunc(v.y) + degrees(v.z); }
@compute @workgroup_size(1) fn main() { a(); b(); v.x = c(); }
)"),
              R"(void set_float3(inout float3 vec, int idx, float val) {
  vec = (idx.xxx == int3(0, 1, 2)) ? val.xxx : vec;
}

float kest_degrees(float param_0) {
  return param_0 * 57.29577951308232286465;
}

float kest_trunc(float param_0) {
  return param_0 < 0 ? ceil(param_0) : floor(param_0);
}

static float3 v = float3(0.0f, 0.0f, 0.0f);
static int i = 0;

void a() {
}

void b() {
  set_float3(v, i, 1.0f);
}

float c() {
  return ((kest_degrees(v.x) + kest_trunc(v.y)) + kest_degrees(v.z));
}

[numthreads(1, 1, 1)]
void main() {
  a();
  b();
  v.x = c();
  return;
}
)");
}

TEST_F(HlslFrameTest, FreshNamesNeverClashWithTheProgramsOwn) {
    EXPECT_EQ(Write(R"(
var<private> kest_tmp : bool;
var<private> x : bool;
fn f() -> bool { return (x && kest_tmp) || (kest_tmp && x); }
@compute @workgroup_size(1) fn main() { x = f(); }
)"),
              R"(static bool kest_tmp = false;
static bool x = false;

bool f() {
  bool kest_tmp_2 = x;
  if (kest_tmp_2) {
    kest_tmp_2 = kest_tmp;
  }
  bool kest_tmp_1 = (kest_tmp_2);
  if (!kest_tmp_1) {
    bool kest_tmp_3 = kest_tmp;
    if (kest_tmp_3) {
      kest_tmp_3 = x;
    }
    kest_tmp_1 = (kest_tmp_3);
  }
  return (kest_tmp_1);
}

[numthreads(1, 1, 1)]
void main() {
  x = f();
  return;
}
)");
}

TEST_F(HlslFrameTest, ExtensionsHlslHasNoFormForFail) {
    EXPECT_EQ(Write(R"(
enable brisalin_experimental_pixel_local;
@compute @workgroup_size(1) fn main() {}
)"),
              R"(<failure>
test.wgsl:2:8 error: HLSL backend does not support extension 'brisalin_experimental_pixel_local'
enable brisalin_experimental_pixel_local;
       ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
