// PreservePadding: WGSL in, stores of padded values through helpers out; and the padding test.
#include "kest/lang/wgsl/ast/transform/preserve_padding.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using PreservePaddingTest = TransformTest;

TEST_F(PreservePaddingTest, NothingToPreserveSkips) {
    auto* src = R"(
struct Padded {
  a : vec3<f32>,
  b : vec4<f32>,
}

struct Packed {
  a : vec3<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> m2 : mat2x2<f32>;

@group(0) @binding(1) var<storage, read_write> v4 : vec4<f32>;

@group(0) @binding(2) var<storage, read_write> floats : array<f32, 8>;

@group(0) @binding(3) var<storage, read_write> packed : Packed;

@group(0) @binding(4) var<storage, read_write> padded : Padded;

var<private> private_padded : Padded;

var<workgroup> workgroup_padded : Padded;

@compute @workgroup_size(1)
fn main() {
  var function_padded : Padded;
  m2 = mat2x2<f32>();
  v4 = vec4<f32>();
  floats = array<f32, 8>();
  packed = Packed();
  _ = padded;
  private_padded = Padded();
  workgroup_padded = Padded();
  function_padded = padded;
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), kSkipped);
}

TEST_F(PreservePaddingTest, AStructureIsStoredMemberByMember) {
    auto* src = R"(
struct S {
  a : vec3<f32>,
  b : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

@compute @workgroup_size(1)
fn main() {
  let t = S();
  buf = t;
  buf = S();
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct S {
  a : vec3<f32>,
  b : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

fn assign_and_preserve_padding(dest : ptr<storage, S, read_write>, value : S) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

@compute @workgroup_size(1)
fn main() {
  let t = S();
  assign_and_preserve_padding(&(buf), t);
  assign_and_preserve_padding(&(buf), S());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, ArraysLoopAndMatricesGoByColumn) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> vectors : array<vec3<f32>, 4>;

@group(0) @binding(1) var<storage, read_write> matrix : mat3x3<f32>;

@compute @workgroup_size(1)
fn main() {
  vectors = array<vec3<f32>, 4>();
  matrix = mat3x3<f32>();
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

@group(0) @binding(0) var<storage, read_write> vectors : array<vec3<f32>, 4>;

@group(0) @binding(1) var<storage, read_write> matrix : mat3x3<f32>;

fn assign_and_preserve_padding(dest : ptr<storage, array<vec3<f32>, 4u>, read_write>, value : array<vec3<f32>, 4u>) {
  for(var i = 0u; (i < 4u); i = (i + 1u)) {
    (*(dest))[i] = value[i];
  }
}

fn assign_and_preserve_padding_1(dest : ptr<storage, mat3x3<f32>, read_write>, value : mat3x3<f32>) {
  (*(dest))[0u] = value[0u];
  (*(dest))[1u] = value[1u];
  (*(dest))[2u] = value[2u];
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(vectors), array<vec3<f32>, 4>());
  assign_and_preserve_padding_1(&(matrix), mat3x3<f32>());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, PaddedMembersGoThroughTheirOwnHelpers) {
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  v : vec3<f32>,
  f : f32,
  m : mat2x3<f32>,
}

struct Outer {
  inner : Inner,
  tail : vec4<f32>,
  last : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : Outer;

@compute @workgroup_size(1)
fn main() {
  buf = Outer();
}
)";
    // Inner is padded through its matrix; Outer through Inner and its trailing bytes. The helpers
    // of the inner types are made while Outer's is built, and come first.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct Inner {
  v : vec3<f32>,
  f : f32,
  m : mat2x3<f32>,
}

struct Outer {
  inner : Inner,
  tail : vec4<f32>,
  last : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : Outer;

fn assign_and_preserve_padding_2(dest : ptr<storage, mat2x3<f32>, read_write>, value : mat2x3<f32>) {
  (*(dest))[0u] = value[0u];
  (*(dest))[1u] = value[1u];
}

fn assign_and_preserve_padding_1(dest : ptr<storage, Inner, read_write>, value : Inner) {
  (*(dest)).v = value.v;
  (*(dest)).f = value.f;
  assign_and_preserve_padding_2(&((*(dest)).m), value.m);
}

fn assign_and_preserve_padding(dest : ptr<storage, Outer, read_write>, value : Outer) {
  assign_and_preserve_padding_1(&((*(dest)).inner), value.inner);
  (*(dest)).tail = value.tail;
  (*(dest)).last = value.last;
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(buf), Outer());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

TEST_F(PreservePaddingTest, TrailingPaddingAloneCounts) {
    auto* src = R"(
struct T {
  a : vec4<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : array<T, 2>;

@compute @workgroup_size(1)
fn main() {
  buf[1] = T();
}
)";
    // b ends at byte 20 of the 32 that T takes.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

struct T {
  a : vec4<f32>,
  b : f32,
}

@group(0) @binding(0) var<storage, read_write> buf : array<T, 2>;

fn assign_and_preserve_padding(dest : ptr<storage, T, read_write>, value : T) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

@compute @workgroup_size(1)
fn main() {
  assign_and_preserve_padding(&(buf[1]), T());
}
)";
    EXPECT_EQ(Apply<PreservePadding>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
