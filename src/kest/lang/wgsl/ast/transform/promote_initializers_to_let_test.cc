// PromoteInitializersToLet: WGSL in, array and structure constructors in lets of their own out.
#include "kest/lang/wgsl/ast/transform/promote_initializers_to_let.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using PromoteInitializersToLetTest = TransformTest;

// `wgsl` after a structure and a function that takes it, as the printer gives them back, which
// the cases that pass constructors and constants to a call share.
std::string WithStructAndG(std::string_view wgsl) {
    return R"(struct S {
  a : i32,
}

fn g(s : S) -> i32 {
  return s.a;
}
)" + std::string(wgsl);
}

TEST_F(PromoteInitializersToLetTest, ConstructorsThatInitializeDeclarationsStay) {
    auto* src = R"(
struct S {
  a : i32,
}

const m = S(1);

var<private> p = array<i32, 2>(1, 2);

fn f(x : i32) {
  var s = S(x);
  let a = array<i32, 2>(x, 2);
  let c = S(3);
  let v = S(4).a;
}
)";
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), kSkipped);
}

TEST_F(PromoteInitializersToLetTest, ConstructorsElsewhereGetALetBeforeTheirStatement) {
    const std::string src = WithStructAndG(R"(
fn f(x : i32) -> S {
  var s : S;
  _ = g(S(x));
  let v = array<i32, 2>(x, 2)[1];
  s = S(x);
  return S((x + 1));
}
)");
    const std::string expect = WithStructAndG(R"(
fn f(x : i32) -> S {
  var s : S;
  let kest_symbol : S = S(x);
  _ = g(kest_symbol);
  let kest_symbol_1 : array<i32, 2u> = array<i32, 2>(x, 2);
  let v = kest_symbol_1[1];
  let kest_symbol_2 : S = S(x);
  s = kest_symbol_2;
  let kest_symbol_3 : S = S((x + 1));
  return kest_symbol_3;
}
)");
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), expect);
}

TEST_F(PromoteInitializersToLetTest, NestedConstructorsInnerFirst) {
    auto* src = R"(
struct Inner {
  a : i32,
}

struct Outer {
  i : Inner,
}

fn g(o : Outer) {
}

fn f(x : i32) {
  let o = Outer(Inner(x));
  g(Outer(Inner(x)));
}
)";
    auto* expect = R"(struct Inner {
  a : i32,
}

struct Outer {
  i : Inner,
}

fn g(o : Outer) {
}

fn f(x : i32) {
  let kest_symbol : Inner = Inner(x);
  let o = Outer(kest_symbol);
  let kest_symbol_1 : Inner = Inner(x);
  let kest_symbol_2 : Outer = Outer(kest_symbol_1);
  g(kest_symbol_2);
}
)";
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), expect);
}

TEST_F(PromoteInitializersToLetTest, ConstantsMoveWholeAndAsTheNamesTheyAre) {
    const std::string src = WithStructAndG(R"(
const c = S(2);

fn f() {
  _ = g(c);
  _ = g(S(3));
  _ = (S(4).a + 1);
}
)");
    const std::string expect = WithStructAndG(R"(
const c = S(2);

fn f() {
  let kest_symbol : S = c;
  _ = g(kest_symbol);
  let kest_symbol_1 : S = S(3);
  _ = g(kest_symbol_1);
  _ = (S(4).a + 1);
}
)");
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), expect);
}

// The uses of one `const` share the `let` that the first makes where it is in scope: in the rest
// of its block and the blocks those statements hold. A use after the block that holds the first,
// and a constructor's value, get `let`s of their own.
TEST_F(PromoteInitializersToLetTest, UsesOfAConstantShareTheLetInScope) {
    const std::string src = WithStructAndG(R"(
const c = S(2);

fn f(x : i32) {
  if ((x > 0)) {
    _ = g(c);
  }
  _ = g(c);
  _ = g(S(3));
  _ = g(c);
  if ((x > 1)) {
    _ = (g(c) + g(S(3)));
  }
}
)");
    const std::string expect = WithStructAndG(R"(
const c = S(2);

fn f(x : i32) {
  if ((x > 0)) {
    let kest_symbol : S = c;
    _ = g(kest_symbol);
  }
  let kest_symbol_1 : S = c;
  _ = g(kest_symbol_1);
  let kest_symbol_2 : S = S(3);
  _ = g(kest_symbol_2);
  _ = g(kest_symbol_1);
  if ((x > 1)) {
    let kest_symbol_3 : S = S(3);
    _ = (g(kest_symbol_1) + g(kest_symbol_3));
  }
}
)");
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), expect);
}

TEST_F(PromoteInitializersToLetTest, LoopConditionsAndElseIfsAreRewrittenToMakeRoom) {
    auto* src = R"(
struct S {
  a : i32,
}

fn f(x : i32) {
  for (var i = 0; (i < S(x).a); i++) {
  }
  if ((x == 0)) {
  } else if ((S(x).a == 1)) {
  }
}
)";
    auto* expect = R"(struct S {
  a : i32,
}

fn f(x : i32) {
  {
    var i = 0;
    loop {
      let kest_symbol : S = S(x);
      if (!((i < kest_symbol.a))) {
        break;
      }
      {
      }

      continuing {
        i++;
      }
    }
  }
  if ((x == 0)) {
  } else {
    let kest_symbol_1 : S = S(x);
    if ((kest_symbol_1.a == 1)) {
    }
  }
}
)";
    EXPECT_EQ(Apply<PromoteInitializersToLet>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
