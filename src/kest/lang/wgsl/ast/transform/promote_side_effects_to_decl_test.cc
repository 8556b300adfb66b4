// PromoteSideEffectsToDecl: WGSL in, side effects in their declared order out.
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"

#include <memory>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::ast::transform {
namespace {

/// The functions the cases call: f and h have side effects, as every call of a user function
/// does.
constexpr std::string_view kFunctions = R"(
fn f() -> i32 {
  return 1;
}

fn h() -> i32 {
  return 2;
}

fn g(a : i32, b : i32, c : i32) -> i32 {
  return a;
}

fn t(a : i32, b : i32) -> bool {
  return true;
}
)";

// The text the printer gives for kFunctions: no leading newline, and a blank line after the last
// function too. That blank line is part of the prefix, so what Promote returns starts at the
// case's own first declaration. A change to kFunctions has to be made here as well, or Promote
// reports that the functions changed.
constexpr std::string_view kPrintedFunctions = R"(fn f() -> i32 {
  return 1;
}

fn h() -> i32 {
  return 2;
}

fn g(a : i32, b : i32, c : i32) -> i32 {
  return a;
}

fn t(a : i32, b : i32) -> bool {
  return true;
}

)";

class PromoteSideEffectsToDeclTest : public TransformTest {
  protected:
    /// Applies the transform to the functions and `body`; gives the printed result without the
    /// functions, which come out as they went in.
    std::string Promote(std::string_view body) {
        // No Config is passed, so a body in which nothing moves still comes out as text rather
        // than as kSkipped.
        std::string result =
            Apply<PromoteSideEffectsToDecl>(std::string(kFunctions) + std::string(body));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. On a mismatch the whole output is returned, so that the failing comparison
        // shows it.
        if (result.rfind(kPrintedFunctions, 0) != 0) {
            return "the functions changed:\n" + result;
        }
        return result.substr(kPrintedFunctions.size());
    }
};

// Asked to skip a program it would leave as it is, the transform skips one without side
// effects, and still rewrites one with them.
TEST_F(PromoteSideEffectsToDeclTest, SkipsWhenUnchangedOnlyWithoutSideEffects) {
    DataMap inputs;
    inputs.Add<PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    EXPECT_EQ(Apply<PromoteSideEffectsToDecl>(R"(
fn main() -> i32 {
  var a = 1;
  let b = (a + 2);
  return b;
}
)",
                                              inputs),
              kSkipped);
    // With the same inputs, the option has no effect once a value must move: `a` is read before
    // f() runs, so both operands go to a `let`, in that order.
    EXPECT_EQ(Apply<PromoteSideEffectsToDecl>(R"(
fn f() -> i32 {
  return 1;
}

fn main() -> i32 {
  var a = 1;
  let b = (a + f());
  return b;
}
)",
                                              inputs),
              R"(fn f() -> i32 {
  return 1;
}

fn main() -> i32 {
  var a = 1;
  let kest_symbol : i32 = a;
  let kest_symbol_1 : i32 = f();
  let b = (kest_symbol + kest_symbol_1);
  return b;
}
)");
}

// Side effects alone do not make a copy: the transform skips, when asked to, a program in
// which no value has to be hoisted and no short-circuit operator has a side-effecting operand,
// since every statement would come out as it went in.
TEST_F(PromoteSideEffectsToDeclTest, SkipsWhenUnchangedWhenNothingMoves) {
    DataMap inputs;
    inputs.Add<PromoteSideEffectsToDecl::Config>(/* skip_when_unchanged */ true);
    struct Case {
        const char* body;
        bool skipped;
    };
    // In the skipped bodies the calls stand as a whole initializer, assigned value, condition,
    // selector or return value, and their arguments hold no further call. Of the others, `a + f()`
    // needs a hoist, and `&&` and `||` are rewritten whichever side the call is on, as `t(1, 2) ||
    // true` shows. In the fourth body `a || (1 < 2)` alone would change nothing; `a && t(1, 2) ==
    // a` forces the copy.
    const Case cases[] = {
        {"fn main() { let a = f(); var b = g(1, 2, a); b = f(); _ = t(1, b); }", true},
        {"fn main() { if (t(1, 2)) { return; } loop { if (t(2, 1)) { break; } } }", true},
        {"fn main() -> i32 { switch (f()) { default: { return h(); } } }", true},
        {"fn main() { var a = true; a = a || (1 < 2); let b = a && t(1, 2) == a; }", false},
        {"fn main() { var a = 1; let b = a + f(); }", false},
        {"fn main() { var a = true; let b = a && t(1, 2); }", false},
        {"fn main() { let b = t(1, 2) || true; }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string result =
            Apply<PromoteSideEffectsToDecl>(std::string(kFunctions) + c.body, inputs);
        EXPECT_EQ(result == kSkipped, c.skipped) << result;
    }
}

TEST_F(PromoteSideEffectsToDeclTest, WithoutSideEffectsTheProgramComesOutUnchanged) {
    auto* src = R"(
fn main() -> i32 {
  var a = 1;
  let b = (a + 2);
  return b;
}
)";
    EXPECT_EQ(Promote(src), R"(fn main() -> i32 {
  var a = 1;
  let b = (a + 2);
  return b;
}
)");
}

