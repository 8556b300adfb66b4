// Std140: WGSL in, uniform matrices split into column vectors and every read of them rebuilt out.
#include "kest/lang/wgsl/ast/transform/std140.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using Std140Test = TransformTest;

// A column of three or four f32 takes 16 bytes of stride (vec3<f32> is 12 bytes, aligned to 16),
// so neither uniform variable needs a change. The mat2x2 and mat3x2 do have 8-byte columns, but
// they sit in the storage and private address spaces, so a check that ignored the address space
// would fail here.
TEST_F(Std140Test, MatricesWithSixteenByteColumnsSkip) {
    auto* src = R"(
struct S {
  a : mat4x4<f32>,
  b : mat3x3<f32>,
  c : mat2x4<f32>,
  d : array<mat4x3<f32>, 2>,
}

@group(0) @binding(0) var<uniform> u : S;

@group(0) @binding(1) var<uniform> w : mat3x4<f32>;

@group(0) @binding(2) var<storage> s : mat2x2<f32>;

var<private> p : mat3x2<f32>;

@compute @workgroup_size(1)
fn main() {
  _ = u;
  _ = w;
  _ = s;
  _ = p;
}
)";
    // Having nothing to do must be reported as a skip, not as a rewritten program with the same
    // text.
    EXPECT_EQ(Apply<Std140>(src), kSkipped);
}

// The matrix is replaced by separate members, and WGSL cannot pick a structure member by a
// run-time value, so u.m[i] needs a switch with one case per column. WGSL also demands a default
// clause; it returns a zero vector, so i = 3, or i = -1 after the conversion to u32, reads zeros.
TEST_F(Std140Test, StructureMemberMatrixIsReadEveryWay) {
    // The split must not move anything. Here m starts at 8 and takes 24 bytes, so the columns land
    // at 8, 16 and 24, and v stays at 32.
    auto* src = R"(
struct S {
  a : f32,
  m : mat3x2<f32>,
  v : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  var i : i32 = 1;
  let a = u.a;
  let x = u.v.x;
  let m = u.m;
  let c = u.m[1];
  let cy = u.m[1].y;
  let ci = u.m[i];
  let s = u;
}
)";
    // The counterpart follows S, which stays. A whole matrix and a column chosen at run time go
    // through load functions, a constant column reads its member, the whole structure converts.
    auto* expect = R"(struct S {
  a : f32,
  m : mat3x2<f32>,
  v : vec4<f32>,
}

struct S_std140 {
  a : f32,
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  m_2 : vec2<f32>,
  v : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn load_u_m() -> mat3x2<f32> {
  let s = &(u);
  return mat3x2<f32>((*(s)).m_0, (*(s)).m_1, (*(s)).m_2);
}

fn load_u_m_p0(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return u.m_0;
    }
    case 1u: {
      return u.m_1;
    }
    case 2u: {
      return u.m_2;
    }
    default: {
      return vec2<f32>();
    }
  }
}

fn conv_S(val : S_std140) -> S {
  return S(val.a, mat3x2<f32>(val.m_0, val.m_1, val.m_2), val.v);
}

@compute @workgroup_size(1)
fn main() {
  var i : i32 = 1;
  let a = u.a;
  let x = u.v[0u];
  let m = load_u_m();
  let c = u.m_1;
  let cy = u.m_1[1u];
  let ci = load_u_m_p0(u32(i));
  let s = conv_S(u);
}
)";
    // The comparison is on the whole text, so the order of the generated functions counts too:
    // they stand before main in the order in which its reads first need them.
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// The usual names m_0, m_1 and m_2 would clash with the f32 member m_1. The prefix grows by an
// underscore for all three columns, not just the clashing one, and u.m_1 in the source must still
// reach the f32.
TEST_F(Std140Test, ColumnNamesAvoidTheStructuresOwnMembers) {
    auto* src = R"(
struct S {
  m : mat3x2<f32>,
  m_1 : f32,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  let x = u.m_1;
  let c = u.m[2];
}
)";
    auto* expect = R"(struct S {
  m : mat3x2<f32>,
  m_1 : f32,
}

struct S_std140 {
  m__0 : vec2<f32>,
  m__1 : vec2<f32>,
  m__2 : vec2<f32>,
  m_1 : f32,
}

@group(0) @binding(0) var<uniform> u : S_std140;

