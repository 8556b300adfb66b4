// RemoveUnreachableStatements: WGSL in, the statements no path reaches removed out.
#include "kest/lang/wgsl/ast/transform/remove_unreachable_statements.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using RemoveUnreachableStatementsTest = TransformTest;

// Each exit here is conditional: `x = 2` runs when c is false, and the `break` lets control reach
// the last `return`.
TEST_F(RemoveUnreachableStatementsTest, EverythingReachableSkips) {
    auto* src = R"(
fn f(c : bool) -> i32 {
  var x = 1;
  if (c) {
    return x;
  }
  loop {
    if (c) {
      break;
    }
    x = 2;
  }
  return x;
}
)";
    EXPECT_EQ(Apply<RemoveUnreachableStatements>(src), kSkipped);
}

// The `if` after `break` goes together with its nested `x = 4`, which is unreachable too. The code
// after the `loop` stays because the `break` leads there, and `i++` stays because `continue` still
// runs it.
TEST_F(RemoveUnreachableStatementsTest, StatementsAfterAnExitGoWithWhatTheyHold) {
    auto* src = R"(
var<private> x : i32;

fn f(c : bool) {
  if (c) {
    return;
    x = 2;
    x = 3;
  }
  loop {
    break;
    if (c) {
      x = 4;
    }
  }
  for (var i = 0; (i < 4); i++) {
    continue;
    x = 5;
  }
  return;
  x = 6;
}
)";
    auto* expect = R"(var<private> x : i32;

fn f(c : bool) {
  if (c) {
    return;
  }
  loop {
    break;
  }
  for(var i = 0; (i < 4); i++) {
    continue;
  }
  return;
}
)";
    EXPECT_EQ(Apply<RemoveUnreachableStatements>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
