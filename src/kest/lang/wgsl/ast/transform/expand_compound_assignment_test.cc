// ExpandCompoundAssignment: WGSL in, plain assignments with targets evaluated once out.
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using ExpandCompoundAssignmentTest = TransformTest;

// An assignment that already has the expanded form is no compound statement, so Apply returns
// before it builds anything.
TEST_F(ExpandCompoundAssignmentTest, NothingToExpandSkips) {
    auto* src = R"(
fn f() {
  var x = 1;
  x = (x + 1);
}
)";
    EXPECT_EQ(Apply<ExpandCompoundAssignment>(src), kSkipped);
}

// All five targets are a name or a member of a name, so no let appears. v.y belongs here although
// it is a vector component. The steps on x and u cover a signed and an unsigned target with the
// same literal 1.
TEST_F(ExpandCompoundAssignmentTest, NamedTargetsAreWrittenTwice) {
    auto* src = R"(
struct S {
  m : i32,
}

fn f() {
  var x = 1;
  var s : S;
  var v : vec4<f32>;
  var u : u32;
  x += 2;
  s.m *= 3;
  v.y -= 1.0;
  x++;
  u--;
}
)";
    auto* expect = R"(struct S {
  m : i32,
}

fn f() {
  var x = 1;
  var s : S;
  var v : vec4<f32>;
  var u : u32;
  x = (x + 2);
  s.m = (s.m * 3);
  v.y = (v.y - 1.0);
  x = (x + 1);
  u = (u - 1);
}
)";
    EXPECT_EQ(Apply<ExpandCompoundAssignment>(src), expect);
}

// Each statement of main takes a different saving branch of Expand: a pointer to the whole
// element, a pointer to the vector plus its index, and a pointer to the vector with the member
// name repeated.
TEST_F(ExpandCompoundAssignmentTest, TargetsWithSideEffectsAreSavedFirst) {
    auto* src = R"(
var<private> a : array<i32, 4>;

var<private> va : array<vec4<f32>, 4>;

var<private> v : vec4<f32>;

fn f() -> i32 {
  return 1;
}

fn g() -> i32 {
  return 2;
}

fn main() {
  a[f()] += 1;
  v[g()] -= 1.0;
  va[f()].y += 1.0;
}
)";
    // f() and g() stand once per statement although each target is written twice. The pointer to v
    // comes before the call of g, as in the source.
    auto* expect = R"(var<private> a : array<i32, 4>;

var<private> va : array<vec4<f32>, 4>;

var<private> v : vec4<f32>;

fn f() -> i32 {
  return 1;
}

fn g() -> i32 {
  return 2;
}

fn main() {
  let kest_symbol = &(a[f()]);
  *(kest_symbol) = (*(kest_symbol) + 1);
  let kest_symbol_1 = &(v);
  let kest_symbol_2 = g();
  (*(kest_symbol_1))[kest_symbol_2] = ((*(kest_symbol_1))[kest_symbol_2] - 1.0);
  let kest_symbol_3 = &(va[f()]);
  (*(kest_symbol_3)).y = ((*(kest_symbol_3)).y + 1.0);
}
)";
    EXPECT_EQ(Apply<ExpandCompoundAssignment>(src), expect);
}

// The object of the member is a dereference and not a plain name, so the vector is saved even
// though repeating *q would have no side effects.
TEST_F(ExpandCompoundAssignmentTest, AVectorBehindAPointerIsSaved) {
    auto* src = R"(
fn f(q : ptr<function, vec4<f32>>) {
  (*q).y += 1.0;
}
)";
    auto* expect = R"(fn f(q : ptr<function, vec4<f32>>) {
  let kest_symbol = &(*(q));
  (*(kest_symbol)).y = ((*(kest_symbol)).y + 1.0);
}
)";
    EXPECT_EQ(Apply<ExpandCompoundAssignment>(src), expect);
}

// A let has no place in a for header. The one for the initializer goes into a block around the
// loop, and the one for the continuing part goes inside continuing, so that f() is called again on
// each pass and not just once.
TEST_F(ExpandCompoundAssignmentTest, ForLoopParts) {
    auto* src = R"(
var<private> a : array<i32, 4>;

fn f() -> i32 {
  return 1;
}

fn main() {
  for (var i = 0; (i < 4); i++) {
  }
  for (a[f()] += 1; (a[0] < 4); a[f()] *= 2) {
  }
}
)";
    // The first loop needs no declaration; the second is rewritten to make room for them.
    auto* expect = R"(var<private> a : array<i32, 4>;

fn f() -> i32 {
  return 1;
}

fn main() {
  for(var i = 0; (i < 4); i = (i + 1)) {
  }
  {
    let kest_symbol = &(a[f()]);
    *(kest_symbol) = (*(kest_symbol) + 1);
    loop {
      if (!((a[0] < 4))) {
        break;
      }
      {
      }

      continuing {
        let kest_symbol_1 = &(a[f()]);
        *(kest_symbol_1) = (*(kest_symbol_1) * 2);
      }
    }
  }
}
)";
    EXPECT_EQ(Apply<ExpandCompoundAssignment>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
