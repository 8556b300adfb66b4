// AddBlockAttribute: WGSL in, buffer variables with block structures out.
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using AddBlockAttributeTest = TransformTest;

// Runs the transform on WGSL text and compares the printed program with the expected text, or with
// kSkipped when nothing should change. The cases go from variables that are no buffers, through
// types that get a wrapper, to structures marked where they stand. This one uses private,
// workgroup and texture variables, each outside the three buffer address spaces.
TEST_F(AddBlockAttributeTest, NoBufferVariablesSkips) {
    auto* src = R"(
struct S {
  a : f32,
}

var<private> p : S;

var<workgroup> w : array<f32, 4>;

@group(0) @binding(0) var t : texture_2d<f32>;

@compute @workgroup_size(1)
fn main() {
  _ = p;
  _ = w[0];
  _ = t;
}
)";
    EXPECT_EQ(Apply<AddBlockAttribute>(src), kSkipped);
}

// S has a fixed footprint, so it stays unmarked and becomes the type of `inner` in u_block. The
// vec4 variables show that a wrapper is shared across address spaces, and that no second structure
// is printed for `w`.
TEST_F(AddBlockAttributeTest, BuffersOfFixedFootprintAreWrapped) {
    auto* src = R"(
struct S {
  a : f32,
}

@group(0) @binding(0) var<uniform> u : S;

@group(0) @binding(1) var<storage, read_write> v : vec4<f32>;

@group(0) @binding(2) var<uniform> w : vec4<f32>;

@compute @workgroup_size(1)
fn main() {
  v = vec4<f32>(u.a);
  _ = w;
}
)";
    // w has v's store type, so it takes v's wrapper, named after v.
    auto* expect = R"(struct S {
  a : f32,
}

@internal(block)
struct u_block {
  inner : S,
}

@group(0) @binding(0) var<uniform> u : u_block;

@internal(block)
struct v_block {
  inner : vec4<f32>,
}

@group(0) @binding(1) var<storage, read_write> v : v_block;

@group(0) @binding(2) var<uniform> w : v_block;

@compute @workgroup_size(1)
fn main() {
  v.inner = vec4<f32>(u.inner.a);
  _ = w.inner;
}
)";
    // The comparison is exact, so the position of each wrapper, right before its first variable,
    // is tested too.
    EXPECT_EQ(Apply<AddBlockAttribute>(src), expect);
}

// Covers both outcomes for runtime-sized arrays. Uses of r1 and r2 stay as written, while those of
// `arr` gain `.inner`, also under the address-of operator. The source declares `arr_block` after
// `arr`, which shows that the new name avoids later declarations as well.
TEST_F(AddBlockAttributeTest, AStructureEndingInARuntimeArrayIsMarkedItself) {
    auto* src = R"(
struct R {
  n : u32,
  data : array<f32>,
}

@group(0) @binding(0) var<storage, read_write> r1 : R;

@group(0) @binding(1) var<storage, read_write> r2 : R;

@group(0) @binding(2) var<storage, read_write> arr : array<u32>;

struct arr_block {
  x : i32,
}

@compute @workgroup_size(1)
fn main() {
  r1.data[0] = r2.data[1];
  arr[0] = arrayLength(&(arr));
}
)";
    // Each variable of R marks it once. A runtime-sized array alone is wrapped, under a name
    // that the program does not use yet.
    auto* expect = R"(@internal(block) @internal(block)
struct R {
  n : u32,
  data : array<f32>,
}

@group(0) @binding(0) var<storage, read_write> r1 : R;

@group(0) @binding(1) var<storage, read_write> r2 : R;

@internal(block)
struct arr_block_1 {
  inner : array<u32>,
}

@group(0) @binding(2) var<storage, read_write> arr : arr_block_1;

struct arr_block {
  x : i32,
}

@compute @workgroup_size(1)
fn main() {
  r1.data[0] = r2.data[1];
  arr.inner[0] = arrayLength(&(arr.inner));
}
)";
    EXPECT_EQ(Apply<AddBlockAttribute>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
