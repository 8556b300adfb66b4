// VarForDynamicIndex: WGSL in, dynamically indexed array and matrix values copied into
// variables out.

#include "kest/lang/spirv/writer/ast_raise/var_for_dynamic_index.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::spirv::writer {
namespace {

using VarForDynamicIndexTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

TEST_F(VarForDynamicIndexTest, NoIndexSkips) {
    EXPECT_EQ(Apply<VarForDynamicIndex>("fn f() { let a = 1; }"), kSkipped);
}

TEST_F(VarForDynamicIndexTest, ConstantIndicesAndReferencesAreLeftAsTheyAre) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
var<private> i : i32;
var<private> vec : vec4<f32>;
fn f() -> i32 {
  const c = 1;
  let a = array<i32, 4>(1, 2, 3, 4);
  var v : array<i32, 4>;
  let w = vec;
  _ = w[i];
  return a[2] + a[c] + v[i];
}
)"),
              kSkipped);
}

TEST_F(VarForDynamicIndexTest, ValueArrayIndexedAtRunTime) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
var<private> i : i32;
var<private> x : i32;
fn f() {
  let a = array<i32, 4>(1, 2, 3, 4);
  x = a[i];
}
)"),
              R"(var<private> i : i32;

var<private> x : i32;

fn f() {
  let a = array<i32, 4>(1, 2, 3, 4);
  var var_for_index : array<i32, 4u> = a;
  x = var_for_index[i];
}
)");
}

TEST_F(VarForDynamicIndexTest, MatricesAndOverrideIndices) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
override o : i32 = 1;
var<private> i : i32;
var<private> v : vec3<f32>;
fn f() {
  let m = mat3x3<f32>();
  v = m[i];
  v = m[o];
}
)"),
              R"(override o : i32 = 1;

var<private> i : i32;

var<private> v : vec3<f32>;

fn f() {
  let m = mat3x3<f32>();
  var var_for_index : mat3x3<f32> = m;
  v = var_for_index[i];
  var var_for_index_1 : mat3x3<f32> = m;
  v = var_for_index_1[o];
}
)");
}

TEST_F(VarForDynamicIndexTest, TwoInOneStatement) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
var<private> i : i32;
var<private> x : i32;
fn f() {
  let a = array<i32, 2>(1, 2);
  let b = array<i32, 2>(3, 4);
  x = a[i] + b[i];
}
)"),
              R"(var<private> i : i32;

var<private> x : i32;

fn f() {
  let a = array<i32, 2>(1, 2);
  let b = array<i32, 2>(3, 4);
  var var_for_index : array<i32, 2u> = a;
  var var_for_index_1 : array<i32, 2u> = b;
  x = (var_for_index[i] + var_for_index_1[i]);
}
)");
}

}  // namespace
}  // namespace kest::spirv::writer
