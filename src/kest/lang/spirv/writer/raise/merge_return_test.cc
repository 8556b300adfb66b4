// Tests of raise::MergeReturn.

#include "kest/lang/spirv/writer/raise/merge_return.h"

#include "kest/lang/spirv/writer/raise/raise_test_helper.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// The separate suite name ties the `MergeReturn` cases to this pass alone. The pass keeps its
// working state in a `State` made anew for each function it rewrites, so the fixture has nothing
// of its own to set up or reset between cases.
class RaiseMergeReturnTest : public RaiseCaseTest {};

// Runs once for each entry of `kCases`. The expected texts fix the order of instructions as well
// as their kinds. For example, `return_value` stands above `continue_execution` because the pass
// prepends the flag first and the value variable second, and an early return stores the flag
// before the value. Swapping either pair in the pass would keep the meaning but change the text.
TEST_P(RaiseMergeReturnTest, Rewrites) {
    // The pass is handed over as a function, so the same helper serves other raise passes.
    // `MergeReturn` takes only the module, and it leaves a function alone unless a return lies in
    // a nested block, which is why `OnlyFinalReturn` expects neither variable.
    Check(MergeReturn);
}

// In `ValueEarlyReturn`, a true `c` stores false and 1, the guard is skipped and 1 is returned; a
// false `c` enters the guard, which stores 2. `continue_execution` is dropped when no guard loads
// it, as in `BothBranchesReturn`. In `ReturnInIfInLoop`, the store to `p` and the `continue` move
// into the guard, so the loop body gets an `exit_loop` that is reached only after a return. In
// `TwoReturningIfsNest`, the second guard lies inside the first, and closing it also gives the
// first its `exit_if`; the plain `ret` moves back to the top-level block.
// `GuardInsideAnIfInsideAGuard` checks that an inner walk closes only its own guards.
const Case kCases[] = {
    {"OnlyFinalReturn", R"(
fn f(a : i32) -> i32 {
  if (a > 0) {
    let b = a;
  }
  return a;
}
)",
     R"(
%f = func(%a:i32):i32 -> %b1 {
  %b1 = block {
    %3:bool = gt %a, 0i
    if %3 [t: %b2] {  # if_1
      %b2 = block {  # true
        %b:i32 = let %a
        exit_if  # if_1
      }
    }
    ret %a
  }
}
)"},
    {"VoidEarlyReturnNeedsNoGuard", R"(
var<private> p : i32;
fn f(c : bool) {
  if (c) {
    p = 1;
    return;
  }
}
)",
     R"(
%b1 = block {  # root
  %p:ptr<private, i32, read_write> = var
}

%f = func(%c:bool):void -> %b2 {
  %b2 = block {
    if %c [t: %b3] {  # if_1
      %b3 = block {  # true
        store %p, 1i
        exit_if  # if_1
      }
    }
    ret
  }
}
)"},
    {"ValueEarlyReturn", R"(
fn f(c : bool) -> i32 {
  if (c) {
    return 1;
  }
  return 2;
}
)",
     R"(
%f = func(%c:bool):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    if %c [t: %b2] {  # if_1
      %b2 = block {  # true
        store %continue_execution, false
        store %return_value, 1i
        exit_if  # if_1
      }
    }
    %5:bool = load %continue_execution
    if %5 [t: %b3] {  # if_2
      %b3 = block {  # true
        store %return_value, 2i
        exit_if  # if_2
      }
    }
    %6:i32 = load %return_value
    ret %6
  }
}
)"},
    {"ReturnInLoopBody", R"(
fn f() -> i32 {
  loop {
    return 1;
  }
}
)",
     R"(
%f = func():i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    loop [b: %b2, c: %b3] {  # loop_1
      %b2 = block {  # body
        store %return_value, 1i
        exit_loop  # loop_1
      }
      %b3 = block {  # continuing
        next_iteration %b2
      }
    }
    %3:i32 = load %return_value
    ret %3
  }
}
)"},
    {"ReturnInIfInLoop", R"(
var<private> p : i32;
fn f(c : bool) -> i32 {
  loop {
    if (c) {
      return 1;
    }
    p = 2;
  }
}
)",
     R"(
%b1 = block {  # root
  %p:ptr<private, i32, read_write> = var
}

%f = func(%c:bool):i32 -> %b2 {
  %b2 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    loop [b: %b3, c: %b4] {  # loop_1
      %b3 = block {  # body
        if %c [t: %b5] {  # if_1
          %b5 = block {  # true
            store %continue_execution, false
            store %return_value, 1i
            exit_if  # if_1
          }
        }
        %6:bool = load %continue_execution
        if %6 [t: %b6] {  # if_2
          %b6 = block {  # true
            store %p, 2i
            continue %b4
          }
        }
        exit_loop  # loop_1
      }
      %b4 = block {  # continuing
        next_iteration %b3
      }
    }
    %7:i32 = load %return_value
    ret %7
  }
}
)"},
    {"ReturnInSwitchCase", R"(
fn f(s : i32) -> i32 {
  switch (s) {
    case 1: {
      return 1;
    }
    default: {
    }
  }
  return 0;
}
)",
     R"(
%f = func(%s:i32):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    switch %s [c: (1i, %b2), c: (default, %b3)] {  # switch_1
      %b2 = block {  # case
        store %continue_execution, false
        store %return_value, 1i
        exit_switch  # switch_1
      }
      %b3 = block {  # case
        exit_switch  # switch_1
      }
    }
    %5:bool = load %continue_execution
    if %5 [t: %b4] {  # if_1
      %b4 = block {  # true
        store %return_value, 0i
        exit_if  # if_1
      }
    }
    %6:i32 = load %return_value
    ret %6
  }
}
)"},
    {"BothBranchesReturn", R"(
fn f(c : bool) -> i32 {
  if (c) {
    return 1;
  } else {
    return 2;
  }
}
)",
     R"(
