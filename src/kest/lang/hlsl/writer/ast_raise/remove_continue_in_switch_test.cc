// RemoveContinueInSwitch: WGSL in, no continue directly inside a switch out.

#include "kest/lang/hlsl/writer/ast_raise/remove_continue_in_switch.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using RemoveContinueInSwitchTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// Each test runs the transform over WGSL source and compares the whole printed program, or expects
// kSkipped when there is nothing to rewrite. Here both continues have a loop as their nearest
// enclosing switch-or-loop, the second one even though that loop sits inside a switch, so the
// program is left alone.
TEST_F(RemoveContinueInSwitchTest, ContinuesOutsideSwitchesStay) {
    // A continue of a loop nested in a switch belongs to the loop.
    EXPECT_EQ(Apply<RemoveContinueInSwitch>(R"(
fn f(x : i32) {
  for (var i = 0; i < 4; i++) {
    if (i == 1) { continue; }
  }
  switch (x) {
    default: {
      loop { if (x > 0) { continue; } break; }
    }
  }
}
)"),
              kSkipped);
}

// One flag serves the whole loop, however deep its switches nest. With x = 0 and i = 1 the inner
// case sets it and breaks the inner switch, the test after that breaks the outer switch, and the
// last test continues the for loop, so i++ still runs. The reset at the top of the body keeps a
// true flag from reaching the next iteration.
TEST_F(RemoveContinueInSwitchTest, NestedSwitchesBreakOutwardsAndTheLoopContinues) {
    EXPECT_EQ(Apply<RemoveContinueInSwitch>(R"(
fn f(x : i32) {
  for (var i = 0; i < 4; i++) {
    switch (x) {
      case 0: {
        switch (i) {
          case 1: { continue; }
          default: { continue; }
        }
      }
      case 1: {
        switch (i) { default: { continue; } }
      }
      default: {}
    }
  }
}
)"),
              R"(fn f(x : i32) {
  var kest_continue : bool;
  for(var i = 0; (i < 4); i++) {
    kest_continue = false;
    switch(x) {
      case 0: {
        switch(i) {
          case 1: {
            kest_continue = true;
            break;
          }
          default: {
            kest_continue = true;
            break;
          }
        }
        if (kest_continue) {
          break;
        }
      }
      case 1: {
        switch(i) {
          default: {
            kest_continue = true;
            break;
          }
        }
        if (kest_continue) {
          break;
        }
      }
      default: {
      }
    }
    if (kest_continue) {
      continue;
    }
  }
}
)");
}

// The function kest_continue already holds the plain name, so the flags become kest_continue_1 and
// kest_continue_2. Each flag is declared just before its own loop, and the two switches of the
// while share one, each followed by its own test.
TEST_F(RemoveContinueInSwitchTest, EachLoopHasItsOwnFlag) {
    EXPECT_EQ(Apply<RemoveContinueInSwitch>(R"(
fn kest_continue() {}
fn f(x : i32) {
  loop {
    if (x > 5) { break; }
    switch (x) { default: { continue; } }
    while (x > 2) {
      switch (x) { case 3: { continue; } default: {} }
      switch (x) { case 4: { continue; } default: {} }
    }
    break;
  }
}
)"),
              R"(fn kest_continue() {
}

fn f(x : i32) {
  var kest_continue_1 : bool;
  loop {
    kest_continue_1 = false;
    if ((x > 5)) {
      break;
    }
    switch(x) {
      default: {
        kest_continue_1 = true;
        break;
      }
    }
    if (kest_continue_1) {
      continue;
    }
    var kest_continue_2 : bool;
    while((x > 2)) {
      kest_continue_2 = false;
      switch(x) {
        case 3: {
          kest_continue_2 = true;
          break;
        }
        default: {
        }
      }
      if (kest_continue_2) {
        continue;
      }
      switch(x) {
        case 4: {
          kest_continue_2 = true;
          break;
        }
        default: {
        }
      }
      if (kest_continue_2) {
        continue;
      }
    }
    break;
  }
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
