// RemovePhonies: WGSL in, phony assignments replaced by the calls they must keep out.
#include "kest/lang/wgsl/ast/transform/remove_phonies.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using RemovePhoniesTest = TransformTest;

// A plain call statement is no phony assignment, and f() has side effects, so it is not dropped as
// a constant call either; with nothing to rewrite, no copy is made.
TEST_F(RemovePhoniesTest, NoPhoniesSkips) {
    auto* src = R"(
fn f() -> i32 {
  return 1;
}

fn main() {
  f();
}
)";
    EXPECT_EQ(Apply<RemovePhonies>(src), kSkipped);
}

// `max(1, 2)` is computed at shader creation, while `abs(v)` runs but has no side effects; neither
// is kept.
TEST_F(RemovePhoniesTest, ValuesWithoutSideEffectsGo) {
    auto* src = R"(
fn main() {
  var v = 1;
  _ = 1;
  _ = v;
  _ = (v + 2);
  _ = max(1, 2);
  _ = array<i32, 2>(v, abs(v));
}
)";
    auto* expect = R"(fn main() {
  var v = 1;
}
)";
    EXPECT_EQ(Apply<RemovePhonies>(src), expect);
}

// The existing `kest_phony` makes the generated names start at `kest_phony_1`. Indexing,
// constructors and operators around a call are dropped, but `g(f(), 1)` is kept whole, as g itself
// has side effects.
TEST_F(RemovePhoniesTest, OneCallWithSideEffectsStays) {
    auto* src = R"(
var<private> a : array<i32, 4>;

fn f() -> i32 {
  return 1;
}

fn g(x : i32, y : i32) -> i32 {
  return x;
}

@must_use
fn m() -> i32 {
  return 2;
}

fn main() {
  let kest_phony = 1;
  _ = f();
  _ = a[f()];
  _ = vec2<i32>(f(), 1);
  _ = g(f(), 1);
  _ = m();
  _ = (m() * 2);
}
)";
    auto* expect = R"(var<private> a : array<i32, 4>;

fn f() -> i32 {
  return 1;
}

fn g(x : i32, y : i32) -> i32 {
  return x;
}

@must_use
fn m() -> i32 {
  return 2;
}

fn main() {
  let kest_phony = 1;
  f();
  f();
  f();
  g(f(), 1);
  let kest_phony_1 = m();
  let kest_phony_2 = m();
}
)";
    EXPECT_EQ(Apply<RemovePhonies>(src), expect);
}

// The conversions are looked through, so the signature comes from fi and ff themselves: (i32, f32)
// twice, sharing one sink, then (f32, i32), whose order differs and needs a second.
TEST_F(RemovePhoniesTest, SeveralCallsGoToSinksSharedBySignature) {
    auto* src = R"(
fn fi() -> i32 {
  return 1;
}

fn ff() -> f32 {
  return 1.0;
}

fn main() {
  _ = (fi() + i32(ff()));
  _ = vec2<f32>(f32(fi()), ff());
  _ = (ff() + f32(fi()));
}
)";
    auto* expect = R"(fn fi() -> i32 {
  return 1;
}

fn ff() -> f32 {
  return 1.0;
}

fn phony_sink(p0 : i32, p1 : f32) {
}

fn phony_sink_1(p0 : f32, p1 : i32) {
}

fn main() {
  phony_sink(fi(), ff());
  phony_sink(fi(), ff());
  phony_sink_1(ff(), fi());
}
)";
    EXPECT_EQ(Apply<RemovePhonies>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
