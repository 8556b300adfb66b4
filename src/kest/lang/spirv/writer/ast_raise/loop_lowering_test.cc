// WhileToLoop and ForLoopToLoop: WGSL in, `loop` statements out.

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_raise/for_loop_to_loop.h"
#include "kest/lang/spirv/writer/ast_raise/while_to_loop.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::spirv::writer {
namespace {

using LoopLoweringTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// Each test runs one of the two transforms on a small function and compares the printed result,
// including the parentheses the printer adds around binary expressions. The transforms are
// independent: each one skips a program that holds only the other's kind of loop.
TEST_F(LoopLoweringTest, NothingToLower) {
    const char* src = R"(
fn f() {
  for (var i = 0; i < 4; i++) {}
}
)";
    EXPECT_EQ(Apply<WhileToLoop>(src), kSkipped);
    EXPECT_EQ(Apply<ForLoopToLoop>("fn f() { while (true) {} }"), kSkipped);
}

TEST_F(LoopLoweringTest, WhileBreaksWhenTheConditionFails) {
    EXPECT_EQ(Apply<WhileToLoop>(R"(
fn f() {
  var i = 0;
  while (i < 4) {
    i = i + 1;
  }
}
)"),
              R"(fn f() {
  var i = 0;
  loop {
    if (!((i < 4))) {
      break;
    }
    i = (i + 1);
  }
}
)");
}

// The condition is not folded: `while (true)` still gets a break, under `!(true)`.
TEST_F(LoopLoweringTest, ConstantConditionStillGetsItsTest) {
    EXPECT_EQ(Apply<WhileToLoop>(R"(
fn f() {
  while (true) {
  }
}
)"),
              R"(fn f() {
  loop {
    if (!(true)) {
      break;
    }
  }
}
)");
}

// The `continue` in the body can stay as it is, because in a loop statement it jumps to the
// continuing block, so i++ still runs before the next test.
TEST_F(LoopLoweringTest, ForWithEveryPart) {
    EXPECT_EQ(Apply<ForLoopToLoop>(R"(
fn f() {
  var x = 0;
  for (var i = 0; i < 4; i++) {
    if (x > 2) { continue; }
    x = x + i;
  }
}
)"),
              R"(fn f() {
  var x = 0;
  {
    var i = 0;
    loop {
      if (!((i < 4))) {
        break;
      }
      if ((x > 2)) {
        continue;
      }
      x = (x + i);

      continuing {
        i++;
      }
    }
  }
}
)");
}

// Each missing part leaves no trace: no test, no continuing block and, for the first loop, no
// surrounding block.
TEST_F(LoopLoweringTest, ForWithoutParts) {
    EXPECT_EQ(Apply<ForLoopToLoop>(R"(
fn f() {
  for (;;) {
    break;
  }
  for (var i = 0; ; ) {
    break;
  }
}
)"),
              R"(fn f() {
  loop {
    break;
  }
  {
    var i = 0;
    loop {
      break;
    }
  }
}
)");
}

// The inner loop is reached while the outer one's body is being cloned, so one run must lower
// both.
TEST_F(LoopLoweringTest, NestedLoopsAreLoweredInOneRun) {
    EXPECT_EQ(Apply<WhileToLoop>(R"(
fn f() {
  var i = 0;
  while (i < 2) {
    while (i < 1) {
      i = i + 1;
    }
    i = i + 1;
  }
}
)"),
              R"(fn f() {
  var i = 0;
  loop {
    if (!((i < 2))) {
      break;
    }
    loop {
      if (!((i < 1))) {
        break;
      }
      i = (i + 1);
    }
    i = (i + 1);
  }
}
)");
}

TEST_F(LoopLoweringTest, AttributesOfTheLoopAreDropped) {
    EXPECT_EQ(Apply<WhileToLoop>(R"(
fn f() {
  @diagnostic(off, derivative_uniformity) while (false) {
  }
}
)"),
              R"(fn f() {
  loop {
    if (!(false)) {
      break;
    }
  }
}
)");
}

}  // namespace
}  // namespace kest::spirv::writer