// Hoisting f() alone out of `v + f()` would put the call ahead of the read of v, so v gets its own
// `let` first.
TEST_F(PromoteSideEffectsToDeclTest, AReadBeforeASideEffectIsHoistedWithIt) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var v = 1;
  let r = (v + f());
}
)"),
              R"(fn main() {
  var v = 1;
  let kest_symbol : i32 = v;
  let kest_symbol_1 : i32 = f();
  let r = (kest_symbol + kest_symbol_1);
}
)");
    // With the call on the left, v is read after it anyway, so f() moves out and v stays in the
    // expression.
    EXPECT_EQ(Promote(R"(
fn main() {
  var v = 1;
  let r = (f() + v);
}
)"),
              R"(fn main() {
  var v = 1;
  let kest_symbol : i32 = f();
  let r = (kest_symbol + v);
}
)");
}

// The index is read before the right-hand side is evaluated, so it is saved first. f() is already
// the last thing evaluated and stays where it is, and the array is still assigned to directly, not
// through a copy.
TEST_F(PromoteSideEffectsToDeclTest, AnIndexBeforeASideEffectingValue) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var a : array<i32, 4>;
  var i = 1;
  a[i] = f();
}
)"),
              R"(fn main() {
  var a : array<i32, 4>;
  var i = 1;
  let kest_symbol : i32 = i;
  a[kest_symbol] = f();
}
)");
}

// The edits on a shared copy give Apply's program where they can be made; elsewhere they are
// refused, or not needed.
TEST_F(PromoteSideEffectsToDeclTest, EditsOfASharedCopyGiveApplysProgram) {
    // The outcomes of EditCopy: kShared gives edits, kRefused gives null with `shareable` false,
    // and kNothing gives null with `shareable` true, as there is nothing to hoist.
    enum class Expect { kShared, kRefused, kNothing };
    struct Case {
        const char* body;
        Expect expect;
    };
    const Case cases[] = {
        {"  var a : array<i32, 4>;\n  var i = 1;\n  a[i] = f();\n  a[i + 1] = h();\n",
         Expect::kShared},
        {"  var a : array<i32, 4>;\n  var i = 1;\n  if (i > 0) {\n    a[i] = f();\n  }\n",
         Expect::kRefused},
        {"  var c = 1;\n  g(c, h(), c);\n", Expect::kRefused},
        {"  var a = true;\n  let b = a && t(f(), 1);\n", Expect::kRefused},
        {"  var i = 1;\n  i = f();\n", Expect::kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Two functions with hoists, so that the names' order shows.
        const std::string wgsl = std::string(kFunctions) + "\nfn first() {\n" + c.body +
                                 "}\n\nfn main() {\n" + c.body + "}\n";
        Program program = Parse(wgsl);
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, /* auto_clone_symbols */ true);
        bool shareable = false;
        std::unique_ptr<PromoteSideEffectsToDecl::CopyEdits> edits =
            PromoteSideEffectsToDecl::EditCopy(program, ctx, shareable);
        // A null result alone does not tell a refusal from a program that needs no edits;
        // `shareable` does, so both are checked.
        EXPECT_EQ(shareable, c.expect != Expect::kRefused);
        EXPECT_EQ(edits != nullptr, c.expect == Expect::kShared);
        if (edits == nullptr) {
            continue;
        }
        // The edits have to be registered before Clone, which applies them while it copies the
        // program into `b`.
        edits->Register();
        ctx.Clone();
        DataMap inputs;
        DataMap outputs;
        // Apply makes its own copy of the same source program, so the two results are independent
        // and can be compared in full, generated names included.
        Transform::ApplyResult applied = PromoteSideEffectsToDecl{}.Apply(program, inputs, outputs);
        ASSERT_TRUE(applied);
        EXPECT_EQ(Describe(wgsl::resolver::Resolve(b)), Describe(*applied));
    }
}

// Arguments are saved up to and including h(), the last one with a side effect; d comes after it
// and is read in place. The call of g is the statement itself and needs no `let`.
TEST_F(PromoteSideEffectsToDeclTest, CallArgumentsUpToTheLastSideEffect) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var c = 1;
  var d = 2;
  g(c, h(), d);
}
)"),
              R"(fn main() {
  var c = 1;
  var d = 2;
  let kest_symbol : i32 = c;
  let kest_symbol_1 : i32 = h();
  g(kest_symbol, kest_symbol_1, d);
}
)");
}

