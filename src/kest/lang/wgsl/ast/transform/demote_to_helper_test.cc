// DemoteToHelper: WGSL in, discards turned into a flag and visible writes masked by it out.
#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/promote_side_effects_to_decl.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using DemoteToHelperTest = TransformTest;

// Reachability decides, not the mere presence of a discard: fs never calls never_called, so no
// entry point can discard and Apply reports a skip instead of returning an unchanged copy.
TEST_F(DemoteToHelperTest, NoEntryPointThatCanDiscardSkips) {
    auto* src = R"(
fn never_called() {
  discard;
}

@fragment
fn fs() {
}
)";
    EXPECT_EQ(Apply<DemoteToHelper>(src), kSkipped);
}

// Masking follows the call graph of the discarding entry point. write_helper contains no discard
// but is masked because fs calls it, while compute_only is reached only from cs and keeps its
// plain store. The discard in unreached is still replaced, since that rewrite covers the whole
// module once the transform runs.
TEST_F(DemoteToHelperTest, EverythingAnEntryPointThatCanDiscardReachesIsMasked) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> buf : array<i32, 4>;

fn maybe_discard(c : bool) {
  if (c) {
    discard;
  }
}

fn write_helper() {
  buf[1] = 2;
}

fn compute_only() {
  buf[3] = 4;
}

fn unreached() {
  discard;
}

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  maybe_discard((pos.x > 0.0));
  buf[0] = 1;
  write_helper();
}

@compute @workgroup_size(1)
fn cs() {
  compute_only();
}
)";
    // The flag is a private variable, so each invocation has its own copy and all of its functions
    // share it. With pos.x = 5.0, maybe_discard sets it and returns normally, buf[0] is skipped,
    // write_helper still runs but skips buf[1], and the check at the end of fs discards. That
    // check is needed there because fs has no return statement.
    auto* expect = R"(var<private> kest_discarded = false;

@group(0) @binding(0) var<storage, read_write> buf : array<i32, 4>;

fn maybe_discard(c : bool) {
  if (c) {
    kest_discarded = true;
  }
}

fn write_helper() {
  if (!(kest_discarded)) {
    buf[1] = 2;
  }
}

fn compute_only() {
  buf[3] = 4;
}

fn unreached() {
  kest_discarded = true;
}

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  maybe_discard((pos.x > 0.0));
  if (!(kest_discarded)) {
    buf[0] = 1;
  }
  write_helper();
  if (kest_discarded) {
    discard;
  }
}

@compute @workgroup_size(1)
fn cs() {
  compute_only();
}
)";
    EXPECT_EQ(Apply<DemoteToHelper>(src), expect);
}

TEST_F(DemoteToHelperTest, TheRealDiscardComesBeforeEveryReturn) {
    // For v = -0.5 the flag is set, the second condition fails, and the check before the last
    // return discards. For v = 2.0 the flag stays clear and 1.0 is returned. The inner return gets
    // a check although v cannot be both below 0.0 and above 1.0: placement does not depend on
    // which values can reach a return.
    auto* src = R"(
@fragment
fn fs(@location(0) v : f32) -> @location(0) f32 {
  if ((v < 0.0)) {
    discard;
  }
  if ((v > 1.0)) {
    return 1.0;
  }
  return v;
}
)";
    // The body always returns, so nothing follows its last statement.
    auto* expect = R"(var<private> kest_discarded = false;

@fragment
fn fs(@location(0) v : f32) -> @location(0) f32 {
  if ((v < 0.0)) {
    kest_discarded = true;
  }
  if ((v > 1.0)) {
    if (kest_discarded) {
      discard;
    }
    return 1.0;
  }
  if (kest_discarded) {
    discard;
  }
  return v;
}
)";
    EXPECT_EQ(Apply<DemoteToHelper>(src), expect);
}

TEST_F(DemoteToHelperTest, OnlyWritesOthersCanSeeAreMasked) {
    // Private p, local f and the member o.color belong to the invocation itself, so their writes
    // stay unmasked and later code, such as the test of p, still reads current values. atomicLoad
    // changes nothing and stays bare too.
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var t : texture_storage_2d<rgba8unorm, write>;

var<private> p : i32;

struct Out {
  @location(0)
  color : vec4<f32>,
}

@fragment
fn fs() -> Out {
  var o : Out;
  var f = 1;
  p = 2;
  f = 3;
  o.color = vec4<f32>(1.0);
  _ = atomicLoad(&(a));
  atomicStore(&(a), 1);
  textureStore(t, vec2<i32>(0, 0), vec4<f32>(1.0));
  if ((p == 0)) {
    discard;
  }
  return o;
}
)";
    // Both visible writes are guarded although they precede the only discard in the body, and each
    // gets its own if rather than sharing one.
    auto* expect = R"(var<private> kest_discarded = false;

@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var t : texture_storage_2d<rgba8unorm, write>;

var<private> p : i32;

struct Out {
  @location(0)
  color : vec4<f32>,
}

@fragment
fn fs() -> Out {
  var o : Out;
  var f = 1;
  p = 2;
  f = 3;
  o.color = vec4<f32>(1.0);
  _ = atomicLoad(&(a));
  if (!(kest_discarded)) {
    atomicStore(&(a), 1);
  }
  if (!(kest_discarded)) {
    textureStore(t, vec2<i32>(0, 0), vec4<f32>(1.0));
  }
  if ((p == 0)) {
    kest_discarded = true;
  }
  if (kest_discarded) {
    discard;
  }
  return o;
}
)";
    EXPECT_EQ(Apply<DemoteToHelper>(src), expect);
}