@compute @workgroup_size(1)
fn main() {
  let x = u.m_1;
  let c = u.m__2;
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

TEST_F(Std140Test, AlignmentAndSizeAttributesMoveToTheColumns) {
    // Dropping either attribute would shift b. Without the alignment m_0 would start at 8 instead
    // of 32; without the size n_1 would end at 64, and b would follow there instead of at 112.
    auto* src = R"(
struct S {
  a : f32,
  @align(32)
  m : mat2x2<f32>,
  @size(64)
  n : mat2x2<f32>,
  b : f32,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  let b = u.b;
}
)";
    // The first column takes the alignment (natural 8), the last column what is left of the
    // size: 64 - 8 * 1. The members keep their offsets: m at 32, n at 48, b at 112.
    auto* expect = R"(struct S {
  a : f32,
  @align(32)
  m : mat2x2<f32>,
  @size(64)
  n : mat2x2<f32>,
  b : f32,
}

struct S_std140 {
  a : f32,
  @align(32i)
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  n_0 : vec2<f32>,
  @size(56)
  n_1 : vec2<f32>,
  b : f32,
}

@group(0) @binding(0) var<uniform> u : S_std140;

@compute @workgroup_size(1)
fn main() {
  let b = u.b;
}
)";
    // Reading only b still splits both matrices, since the variable's type changes as a whole, but
    // no load or conversion function is generated.
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// The column stride decides, not the row count: mat4x4 is split for f16 and kept for f32. Offsets
// hold as well: a_1 ends at 14, b_0 aligns up to 16, and c follows the four 8-byte columns of b at
// 48.
TEST_F(Std140Test, HalfMatricesOfEveryRowCountAreSplit) {
    auto* src = R"(
enable f16;

struct S {
  a : mat2x3<f16>,
  b : mat4x4<f16>,
  c : mat4x4<f32>,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  let a = u.a[1];
  let c = u.c;
}
)";
    // vec3<f16> and vec4<f16> columns are 8 bytes apart; mat4x4<f32> keeps its layout.
    auto* expect = R"(enable f16;

struct S {
  a : mat2x3<f16>,
  b : mat4x4<f16>,
  c : mat4x4<f32>,
}

