// MergeReturn: WGSL in, functions with one return at their end out.

#include "kest/lang/spirv/writer/ast_raise/merge_return.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::spirv::writer {
namespace {

using MergeReturnTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// The tests compare the complete printed program, so they pin the variable names, the guards and
// the extra block that each rewritten return leaves behind. They go from functions that must stay
// untouched, through straight-line code with and without a result, to loops, nested constructs and
// name clashes. In this first one main returns early but is an entry point, and the if in f only
// assigns, so nothing is rewritten.
TEST_F(MergeReturnTest, SingleReturnsAreLeftAlone) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> c : bool;
fn f() -> i32 {
  var x = 1;
  if (c) { x = 2; }
  return x;
}
fn g() { c = true; }
fn h() -> i32 {
  return 1;
  // A function whose first statement that may return is a return is not rewritten.
}
@fragment fn main() {
  if (c) { return; }
  c = false;
}
)"),
              kSkipped);
}

// The final `return 2` is rewritten like the early one and guarded. With c true the value becomes
// 1, the guard is skipped and 1 is returned; with c false the guarded block stores 2.
TEST_F(MergeReturnTest, EarlyReturnWithAValue) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> c : bool;
fn f() -> i32 {
  if (c) { return 1; }
  return 2;
}
)"),
              R"(var<private> c : bool;

fn f() -> i32 {
  var kest_return_flag : bool;
  var kest_return_value : i32;
  if (c) {
    {
      kest_return_flag = true;
      kest_return_value = 1;
    }
  }
  if (!(kest_return_flag)) {
    {
      kest_return_flag = true;
      kest_return_value = 2;
    }
  }
  return kest_return_value;
}
)");
}

// Both assignments share one guard, because a new one starts only after a statement that may
// return.
TEST_F(MergeReturnTest, VoidFunctionGetsOnlyTheFlag) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> c : bool;
var<private> x : i32;
fn f() {
  if (c) { return; }
  x = 1;
  x = 2;
}
)"),
              R"(var<private> c : bool;

var<private> x : i32;

fn f() {
  var kest_return_flag : bool;
  if (c) {
    {
      kest_return_flag = true;
    }
  }
  if (!(kest_return_flag)) {
    x = 1;
    x = 2;
  }
}
)");
}

// The break skips `x = 2`, so no guard is needed inside the loop. Nothing follows the loop in the
// source, so no guard appears after it either.
TEST_F(MergeReturnTest, ReturnsInsideLoopsBreakOut) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> c : bool;
var<private> x : i32;
fn f() -> i32 {
  loop {
    if (c) { return 1; }
    x = 2;
  }
}
)"),
              R"(var<private> c : bool;

var<private> x : i32;

fn f() -> i32 {
  var kest_return_flag : bool;
  var kest_return_value : i32;
  loop {
    if (c) {
      {
        kest_return_flag = true;
        kest_return_value = 1;
        break;
      }
    }
    x = 2;
  }
  return kest_return_value;
}
)");
}

// For x == 0 the break in case 0 leaves only the switch. The flag test after it leaves the loop,
// the guard then skips the store of 3, and the function returns 1.
TEST_F(MergeReturnTest, SwitchInsideALoop) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> x : i32;
fn f() -> i32 {
  loop {
    switch (x) {
      case 0: { return 1; }
      default: {}
    }
    x = 2;
    if (x > 5) { break; }
  }
  return 3;
}
)"),
              R"(var<private> x : i32;

fn f() -> i32 {
  var kest_return_flag : bool;
  var kest_return_value : i32;
  loop {
    switch(x) {
      case 0: {
        {
          kest_return_flag = true;
          kest_return_value = 1;
          break;
        }
      }
      default: {
      }
    }
    if (kest_return_flag) {
      break;
    }
    x = 2;
    if ((x > 5)) {
      break;
    }
  }
  if (!(kest_return_flag)) {
    {
      kest_return_flag = true;
      kest_return_value = 3;
    }
  }
  return kest_return_value;
}
)");
}

// The module's own variable already has the plain name, so f gets the suffix _1. The next function
// gets _2 although the two flags are local to different functions, since new symbols are unique
// across the program.
TEST_F(MergeReturnTest, FreshNamesPerFunctionAndAroundExistingOnes) {
    EXPECT_EQ(Apply<MergeReturn>(R"(
var<private> kest_return_flag : i32;
var<private> c : bool;
fn f() {
  if (c) { return; }
  c = false;
}
fn g() {
  if (c) { return; }
  c = true;
}
)"),
              R"(var<private> kest_return_flag : i32;

var<private> c : bool;

fn f() {
  var kest_return_flag_1 : bool;
  if (c) {
    {
      kest_return_flag_1 = true;
    }
  }
  if (!(kest_return_flag_1)) {
    c = false;
  }
}

fn g() {
  var kest_return_flag_2 : bool;
  if (c) {
    {
      kest_return_flag_2 = true;
    }
  }
  if (!(kest_return_flag_2)) {
    c = true;
  }
}
)");
}

}  // namespace
}  // namespace kest::spirv::writer