%f = func(%c:bool):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    if %c [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        store %return_value, 1i
        exit_if  # if_1
      }
      %b3 = block {  # false
        store %return_value, 2i
        exit_if  # if_1
      }
    }
    %4:i32 = load %return_value
    ret %4
  }
}
)"},
    {"TwoReturningIfsNest", R"(
var<private> p : i32;
fn f(a : bool, b : bool) {
  if (a) {
    return;
  }
  p = 1;
  if (b) {
    return;
  }
  p = 2;
}
)",
     R"(
%b1 = block {  # root
  %p:ptr<private, i32, read_write> = var
}

%f = func(%a:bool, %b:bool):void -> %b2 {
  %b2 = block {
    %continue_execution:ptr<function, bool, read_write> = var, true
    if %a [t: %b3] {  # if_1
      %b3 = block {  # true
        store %continue_execution, false
        exit_if  # if_1
      }
    }
    %6:bool = load %continue_execution
    if %6 [t: %b4] {  # if_2
      %b4 = block {  # true
        store %p, 1i
        if %b [t: %b5] {  # if_3
          %b5 = block {  # true
            store %continue_execution, false
            exit_if  # if_3
          }
        }
        %7:bool = load %continue_execution
        if %7 [t: %b6] {  # if_4
          %b6 = block {  # true
            store %p, 2i
            exit_if  # if_4
          }
        }
        exit_if  # if_2
      }
    }
    ret
  }
}
)"},
    {"NoGuardBeforeAnExit", R"(
fn f(a : bool, b : bool) -> i32 {
  if (a) {
    if (b) {
      return 1;
    }
  }
  return 2;
}
)",
     R"(
%f = func(%a:bool, %b:bool):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    if %a [t: %b2] {  # if_1
      %b2 = block {  # true
        if %b [t: %b3] {  # if_2
          %b3 = block {  # true
            store %continue_execution, false
            store %return_value, 1i
            exit_if  # if_2
          }
        }
        exit_if  # if_1
      }
    }
    %6:bool = load %continue_execution
    if %6 [t: %b4] {  # if_3
      %b4 = block {  # true
        store %return_value, 2i
        exit_if  # if_3
      }
    }
    %7:i32 = load %return_value
    ret %7
  }
}
)"},
    {"GuardInsideAnIfInsideAGuard", R"(
fn f(a : bool, b : bool) -> i32 {
  var x = 0;
  if (a) {
    return 1;
  }
  if (b) {
    if (a) {
      return 2;
    }
    x = 1;
  }
  return x;
}
)",
     R"(
%f = func(%a:bool, %b:bool):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    %x:ptr<function, i32, read_write> = var, 0i
    if %a [t: %b2] {  # if_1
      %b2 = block {  # true
        store %continue_execution, false
        store %return_value, 1i
        exit_if  # if_1
      }
    }
    %7:bool = load %continue_execution
    if %7 [t: %b3] {  # if_2
      %b3 = block {  # true
        if %b [t: %b4] {  # if_3
          %b4 = block {  # true
            if %a [t: %b5] {  # if_4
              %b5 = block {  # true
                store %continue_execution, false
                store %return_value, 2i
                exit_if  # if_4
              }
            }
            %8:bool = load %continue_execution
            if %8 [t: %b6] {  # if_5
              %b6 = block {  # true
                store %x, 1i
                exit_if  # if_5
              }
            }
            exit_if  # if_3
          }
        }
        %9:bool = load %continue_execution
        if %9 [t: %b7] {  # if_6
          %b7 = block {  # true
            %10:i32 = load %x
            store %return_value, %10
            exit_if  # if_6
          }
        }
        exit_if  # if_2
      }
    }
    %11:i32 = load %return_value
    ret %11
  }
}
)"},
    {"ConstructsAfterTheLastReturningOneMoveWhole", R"(
fn f(a : bool, b : bool) -> i32 {
  var x = 0;
  if (a) {
    return 1;
  }
  if (b) {
    x = 2;
  }
  x = x + 1;
  return x;
}
)",
     R"(
%f = func(%a:bool, %b:bool):i32 -> %b1 {
  %b1 = block {
    %return_value:ptr<function, i32, read_write> = var
    %continue_execution:ptr<function, bool, read_write> = var, true
    %x:ptr<function, i32, read_write> = var, 0i
    if %a [t: %b2] {  # if_1
      %b2 = block {  # true
        store %continue_execution, false
        store %return_value, 1i
        exit_if  # if_1
      }
    }
    %7:bool = load %continue_execution
    if %7 [t: %b3] {  # if_2
      %b3 = block {  # true
        if %b [t: %b4] {  # if_3
          %b4 = block {  # true
            store %x, 2i
            exit_if  # if_3
          }
        }
        %8:i32 = load %x
        %9:i32 = add %8, 1i
        store %x, %9
        %10:i32 = load %x
        store %return_value, %10
        exit_if  # if_2
      }
    }
    %11:i32 = load %return_value
    ret %11
  }
}
)"},
};

// Every entry of `kCases` becomes a separate test, so one wrong rewrite does not hide the result
// of the others, and a new entry needs no change here. Without this line the `TEST_P` above would
// have no cases to run on. With the prefix left empty, a second instantiation of this suite would
// need a prefix of its own, and the suffixes from `CaseName` must differ between entries and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(, RaiseMergeReturnTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