struct S_std140 {
  a_0 : vec3<f16>,
  a_1 : vec3<f16>,
  b_0 : vec4<f16>,
  b_1 : vec4<f16>,
  b_2 : vec4<f16>,
  b_3 : vec4<f16>,
  c : mat4x4<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

@compute @workgroup_size(1)
fn main() {
  let a = u.a_1;
  let c = u.c;
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// An array element has to be a single type, so the columns cannot become members of S as they do
// for a plain matrix member. Each element becomes a structure of two vec2<f32>, which keeps the
// 16-byte stride of mat2x2<f32>.
TEST_F(Std140Test, ArraysOfMatricesUseAColumnStructure) {
    // In u.arr[j][i] the indices become p0 and p1 from left to right. Only p1 chooses a column and
    // needs the switch; p0 can index the array directly. A whole element such as u.arr[1] is
    // already one value, so it goes through a conversion function rather than a load function.
    auto* src = R"(
struct S {
  arr : array<mat2x2<f32>, 4>,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  var j : i32;
  let e = u.arr[1][1];
  let ey = u.arr[1][0].y;
  let m = u.arr[1];
  let d = u.arr[j][i];
  let all = u.arr;
}
)";
    // The column structure precedes every declaration of the source.
    auto* expect = R"(struct mat2x2_f32 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

struct S {
  arr : array<mat2x2<f32>, 4>,
}

struct S_std140 {
  arr : array<mat2x2_f32, 4u>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn conv_mat2x2_f32(val : mat2x2_f32) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

fn load_u_arr_p0_p1(p0 : u32, p1 : u32) -> vec2<f32> {
  switch(p1) {
    case 0u: {
      return u.arr[p0].col0;
    }
    case 1u: {
      return u.arr[p0].col1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

fn conv_arr4_mat2x2_f32(val : array<mat2x2_f32, 4u>) -> array<mat2x2<f32>, 4u> {
  var arr : array<mat2x2<f32>, 4u>;
  for(var i : u32; (i < 4u); i = (i + 1)) {
    arr[i] = conv_mat2x2_f32(val[i]);
  }
  return arr;
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  var j : i32;
  let e = u.arr[1u].col1;
  let ey = u.arr[1u].col0[1u];
  let m = conv_mat2x2_f32(u.arr[1u]);
  let d = load_u_arr_p0_p1(u32(j), u32(i));
  let all = conv_arr4_mat2x2_f32(u.arr);
}
)";
    // The array conversion reuses the element conversion that the read of u.arr[1] already
    // produced, so conv_mat2x2_f32 appears once.
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// The two array types differ, so a value cannot be assigned across; each array level gets a loop
// that converts element by element. The outer function runs three times over one that runs twice,
// giving six calls of conv_S. Names list the outermost count first, while the functions are
// emitted innermost first.
TEST_F(Std140Test, NestedArraysConvertFromTheOutsideIn) {
    auto* src = R"(
struct S {
  m : mat2x2<f32>,
}

struct U {
  list : array<array<S, 2>, 3>,
}

@group(0) @binding(0) var<uniform> u : U;

@compute @workgroup_size(1)
fn main() {
  let l = u.list;
}
)";
    auto* expect = R"(struct S {
  m : mat2x2<f32>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

struct U {
  list : array<array<S, 2>, 3>,
}

struct U_std140 {
  list : array<array<S_std140, 2u>, 3u>,
}

@group(0) @binding(0) var<uniform> u : U_std140;

fn conv_S(val : S_std140) -> S {
  return S(mat2x2<f32>(val.m_0, val.m_1));
}

fn conv_arr2_S(val : array<S_std140, 2u>) -> array<S, 2u> {
  var arr : array<S, 2u>;
  for(var i : u32; (i < 2u); i = (i + 1)) {
    arr[i] = conv_S(val[i]);
  }
  return arr;
}

fn conv_arr3_arr2_S(val : array<array<S_std140, 2u>, 3u>) -> array<array<S, 2u>, 3u> {
  var arr : array<array<S, 2u>, 3u>;
  for(var i : u32; (i < 3u); i = (i + 1)) {
    arr[i] = conv_arr2_S(val[i]);
  }
  return arr;
}

@compute @workgroup_size(1)
fn main() {
  let l = conv_arr3_arr2_S(u.list);
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// With no enclosing structure to hold the columns, the variable itself takes the column structure
// as its type. That structure has to come after the enable directive, because WGSL wants
// directives ahead of all declarations.
TEST_F(Std140Test, AUniformMatrixBecomesItsColumnStructure) {
    auto* src = R"(
enable f16;

@group(0) @binding(0) var<uniform> w : mat2x2<f16>;

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let c = w[1];
  let m = w;
  let d = w[i];
}
)";
    auto* expect = R"(enable f16;

struct mat2x2_f16 {
  col0 : vec2<f16>,
  col1 : vec2<f16>,
}

@group(0) @binding(0) var<uniform> w : mat2x2_f16;

fn conv_mat2x2_f16(val : mat2x2_f16) -> mat2x2<f16> {
  return mat2x2<f16>(val.col0, val.col1);
}

fn load_w_p0(p0 : u32) -> vec2<f16> {
  switch(p0) {
    case 0u: {
      return w.col0;
    }
    case 1u: {
      return w.col1;
    }
    default: {
      return vec2<f16>();
    }
  }
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let c = w.col1;
  let m = conv_mat2x2_f16(w);
  let d = load_w_p0(u32(i));
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// Each counterpart directly follows its own source structure, so Outer_std140 names Inner_std140
// before it is declared, which WGSL allows at module scope. The copied alignment matters:
// Inner_std140 aligns to 8 and would otherwise start at 8, while a structure member in the uniform
// address space must start at a multiple of 16.
TEST_F(Std140Test, InnerStructuresGetCounterpartsFirst) {
    auto* src = R"(
struct Outer {
  a : f32,
  @align(16)
  inner : Inner,
  plain : Plain,
}

struct Inner {
  m : mat2x2<f32>,
}

struct Plain {
  v : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : Outer;

@group(0) @binding(1) var<storage> s : Inner;

@compute @workgroup_size(1)
fn main() {
  let o = u;
  let i = s;
}
)";
    // Plain needs nothing, so it is read unchanged; the storage buffer keeps Inner.
    auto* expect = R"(struct Outer {
  a : f32,
  @align(16)
  inner : Inner,
  plain : Plain,
}

struct Outer_std140 {
  a : f32,
  @align(16)
  inner : Inner_std140,
  plain : Plain,
}

struct Inner {
  m : mat2x2<f32>,
}

struct Inner_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

struct Plain {
  v : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : Outer_std140;

@group(0) @binding(1) var<storage> s : Inner;

fn conv_Inner(val : Inner_std140) -> Inner {
  return Inner(mat2x2<f32>(val.m_0, val.m_1));
}

fn conv_Outer(val : Outer_std140) -> Outer {
  return Outer(val.a, conv_Inner(val.inner), val.plain);
}

@compute @workgroup_size(1)
fn main() {
  let o = conv_Outer(u);
  let i = s;
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// Three source names are ones the transform would pick itself, so the generated ones take the
// suffix _1 and the source's declarations stay as they are. S holds a matrix both as a member and
// in an array, so both forms of splitting meet in one conversion.
TEST_F(Std140Test, GeneratedNamesAvoidTheSourcesNames) {
    auto* src = R"(
struct mat2x2_f32 {
  x : f32,
}

struct S {
  m : mat2x2<f32>,
  arr : array<mat2x2<f32>, 2>,
}

@group(0) @binding(0) var<uniform> u : S;

fn conv_S() {
}

fn load_u_m() {
}

@compute @workgroup_size(1)
fn main() {
  let s = u;
  let m = u.m;
}
)";
    // The conversion function is named after the matrix type, not the renamed structure, so
    // conv_mat2x2_f32 is free and gets no suffix even though its parameter is a mat2x2_f32_1.
    auto* expect = R"(struct mat2x2_f32_1 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

struct mat2x2_f32 {
  x : f32,
}

struct S {
  m : mat2x2<f32>,
  arr : array<mat2x2<f32>, 2>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  arr : array<mat2x2_f32_1, 2u>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn conv_S() {
}

fn load_u_m() {
}

fn conv_mat2x2_f32(val : mat2x2_f32_1) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

fn conv_arr2_mat2x2_f32(val : array<mat2x2_f32_1, 2u>) -> array<mat2x2<f32>, 2u> {
  var arr : array<mat2x2<f32>, 2u>;
  for(var i : u32; (i < 2u); i = (i + 1)) {
    arr[i] = conv_mat2x2_f32(val[i]);
  }
  return arr;
}

fn conv_S_1(val : S_std140) -> S {
  return S(mat2x2<f32>(val.m_0, val.m_1), conv_arr2_mat2x2_f32(val.arr));
}

fn load_u_m_1() -> mat2x2<f32> {
  let s = &(u);
  return mat2x2<f32>((*(s)).m_0, (*(s)).m_1);
}

@compute @workgroup_size(1)
fn main() {
  let s = conv_S_1(u);
  let m = load_u_m_1();
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// After the rewrite p holds a converted value and can no longer be dereferenced, so the reads
// through it are rebuilt as paths from u. This also lets them read just the member or column they
// need instead of converting all of Inner.
TEST_F(Std140Test, ReadsThroughAPointerLetStartAtTheVariable) {
    auto* src = R"(
struct Inner {
  m : mat2x2<f32>,
  f : f32,
}

struct S {
  s : Inner,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  let p = &(u.s);
  let f = (*(p)).f;
  let c = (*(p)).m[1];
}
)";
    // The let's initializer is the read of u.s, no longer an address.
    auto* expect = R"(struct Inner {
  m : mat2x2<f32>,
  f : f32,
}

struct Inner_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  f : f32,
}

struct S {
  s : Inner,
}

struct S_std140 {
  s : Inner_std140,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn conv_Inner(val : Inner_std140) -> Inner {
  return Inner(mat2x2<f32>(val.m_0, val.m_1), val.f);
}

@compute @workgroup_size(1)
fn main() {
  let p = conv_Inner(u.s);
  let f = u.s.f;
  let c = u.s.m_1;
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// An index expression is passed whole as the argument, so f and main can call the same
// load_u_m_p0. A swizzle of several components becomes part of the load function and of its name,
// which is why .yx gets one of its own. Each function is placed right before the first function
// that needs it.
TEST_F(Std140Test, IndicesThatReadTheUniformAreRewrittenToo) {
    // The call f(2u) asks for column 3 of a three-column matrix, so in the output it ends in the
    // default case and yields zeros.
    auto* src = R"(
struct S {
  m : mat3x2<f32>,
  k : u32,
  arr : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<uniform> u : S;

fn f(j : u32) -> vec2<f32> {
  return u.m[(j + 1)];
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let a = u.arr[u.k];
  let b = u.m[i].yx;
  let c = u.m[i];
  let d = f(2u);
}
)";
    // Reads that differ only in their index expressions share one load function.
    auto* expect = R"(struct S {
  m : mat3x2<f32>,
  k : u32,
  arr : array<vec4<f32>, 4>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  m_2 : vec2<f32>,
  k : u32,
  arr : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn load_u_m_p0(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return u.m_0;
    }
    case 1u: {
      return u.m_1;
    }
    case 2u: {
      return u.m_2;
    }
    default: {
      return vec2<f32>();
    }
  }
}

fn f(j : u32) -> vec2<f32> {
  return load_u_m_p0(u32((j + 1)));
}

fn load_u_m_p0_yx(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return u.m_0.yx;
    }
    case 1u: {
      return u.m_1.yx;
    }
    case 2u: {
      return u.m_2.yx;
    }
    default: {
      return vec2<f32>();
    }
  }
}

@compute @workgroup_size(1)
fn main() {
  var i : i32;
  let a = u.arr[u.k];
  let b = load_u_m_p0_yx(u32(i));
  let c = load_u_m_p0(u32(i));
  let d = f(2u);
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// Run-time indices on the way to the matrix become parameters too, numbered from the left: k is p0
// and i is p1. For the whole matrix, the element's address is taken once and all three columns are
// read through it. The size left for the last column is 32 - 8 * 2 = 16; without it the stride
// would be 24, which is not a multiple of 16 as uniform arrays need.
TEST_F(Std140Test, LoadFunctionsTakeEveryRunTimeIndex) {
    auto* src = R"(
struct Inner {
  @size(32)
  m : mat3x2<f32>,
}

struct S {
  a : array<Inner, 4>,
}

@group(0) @binding(0) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  var k : u32;
  var i : u32;
  let m = u.a[k].m;
  let c = u.a[k].m[i];
}
)";
    // The element keeps its 32-byte stride: the last column carries what the size leaves.
    auto* expect = R"(struct Inner {
  @size(32)
  m : mat3x2<f32>,
}

struct Inner_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  @size(16)
  m_2 : vec2<f32>,
}

struct S {
  a : array<Inner, 4>,
}

struct S_std140 {
  a : array<Inner_std140, 4u>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn load_u_a_p0_m(p0 : u32) -> mat3x2<f32> {
  let s = &(u.a[p0]);
  return mat3x2<f32>((*(s)).m_0, (*(s)).m_1, (*(s)).m_2);
}

fn load_u_a_p0_m_p1(p0 : u32, p1 : u32) -> vec2<f32> {
  switch(p1) {
    case 0u: {
      return u.a[p0].m_0;
    }
    case 1u: {
      return u.a[p0].m_1;
    }
    case 2u: {
      return u.a[p0].m_2;
    }
    default: {
      return vec2<f32>();
    }
  }
}

@compute @workgroup_size(1)
fn main() {
  var k : u32;
  var i : u32;
  let m = load_u_a_p0_m(u32(k));
  let c = load_u_a_p0_m_p1(u32(k), u32(i));
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

// In load_p0_m_p0 the first p0 is the variable and the last one the run-time index. Only the
// parameter is renamed; the function's name has no clash and keeps both.
TEST_F(Std140Test, LocalNamesOfGeneratedFunctionsAvoidModuleScopeNames) {
    auto* src = R"(
struct S {
  m : mat2x2<f32>,
}

@group(0) @binding(0) var<uniform> p0 : S;

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  let c = p0.m[i];
}
)";
    // A parameter named p0 would hide the uniform variable from the function's body.
    auto* expect = R"(struct S {
  m : mat2x2<f32>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> p0 : S_std140;

fn load_p0_m_p0(p0_1 : u32) -> vec2<f32> {
  switch(p0_1) {
    case 0u: {
      return p0.m_0;
    }
    case 1u: {
      return p0.m_1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

@compute @workgroup_size(1)
fn main() {
  var i : u32;
  let c = load_p0_m_p0(u32(i));
}
)";
    EXPECT_EQ(Apply<Std140>(src), expect);
}

TEST_F(Std140Test, InputRecordsAreIgnored) {
    auto* src = R"(
@group(0) @binding(0) var<uniform> w : mat2x2<f32>;

@compute @workgroup_size(1)
fn main() {
  let c = w[0];
}
)";
    // A constant column is read straight from its member, so the column structure is the only new
    // declaration.
    auto* expect = R"(struct mat2x2_f32 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> w : mat2x2_f32;

@compute @workgroup_size(1)
fn main() {
  let c = w.col0;
}
)";
    DataMap inputs;
    inputs.Add<Data>();
    DataMap outputs;
    EXPECT_EQ(Apply<Std140>(src, inputs, &outputs), expect);
    // This has to follow Apply, which is handed the map to fill. The transform neither reports
    // data of its own nor passes the input record on.
    EXPECT_EQ(outputs.Count(), 0u);
}

}  // namespace
}  // namespace kest::ast::transform
