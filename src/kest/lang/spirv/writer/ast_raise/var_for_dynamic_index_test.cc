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

// The uses of one `const` share the copy that the first makes wherever it is in scope: later in
// its block and in the blocks those statements hold, a loop's condition and an `else if`'s
// included. A `let` is copied at each use, and so is a constant where no copy reaches: after the
// block that holds the first, or in another function.
TEST_F(VarForDynamicIndexTest, UsesOfAConstantShareTheCopyInScope) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
const T = array<i32, 4>(1, 2, 3, 4);
var<private> i : i32;
var<private> x : i32;
fn f() {
  const L = array<i32, 2>(5, 6);
  let a = array<i32, 2>(7, 8);
  x = T[i];
  x = T[i + 1] + L[i];
  if (x > 0) {
    x = T[x] + L[x];
  } else if (T[i] > 0) {
    x = a[i] + a[x];
  }
  for (var k = 0; k < T[i]; k++) {
    x += L[k];
  }
}
fn g() -> i32 {
  if (i > 0) {
    return T[i];
  }
  return T[i + 1];
}
)"),
              R"(const T = array<i32, 4>(1, 2, 3, 4);

var<private> i : i32;

var<private> x : i32;

fn f() {
  const L = array<i32, 2>(5, 6);
  let a = array<i32, 2>(7, 8);
  var var_for_index : array<i32, 4u> = T;
  x = var_for_index[i];
  var var_for_index_1 : array<i32, 2u> = L;
  x = (var_for_index[(i + 1)] + var_for_index_1[i]);
  if ((x > 0)) {
    x = (var_for_index[x] + var_for_index_1[x]);
  } else if ((var_for_index[i] > 0)) {
    var var_for_index_2 : array<i32, 2u> = a;
    var var_for_index_3 : array<i32, 2u> = a;
    x = (var_for_index_2[i] + var_for_index_3[x]);
  }
  for(var k = 0; (k < var_for_index[i]); k++) {
    x += var_for_index_1[k];
  }
}

fn g() -> i32 {
  if ((i > 0)) {
    var var_for_index_4 : array<i32, 4u> = T;
    return var_for_index_4[i];
  }
  var var_for_index_5 : array<i32, 4u> = T;
  return var_for_index_5[(i + 1)];
}
)");
}

// A copy made for a loop's condition goes at the top of the body of the `loop` that the loop
// becomes, where the uses in the body share it; the statement after the loop is out of its scope.
TEST_F(VarForDynamicIndexTest, ACopyForALoopsConditionServesItsBody) {
    EXPECT_EQ(Apply<VarForDynamicIndex>(R"(
const T = array<i32, 4>(1, 2, 3, 4);
var<private> i : i32;
var<private> x : i32;
fn f() {
  while (x < T[i]) {
    x += T[x];
  }
  x = T[i];
}
)"),
              R"(const T = array<i32, 4>(1, 2, 3, 4);

var<private> i : i32;

var<private> x : i32;

fn f() {
  loop {
    var var_for_index : array<i32, 4u> = T;
    if (!((x < var_for_index[i]))) {
      break;
    }
    {
      x += var_for_index[x];
    }
  }
  var var_for_index_1 : array<i32, 4u> = T;
  x = var_for_index_1[i];
}
)");
}

}  // namespace
}  // namespace kest::spirv::writer
