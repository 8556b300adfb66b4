// Unshadow: WGSL in, shadowing locals and parameters renamed out.
#include "kest/lang/wgsl/ast/transform/unshadow.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using UnshadowTest = TransformTest;

TEST_F(UnshadowTest, NothingShadowedSkips) {
    auto* src = R"(
var<private> a : i32;

fn f(b : i32) -> i32 {
  let c = (a + b);
  {
    let d = c;
  }
  return c;
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), kSkipped);
}

TEST_F(UnshadowTest, ALocalThatHidesAModuleScopeVariable) {
    auto* src = R"(
var<private> x : i32;

fn f() -> i32 {
  x = 1;
  let x = 2;
  return x;
}

fn g() -> i32 {
  return x;
}
)";
    auto* expect = R"(var<private> x : i32;

fn f() -> i32 {
  x = 1;
  let x_1 = 2;
  return x_1;
}

fn g() -> i32 {
  return x;
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), expect);
}

TEST_F(UnshadowTest, ParametersAreRenamedWithTheirUses) {
    auto* src = R"(
const a = 1;

struct S {
  m : i32,
}

fn g(a : i32, S : f32) -> i32 {
  return (a * i32(S));
}
)";
    auto* expect = R"(const a = 1;

struct S {
  m : i32,
}

fn g(a_1 : i32, S_1 : f32) -> i32 {
  return (a_1 * i32(S_1));
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), expect);
}

TEST_F(UnshadowTest, NamesAreCountedInTheOrderTheCopyMeetsTheDeclarations) {
    auto* src = R"(
var<private> x : i32;

var<private> x_1 : i32;

fn f() {
  var x = 1;
  x = 2;
}

fn g() {
  let x = 3;
  _ = x;
}
)";
    auto* expect = R"(var<private> x : i32;

var<private> x_1 : i32;

fn f() {
  var x_2 = 1;
  x_2 = 2;
}

fn g() {
  let x_3 = 3;
  _ = x_3;
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), expect);
}

TEST_F(UnshadowTest, NestedBlocks) {
    auto* src = R"(
fn h() {
  var y = 1;
  {
    var y = 2;
    y = 3;
  }
  y = 4;
}

var<private> z : i32;

fn k() {
  var z = 1;
  {
    let z = z;
    _ = z;
  }
  z = 2;
}
)";
    // In h only the inner y hides anything. In k the outer z hides the module-scope one and the
    // inner z the outer one: both are renamed, the outer first.
    auto* expect = R"(fn h() {
  var y = 1;
  {
    var y_1 = 2;
    y_1 = 3;
  }
  y = 4;
}

var<private> z : i32;

fn k() {
  var z_1 = 1;
  {
    let z_2 = z_1;
    _ = z_2;
  }
  z_1 = 2;
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), expect);
}

TEST_F(UnshadowTest, DeclarationsKeepTheirKindAndParts) {
    auto* src = R"(
var<private> v : i32;

const c = 1;

var<private> l : i32;

fn f() {
  var<function> v : i32 = 1;
  const c : i32 = 2;
  let l : i32 = (v + c);
  _ = l;
}
)";
    auto* expect = R"(var<private> v : i32;

const c = 1;

var<private> l : i32;

fn f() {
  var<function> v_1 : i32 = 1;
  const c_1 : i32 = 2;
  let l_1 : i32 = (v_1 + c_1);
  _ = l_1;
}
)";
    EXPECT_EQ(Apply<Unshadow>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