// The left operand initializes a variable, and an `if` on it, negated for `||`, guards the right
// operand. The hoists of v and h() must land inside that `if`, or h() would run even when `a` is
// false. With `a` true, the first `if` is entered and t(1, 2) runs; the second tests !(true), so
// its call is skipped and s is true.
TEST_F(PromoteSideEffectsToDeclTest, ShortCircuitOperatorsBecomeIfs) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var a = true;
  var v = 1;
  let r = (a && t(v, h()));
  let s = (a || t(1, 2));
}
)"),
              R"(fn main() {
  var a = true;
  var v = 1;
  var kest_symbol = a;
  if (kest_symbol) {
    let kest_symbol_1 : i32 = v;
    let kest_symbol_2 : i32 = h();
    kest_symbol = t(kest_symbol_1, kest_symbol_2);
  }
  let r = kest_symbol;
  var kest_symbol_3 = a;
  if (!(kest_symbol_3)) {
    kest_symbol_3 = t(1, 2);
  }
  let s = kest_symbol_3;
}
)");
}

// The inner operator is expanded inside the outer `if`, and its result is assigned to the outer
// variable last. With a = true and b = false, the outer `if` is entered, the inner one is not, and
// r becomes false without t being called.
TEST_F(PromoteSideEffectsToDeclTest, NestedShortCircuitOperators) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var a = true;
  var b = false;
  let r = (a && (b && t(1, 2)));
}
)"),
              R"(fn main() {
  var a = true;
  var b = false;
  var kest_symbol = a;
  if (kest_symbol) {
    var kest_symbol_1 = b;
    if (kest_symbol_1) {
      kest_symbol_1 = t(1, 2);
    }
    kest_symbol = kest_symbol_1;
  }
  let r = kest_symbol;
}
)");
}

// A `for` header has no room for the hoisted `let`s, which must run again on each iteration, so
// the loop becomes a `loop` with a negated break test at its top. The outer block keeps `i` scoped
// to the loop, and `i++` moves to `continuing`. As f() returns 1, the body runs for i = 0 and the
// loop breaks at i = 1.
TEST_F(PromoteSideEffectsToDeclTest, LoopsWithSideEffectsAreRewrittenFirst) {
    EXPECT_EQ(Promote(R"(
fn main() {
  for (var i = 0; (i < f()); i++) {
  }
}
)"),
              R"(fn main() {
  {
    var i = 0;
    loop {
      let kest_symbol : i32 = i;
      let kest_symbol_1 : i32 = f();
      if (!((kest_symbol < kest_symbol_1))) {
        break;
      }
      {
      }

      continuing {
        i++;
      }
    }
  }
}
)");
}

// Generated names are numbered in the order they are made, so this pins that order: the case body
// takes the first two and the later `let b` the next two.
TEST_F(PromoteSideEffectsToDeclTest, ASwitchIsRebuiltAtOnceSoItsCasesNameFirst) {
    EXPECT_EQ(Promote(R"(
fn main() {
  var v = 1;
  switch (v) {
    case 1: {
      let a = (v + f());
    }
    default: {
    }
  }
  let b = (v + f());
}
)"),
              R"(fn main() {
  var v = 1;
  switch(v) {
    case 1: {
      let kest_symbol : i32 = v;
      let kest_symbol_1 : i32 = f();
      let a = (kest_symbol + kest_symbol_1);
    }
    default: {
    }
  }
  let kest_symbol_2 : i32 = v;
  let kest_symbol_3 : i32 = f();
  let b = (kest_symbol_2 + kest_symbol_3);
}
)");
}

// A uniform, a constant, a texture and the address of a variable stay in place although they come
// before f(): the call may write to v, say, but not change what `&v` is. Just the call is hoisted
// each time.
TEST_F(PromoteSideEffectsToDeclTest, ValuesThatNoSideEffectCanChangeStay) {
    EXPECT_EQ(Promote(R"(
struct U {
  x : i32,
}

@group(0) @binding(0) var<uniform> u : U;

@group(0) @binding(1) var tex : texture_2d<f32>;

const k = 3;

fn sample(x : texture_2d<f32>, i : i32) -> i32 {
  return i;
}

fn p(q : ptr<function, i32>, i : i32) {
}

fn main() {
  var v = 1;
  let a = (u.x + f());
  let b = (k + f());
  let c = sample(tex, f());
  p(&v, f());
}
)"),
              R"(struct U {
  x : i32,
}

@group(0) @binding(0) var<uniform> u : U;

@group(0) @binding(1) var tex : texture_2d<f32>;

const k = 3;

fn sample(x : texture_2d<f32>, i : i32) -> i32 {
  return i;
}

fn p(q : ptr<function, i32>, i : i32) {
}

fn main() {
  var v = 1;
  let kest_symbol : i32 = f();
  let a = (u.x + kest_symbol);
  let kest_symbol_1 : i32 = f();
  let b = (k + kest_symbol_1);
  let kest_symbol_2 : i32 = f();
  let c = sample(tex, kest_symbol_2);
  let kest_symbol_3 : i32 = f();
  p(&(v), kest_symbol_3);
}
)");
}

}  // namespace
}  // namespace kest::ast::transform