TEST_F(DemoteToHelperTest, AtomicResultsGoThroughVariables) {
    // The four initializers cover a result inside a larger expression, a whole compare-exchange
    // structure, a single member of one, and a u32 atomic.
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var<storage, read_write> au : atomic<u32>;

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  let r = (atomicAdd(&(a), 1) + 1);
  let x = atomicCompareExchangeWeak(&(a), 1, 2);
  let y = atomicCompareExchangeWeak(&(a), 3, 4).old_value;
  let z = atomicCompareExchangeWeak(&(au), 1u, 2u);
  if ((pos.x > 0.0)) {
    discard;
  }
}
)";
    // A masked call may not run, so its result goes into a variable declared outside the if. WGSL
    // zero-initializes that variable, so with the flag set r would be 0 + 1 = 1. Shaders cannot
    // name the builtin's result type, hence a generated structure filled member by member. There
    // is one per atomic element type: x and y share kest_symbol_2, and z gets kest_symbol_7. The
    // numbers follow the order in which names are created, so reordering that breaks this text.
    auto* expect = R"(var<private> kest_discarded = false;

struct kest_symbol_2 {
  old_value : i32,
  exchanged : bool,
}

struct kest_symbol_7 {
  old_value : u32,
  exchanged : bool,
}

@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var<storage, read_write> au : atomic<u32>;

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  var kest_symbol : i32;
  if (!(kest_discarded)) {
    kest_symbol = atomicAdd(&(a), 1);
  }
  let r = (kest_symbol + 1);
  var kest_symbol_1 : kest_symbol_2;
  if (!(kest_discarded)) {
    let kest_symbol_3 = atomicCompareExchangeWeak(&(a), 1, 2);
    kest_symbol_1.old_value = kest_symbol_3.old_value;
    kest_symbol_1.exchanged = kest_symbol_3.exchanged;
  }
  let x = kest_symbol_1;
  var kest_symbol_4 : kest_symbol_2;
  if (!(kest_discarded)) {
    let kest_symbol_5 = atomicCompareExchangeWeak(&(a), 3, 4);
    kest_symbol_4.old_value = kest_symbol_5.old_value;
    kest_symbol_4.exchanged = kest_symbol_5.exchanged;
  }
  let y = kest_symbol_4.old_value;
  var kest_symbol_6 : kest_symbol_7;
  if (!(kest_discarded)) {
    let kest_symbol_8 = atomicCompareExchangeWeak(&(au), 1u, 2u);
    kest_symbol_6.old_value = kest_symbol_8.old_value;
    kest_symbol_6.exchanged = kest_symbol_8.exchanged;
  }
  let z = kest_symbol_6;
  if ((pos.x > 0.0)) {
    kest_discarded = true;
  }
  if (kest_discarded) {
    discard;
  }
}
)";
    EXPECT_EQ(Apply<DemoteToHelper>(src), expect);
}

// The writers' chains run PromoteSideEffectsToDecl first: it hoists compare-exchange results
// into `let`s that name the builtin's result type, which the masked values no longer have.
TEST_F(DemoteToHelperTest, HoistedCompareExchangeResultsTakeTheGeneratedStructure) {
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var<storage, read_write> au : atomic<u32>;

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  let y = atomicCompareExchangeWeak(&(a), 3, 4).old_value;
  let z = atomicCompareExchangeWeak(&(au), 1u, 2u).exchanged;
  if ((pos.x > 0.0)) {
    discard;
  }
}
)";
    // The hoisting pass has already taken kest_symbol and kest_symbol_1 for its lets, so names
    // made by the masking start at kest_symbol_2. Each let must declare the generated structure,
    // because its initializer is now a variable of that type.
    auto* expect = R"(var<private> kest_discarded = false;

struct kest_symbol_3 {
  old_value : i32,
  exchanged : bool,
}

struct kest_symbol_6 {
  old_value : u32,
  exchanged : bool,
}

@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@group(0) @binding(1) var<storage, read_write> au : atomic<u32>;

@fragment
fn fs(@builtin(position) pos : vec4<f32>) {
  var kest_symbol_2 : kest_symbol_3;
  if (!(kest_discarded)) {
    let kest_symbol_4 = atomicCompareExchangeWeak(&(a), 3, 4);
    kest_symbol_2.old_value = kest_symbol_4.old_value;
    kest_symbol_2.exchanged = kest_symbol_4.exchanged;
  }
  let kest_symbol : kest_symbol_3 = kest_symbol_2;
  let y = kest_symbol.old_value;
  var kest_symbol_5 : kest_symbol_6;
  if (!(kest_discarded)) {
    let kest_symbol_7 = atomicCompareExchangeWeak(&(au), 1u, 2u);
    kest_symbol_5.old_value = kest_symbol_7.old_value;
    kest_symbol_5.exchanged = kest_symbol_7.exchanged;
  }
  let kest_symbol_1 : kest_symbol_6 = kest_symbol_5;
  let z = kest_symbol_1.exchanged;
  if ((pos.x > 0.0)) {
    kest_discarded = true;
  }
  if (kest_discarded) {
    discard;
  }
}
)";
    // The extra parentheses keep the preprocessor from splitting the template argument list at its
    // comma into separate macro arguments.
    EXPECT_EQ((Run<PromoteSideEffectsToDecl, DemoteToHelper>(src)), expect);
}

}  // namespace
}  // namespace kest::ast::transform
