// BuiltinPolyfill: WGSL in, polyfilled WGSL out, for each polyfill and level.
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/expand_compound_assignment.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using Builtins = BuiltinPolyfill::Builtins;
using Level = BuiltinPolyfill::Level;

// Feeds WGSL text through the transform and compares the printed module, character for character,
// with an expected program or with kSkipped when nothing was rewritten. Each test sets the
// switches it needs in a Builtins value, which Polyfill() hands to the transform as its Config.
// The expected texts therefore fix more than the arithmetic: they also pin the names, numbering,
// order and position of the generated functions. A change to a generated body has to be repeated
// in every expectation that contains it.
class BuiltinPolyfillTest : public TransformTest {
  protected:
    // Builds a new DataMap for every call, so a test can run several programs or switch sets
    // without one configuration reaching the next.
    std::string Polyfill(std::string_view wgsl, const Builtins& builtins) {
        DataMap inputs;
        inputs.Add<BuiltinPolyfill::Config>(builtins);
        return Apply<BuiltinPolyfill>(wgsl, inputs);
    }
};

// Turns the polyfills on together, with kFull for the ones that have levels. The skip tests lean
// on this: a switch left at its default here makes them pass without testing that polyfill.
Builtins Everything() {
    Builtins all;
    all.acosh = Level::kFull;
    all.asinh = true;
    all.atanh = Level::kFull;
    all.bgra8unorm = true;
    all.shift_modulo = true;
    all.clamp_integer = true;
    all.count_leading_zeros = true;
    all.count_trailing_zeros = true;
    all.float_to_int = true;
    all.extract_bits = Level::kFull;
    all.first_leading_bit = true;
    all.first_trailing_bit = true;
    all.insert_bits = Level::kFull;
    all.integer_div_mod = true;
    all.float_mod = true;
    all.reflect_vec2_f32 = true;
    all.saturate = true;
    all.sign_integer = true;
    all.texture_sample_base_clamp_to_edge = true;
    all.quantize_to_f16_vector = true;
    all.workgroup_uniform_load = true;
    return all;
}

// The framework.

// Forms next to the polyfilled ones that every polyfill leaves: the program is not copied.
TEST_F(BuiltinPolyfillTest, ProgramWithNothingToPolyfillIsSkipped) {
    // Each line sits beside a rewritten form: float division, float clamp, integer-to-float and
    // integer-to-integer conversion, and integer addition and multiplication. The three const
    // lines use division, modulo and float-to-int, which do have polyfills, but on constant
    // operands.
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32>;
fn f(a : f32, b : f32, n : u32, m : i32) -> f32 {
  let q = a / b;
  let c = clamp(a, 0.0, 1.0);
  let k = f32(n) + f32(m);
  let s = i32(n) + m;
  let p = n + u32(m) * 2u;
  let l = length(vec2<f32>(q, c));
  const e = 7 / 2;
  const r = 7 % 2;
  const x = i32(2.5f);
  return q + c + k + l + f32(s) + f32(p) + f32(e + r + x);
}
@compute @workgroup_size(1) fn main() { out[0] = f(1.0, 2.0, 3u, 4); }
)";
    EXPECT_EQ(Polyfill(src, Everything()), kSkipped);

    // Each of the rewritten neighbours makes a copy.
    for (const char* body :
         {"let v = i32(a);", "let v = n / 2u;", "let v = m % 3;", "let v = clamp(m, 0, 1);",
          "let v = n << 1u;", "let v = saturate(a);", "let v = a % b;"}) {
        // Names the failing body, since all of them share the one expectation in this loop.
        SCOPED_TRACE(body);
        // The operands come from parameters so that the expressions are not constant; with
        // literals alone they would be left as they are. In n / 2u and n << 1u one runtime operand
        // is enough.
        const std::string program =
            std::string("fn g(a : f32, b : f32, n : u32, m : i32) {\n  ") + body + "\n}\n";
        // Checks only that a rewrite happened. The exact output of these forms is pinned by the
        // tests of the single polyfills.
        EXPECT_NE(Polyfill(program, Everything()), kSkipped);
    }
}

TEST_F(BuiltinPolyfillTest, WithoutConfigNothingHappens) {
    auto* src = R"(
fn f(v : u32) -> u32 {
  return countLeadingZeros(v);
}
)";
    // Apply is called without inputs, so there is no Config to read, and even a call that has a
    // polyfill is left.
    EXPECT_EQ(Apply<BuiltinPolyfill>(src), kSkipped);
}

TEST_F(BuiltinPolyfillTest, NothingToRewriteSkips) {
    auto* src = R"(
fn f(v : u32, x : f32) -> f32 {
  return (f32((v + 1u)) * sin(x));
}
)";
    EXPECT_EQ(Polyfill(src, Everything()), kSkipped);
    Builtins builtins;
    // The second case has a candidate call, but its switch is off: asking for countLeadingZeros
    // must not touch countTrailingZeros.
    builtins.count_leading_zeros = true;
    EXPECT_EQ(Polyfill(R"(
fn f(v : u32) -> u32 {
  return countTrailingZeros(v);
}
)",
                       builtins),
              kSkipped);
}

TEST_F(BuiltinPolyfillTest, ConstantExpressionsAreLeftToTheEvaluator) {
    // Constant calls and operators fold. An override-expression is rewritten in a function; at
    // module scope no function can be called, and it is left to the evaluator.
    auto* src = R"(
override o : u32 = 8u;

const c = countLeadingZeros(8u);

var<private> p : u32 = countLeadingZeros(o);

fn f() -> u32 {
  let l = (countLeadingZeros(1u) + u32((7 / 2i)));
  let m = (countLeadingZeros(o) + (o / 2u));
  return ((l + c) + m);
}
)";
    // The helper for the builtin goes to the front of the module, the one for the operator
    // directly before f. WGSL's select takes the false value first, so each step yields its shift
    // when the upper bits are empty. For v = 8 the steps give 16, 8, 4, 0 and 0, which is 28. The
    // parts are distinct bits, so | adds them up. For v = 0 they make 31, and is_zero must be
    // added with +, because 31 | 1 would stay 31.
    auto* expect = R"(fn kest_count_leading_zeros(v : u32) -> u32 {
  var x = u32(v);
  let b16 = select(0u, 16u, (x <= 65535u));
  x = (x << b16);
  let b8 = select(0u, 8u, (x <= 16777215u));
  x = (x << b8);
  let b4 = select(0u, 4u, (x <= 268435455u));
  x = (x << b4);
  let b2 = select(0u, 2u, (x <= 1073741823u));
  x = (x << b2);
  let b1 = select(0u, 1u, (x <= 2147483647u));
  let is_zero = select(0u, 1u, (x == 0u));
  return u32((((((b16 | b8) | b4) | b2) | b1) + is_zero));
}

override o : u32 = 8u;

const c = countLeadingZeros(8u);

var<private> p : u32 = countLeadingZeros(o);

fn kest_div(lhs : u32, rhs : u32) -> u32 {
  return (lhs / select(rhs, 1, (rhs == 0)));
}

fn f() -> u32 {
  let l = (countLeadingZeros(1u) + u32((7 / 2i)));
  let m = (kest_count_leading_zeros(o) + kest_div(o, 2u));
  return ((l + c) + m);
}
)";
    Builtins builtins;
    builtins.count_leading_zeros = true;
    // Both switches are on so that one program covers a builtin call and an operator. The division
    // o / 2u is rewritten because o is an override, while 7 / 2i stays.
    builtins.integer_div_mod = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, OneFunctionPerOverloadSharedByEveryCall) {
    auto* src = R"(
fn kest_count_leading_zeros() {
}

fn f(a : u32, b : vec2<u32>) -> u32 {
  let x = (countLeadingZeros(a) + countLeadingZeros(countLeadingZeros(a)));
  let y = countLeadingZeros(b);
  return (x + countLeadingZeros(y.x));
}
)";
    // The source already declares kest_count_leading_zeros, so the generated names start at _1 and
    // the user's function keeps its own. All scalar calls share _1, including the nested one,
    // whose argument is rewritten as well; the vec2 call gets _2. In the vector body each constant
    // is splatted, so that select and the comparisons work per component.
    auto* expect = R"(fn kest_count_leading_zeros_1(v : u32) -> u32 {
  var x = u32(v);
  let b16 = select(0u, 16u, (x <= 65535u));
  x = (x << b16);
  let b8 = select(0u, 8u, (x <= 16777215u));
  x = (x << b8);
  let b4 = select(0u, 4u, (x <= 268435455u));
  x = (x << b4);
  let b2 = select(0u, 2u, (x <= 1073741823u));
  x = (x << b2);
  let b1 = select(0u, 1u, (x <= 2147483647u));
  let is_zero = select(0u, 1u, (x == 0u));
  return u32((((((b16 | b8) | b4) | b2) | b1) + is_zero));
}

fn kest_count_leading_zeros_2(v : vec2<u32>) -> vec2<u32> {
  var x = vec2<u32>(v);
  let b16 = select(vec2<u32>(0u), vec2<u32>(16u), (x <= vec2<u32>(65535u)));
  x = (x << b16);
  let b8 = select(vec2<u32>(0u), vec2<u32>(8u), (x <= vec2<u32>(16777215u)));
  x = (x << b8);
  let b4 = select(vec2<u32>(0u), vec2<u32>(4u), (x <= vec2<u32>(268435455u)));
  x = (x << b4);
  let b2 = select(vec2<u32>(0u), vec2<u32>(2u), (x <= vec2<u32>(1073741823u)));
  x = (x << b2);
  let b1 = select(vec2<u32>(0u), vec2<u32>(1u), (x <= vec2<u32>(2147483647u)));
  let is_zero = select(vec2<u32>(0u), vec2<u32>(1u), (x == vec2<u32>(0u)));
  return vec2<u32>((((((b16 | b8) | b4) | b2) | b1) + is_zero));
}

fn kest_count_leading_zeros() {
}

fn f(a : u32, b : vec2<u32>) -> u32 {
  let x = (kest_count_leading_zeros_1(a) + kest_count_leading_zeros_1(kest_count_leading_zeros_1(a)));
  let y = kest_count_leading_zeros_2(b);
  return (x + kest_count_leading_zeros_1(y.x));
}
)";
    Builtins builtins;
    builtins.count_leading_zeros = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, BuiltinsOutsideTheirSwitchOrOverloadStay) {
    auto* src = R"(
fn f(x : f32, v : vec3<f32>, h : vec2<f32>, i : i32) -> f32 {
  let a = clamp(x, 0.0, 1.0);
  let b = sign(x);
  let c = reflect(v, v);
  let d = quantizeToF16(x);
  let e = (acosh(x) + atanh(x));
  return ((((a + b) + c.x) + d) + e);
}
)";
    // Starts from every switch on, so the float clamp, the float sign, the vec3 reflect and the
    // scalar quantizeToF16 stay because of their overload, not because of a switch. Only acosh and
    // atanh are turned off, since their f32 forms would otherwise be rewritten.
    Builtins builtins = Everything();
    builtins.acosh = Level::kNone;
    builtins.atanh = Level::kNone;
    EXPECT_EQ(Polyfill(src, builtins), kSkipped);
}

TEST_F(BuiltinPolyfillTest, UnhandledLevelLeavesTheCall) {
    auto* src = R"(
fn f(x : f32, v : u32) -> u32 {
  return (u32(acosh(x)) + extractBits(v, 1u, 2u));
}
)";
    Builtins builtins;
    // Pairs each builtin with a level it has no polyfill for. Both calls must come through
    // unchanged, with one internal error reported for each, in source order.
    builtins.acosh = Level::kClampArguments;
    builtins.extract_bits = Level::kRangeCheck;
    builtins.count_leading_zeros = true;
    // Nothing else was asked for, but the walk registered nothing either.
    EXPECT_EQ(Polyfill(src, builtins), kSkipped);
    // An ASSERT, because the lines below index the list and must not run if it is shorter. The
    // numbers in the messages are the enum values of kClampArguments and kRangeCheck.
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0], "unhandled polyfill level: 1");
    EXPECT_EQ(ice.Messages()[1], "unhandled polyfill level: 2");
    // Clears the errors this test provoked on purpose, so that they are gone when the body ends.
    ice.Reset();
}

// Compound assignments are statements; expanded first, their operators reach the polyfills.
TEST_F(BuiltinPolyfillTest, CompoundDivisionReachesThePolyfillOnceExpanded) {
    auto* src = R"(
fn f(a : i32, b : i32) -> i32 {
  var x = a;
  x /= b;
  x %= b;
  return x;
}
)";
    Builtins builtins;
    builtins.integer_div_mod = true;
    // On its own the transform sees no binary expression in x /= b, so it skips although the
    // switch is on.
    EXPECT_EQ(Polyfill(src, builtins), kSkipped);

    // The divisor becomes 1 for the two undefined cases: 7 / 0 gives 7, and -2147483648 / -1 gives
    // -2147483648. The conditions are joined with | and not ||, which also works per component on
    // vectors. For modulo, the sign bit of lhs | rhs_or_one tells whether either operand is
    // negative. Then the remainder is computed by hand: for -7 % 3 it is -7 - (-2 * 3) = -1. Two
    // non-negative operands use the native %.
    auto* expect = R"(fn kest_div(lhs : i32, rhs : i32) -> i32 {
  return (lhs / select(rhs, 1, ((rhs == 0) | ((lhs == -2147483648) & (rhs == -1)))));
}

fn kest_mod(lhs : i32, rhs : i32) -> i32 {
  let rhs_or_one = select(rhs, 1, ((rhs == 0) | ((lhs == -2147483648) & (rhs == -1))));
  if (any(((u32((lhs | rhs_or_one)) & 2147483648u) != 0u))) {
    return (lhs - ((lhs / rhs_or_one) * rhs_or_one));
  } else {
    return (lhs % rhs_or_one);
  }
}

fn f(a : i32, b : i32) -> i32 {
  var x = a;
  x = kest_div(x, b);
  x = kest_mod(x, b);
  return x;
}
)";
    DataMap inputs;
    inputs.Add<BuiltinPolyfill::Config>(builtins);
    // The order of the template arguments is the order of the run; swapped, the polyfill would
    // come before the operators exist. The extra parentheses keep the preprocessor from splitting
    // the macro argument at the comma between them.
    EXPECT_EQ((Run<ExpandCompoundAssignment, BuiltinPolyfill>(src, inputs)), expect);
}

// Inverse hyperbolic functions.

TEST_F(BuiltinPolyfillTest, AcoshRangeCheck) {
    auto* src = R"(
fn f(x : f32, v : vec3<f32>) -> f32 {
  return (acosh(x) + acosh(v).y);
}
)";
    // Values below 1, outside the domain of acosh, give 0: x = 0.5 returns 0.0. The generated body
    // still calls the native acosh, and that call must not be rewritten in turn, or the function
    // would call itself. For the vector both bounds are splatted, so each component is judged
    // alone.
    auto* expect = R"(fn kest_acosh(x : f32) -> f32 {
  return select(acosh(x), 0.0, (x < 1.0));
}

fn kest_acosh_1(x : vec3<f32>) -> vec3<f32> {
  return select(acosh(x), vec3<f32>(0.0), (x < vec3<f32>(1.0)));
}

fn f(x : f32, v : vec3<f32>) -> f32 {
  return (kest_acosh(x) + kest_acosh_1(v).y);
}
)";
    Builtins builtins;
    builtins.acosh = Level::kRangeCheck;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, AcoshFullAsinhAtanhFull) {
    auto* src = R"(
fn f(x : f32) -> f32 {
  return ((acosh(x) + asinh(x)) + atanh(x));
}
)";
    // At kFull the native functions are gone and only log and sqrt remain. For x = 0.5, atanh is
    // log(1.5 / 0.5) * 0.5, about 0.549; for x = 1, acosh is log(1 + 0) = 0. The plain 1 takes the
    // type of x.
    auto* expect = R"(fn kest_acosh(x : f32) -> f32 {
  return log((x + sqrt(((x * x) - 1))));
}

fn kest_sinh(x : f32) -> f32 {
  return log((x + sqrt(((x * x) + 1))));
}

fn kest_atanh(x : f32) -> f32 {
  return (log(((1 + x) / (1 - x))) * 0.5);
}

fn f(x : f32) -> f32 {
  return ((kest_acosh(x) + kest_sinh(x)) + kest_atanh(x));
}
)";
    Builtins builtins;
    builtins.acosh = Level::kFull;
    builtins.asinh = true;
    builtins.atanh = Level::kFull;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, AtanhRangeCheckOnF16) {
    auto* src = R"(
enable f16;

fn f(x : f16, y : f32) -> f16 {
  return (atanh(x) + f16(atanh(y)));
}
)";
    // WGSL wants enable directives before any declaration, so generated functions go after them,
    // not at the very top. f16 and f32 are separate overloads with a function each, and the
    // unsuffixed literals let the same body serve both.
    auto* expect = R"(enable f16;

fn kest_atanh(x : f16) -> f16 {
  return select(atanh(x), 0.0, (x >= 1.0));
}

fn kest_atanh_1(x : f32) -> f32 {
  return select(atanh(x), 0.0, (x >= 1.0));
}

fn f(x : f16, y : f32) -> f16 {
  return (kest_atanh(x) + f16(kest_atanh_1(y)));
}
)";
    Builtins builtins;
    builtins.atanh = Level::kRangeCheck;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Integer clamp.

TEST_F(BuiltinPolyfillTest, ClampInteger) {
    auto* src = R"(
fn f(i : i32, u : vec4<u32>, x : f32) -> i32 {
  return ((clamp(i, 0, 3) + i32(clamp(u, vec4<u32>(1u), u).x)) + i32(clamp(x, 0.0, 1.0)));
}
)";
    // The max runs first, so high wins if the bounds cross: with e = 2, low = 5 and high = 3 the
    // result is 3. A call with literal bounds is still rewritten, because e is a runtime value.
    // The f32 clamp keeps the builtin.
    auto* expect = R"(fn kest_clamp(e : i32, low : i32, high : i32) -> i32 {
  return min(max(e, low), high);
}

fn kest_clamp_1(e : vec4<u32>, low : vec4<u32>, high : vec4<u32>) -> vec4<u32> {
  return min(max(e, low), high);
}

fn f(i : i32, u : vec4<u32>, x : f32) -> i32 {
  return ((kest_clamp(i, 0, 3) + i32(kest_clamp_1(u, vec4<u32>(1u), u).x)) + i32(clamp(x, 0.0, 1.0)));
}
)";
    Builtins builtins;
    builtins.clamp_integer = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Bit counting.

TEST_F(BuiltinPolyfillTest, CountTrailingZerosOfVec3I32) {
    auto* src = R"(
fn f(v : vec3<i32>) -> vec3<i32> {
  return countTrailingZeros(v);
}
)";
    // The search runs on a u32 copy, so that >> brings in zeros and not copies of the sign bit.
    // Each step asks whether the low half is empty and, if so, shifts it away. For v = 8 only the
    // last two steps count, 2 and 1, which gives 3. For v = 0 all steps count, 31, and is_zero
    // lifts it to 32.
    auto* expect = R"(fn kest_count_trailing_zeros(v : vec3<i32>) -> vec3<i32> {
  var x = vec3<u32>(v);
  let b16 = select(vec3<u32>(16u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(65535u))));
  x = (x >> b16);
  let b8 = select(vec3<u32>(8u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(255u))));
  x = (x >> b8);
  let b4 = select(vec3<u32>(4u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(15u))));
  x = (x >> b4);
  let b2 = select(vec3<u32>(2u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(3u))));
  x = (x >> b2);
  let b1 = select(vec3<u32>(1u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(1u))));
  let is_zero = select(vec3<u32>(0u), vec3<u32>(1u), (x == vec3<u32>(0u)));
  return vec3<i32>((((((b16 | b8) | b4) | b2) | b1) + is_zero));
}

fn f(v : vec3<i32>) -> vec3<i32> {
  return kest_count_trailing_zeros(v);
}
)";
    Builtins builtins;
    builtins.count_trailing_zeros = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, FirstLeadingBitSignedAndUnsigned) {
    auto* src = R"(
fn f(i : i32, u : u32) -> u32 {
  return (u32(firstLeadingBit(i)) + firstLeadingBit(u));
}
)";
    // A negative input is complemented first, so the search finds the highest bit that differs
    // from the sign: -8 becomes 7, and the result is 2. Both 0 and -1 reach the search as 0, where
    // is_zero is all ones; the | then gives -1 whatever the steps found. The u32 version needs no
    // complement and returns 4294967295 for 0.
    auto* expect = R"(fn kest_first_leading_bit(v : i32) -> i32 {
  var x = select(u32(v), u32(~(v)), (v < 0i));
  let b16 = select(0u, 16u, bool((x & 4294901760u)));
  x = (x >> b16);
  let b8 = select(0u, 8u, bool((x & 65280u)));
  x = (x >> b8);
  let b4 = select(0u, 4u, bool((x & 240u)));
  x = (x >> b4);
  let b2 = select(0u, 2u, bool((x & 12u)));
  x = (x >> b2);
  let b1 = select(0u, 1u, bool((x & 2u)));
  let is_zero = select(0u, 4294967295u, (x == 0u));
  return i32((((((b16 | b8) | b4) | b2) | b1) | is_zero));
}

fn kest_first_leading_bit_1(v : u32) -> u32 {
  var x = v;
  let b16 = select(0u, 16u, bool((x & 4294901760u)));
  x = (x >> b16);
  let b8 = select(0u, 8u, bool((x & 65280u)));
  x = (x >> b8);
  let b4 = select(0u, 4u, bool((x & 240u)));
  x = (x >> b4);
  let b2 = select(0u, 2u, bool((x & 12u)));
  x = (x >> b2);
  let b1 = select(0u, 1u, bool((x & 2u)));
  let is_zero = select(0u, 4294967295u, (x == 0u));
  return u32((((((b16 | b8) | b4) | b2) | b1) | is_zero));
}

fn f(i : i32, u : u32) -> u32 {
  return (u32(kest_first_leading_bit(i)) + kest_first_leading_bit_1(u));
}
)";
    Builtins builtins;
    builtins.first_leading_bit = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, FirstTrailingBitOfVec2I32) {
    auto* src = R"(
fn f(v : vec2<i32>) -> vec2<i32> {
  return firstTrailingBit(v);
}
)";
    // The steps are those of countTrailingZeros; only the zero case differs. It ORs in all ones,
    // so a zero component gives -1 and not 32, while 12 gives 2.
    auto* expect = R"(fn kest_first_trailing_bit(v : vec2<i32>) -> vec2<i32> {
  var x = vec2<u32>(v);
  let b16 = select(vec2<u32>(16u), vec2<u32>(0u), vec2<bool>((x & vec2<u32>(65535u))));
  x = (x >> b16);
  let b8 = select(vec2<u32>(8u), vec2<u32>(0u), vec2<bool>((x & vec2<u32>(255u))));
  x = (x >> b8);
  let b4 = select(vec2<u32>(4u), vec2<u32>(0u), vec2<bool>((x & vec2<u32>(15u))));
  x = (x >> b4);
  let b2 = select(vec2<u32>(2u), vec2<u32>(0u), vec2<bool>((x & vec2<u32>(3u))));
  x = (x >> b2);
  let b1 = select(vec2<u32>(1u), vec2<u32>(0u), vec2<bool>((x & vec2<u32>(1u))));
  let is_zero = select(vec2<u32>(0u), vec2<u32>(4294967295u), (x == vec2<u32>(0u)));
  return vec2<i32>((((((b16 | b8) | b4) | b2) | b1) | is_zero));
}

fn f(v : vec2<i32>) -> vec2<i32> {
  return kest_first_trailing_bit(v);
}
)";
    Builtins builtins;
    builtins.first_trailing_bit = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Bit fields.

TEST_F(BuiltinPolyfillTest, ExtractBitsClampArguments) {
    auto* src = R"(
fn f(v : u32, o : u32, c : u32) -> u32 {
  return extractBits(v, o, c);
}
)";
    // Offset and count are each cut to 32 before they are added, so the sum is at most 64 and
    // cannot wrap. Offset 28 with count 10 gives s = 28, e = 32 and a count of 4. Offset 40 gives
    // s = e = 32 and a count of 0. The builtin then never gets a range that ends past bit 32.
    auto* expect = R"(fn kest_extract_bits(v : u32, offset : u32, count : u32) -> u32 {
  let s = min(offset, 32u);
  let e = min(32u, (s + min(count, 32u)));
  return extractBits(v, s, (e - s));
}

fn f(v : u32, o : u32, c : u32) -> u32 {
  return kest_extract_bits(v, o, c);
}
)";
    Builtins builtins;
    builtins.extract_bits = Level::kClampArguments;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, ExtractBitsFullOfVec4I32) {
    auto* src = R"(
fn f(v : vec4<i32>, o : u32, c : u32) -> vec4<i32> {
  return extractBits(v, o, c);
}
)";
    // Moves the field up against bit 31 and back down, so the right shift on i32 extends its sign.
    // With offset 4 and count 8, e is 12, shl is 20 and shr is 24, leaving bits 4 to 11. Shift
    // amounts must stay below the width of 32, so each shift has a select that gives zero instead.
    // An empty field always makes shr 32 and so returns 0.
    auto* expect = R"(fn kest_extract_bits(v : vec4<i32>, offset : u32, count : u32) -> vec4<i32> {
  let s = min(offset, 32u);
  let e = min(32u, (s + min(count, 32u)));
  let shl = (32u - e);
  let shr = (shl + s);
  let shl_result = select(vec4<i32>(), (v << vec4<u32>(shl)), (shl < 32u));
  return select(vec4<i32>(), (shl_result >> vec4<u32>(shr)), (shr < 32u));
}

fn f(v : vec4<i32>, o : u32, c : u32) -> vec4<i32> {
  return kest_extract_bits(v, o, c);
}
)";
    Builtins builtins;
    builtins.extract_bits = Level::kFull;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, InsertBitsClampArguments) {
    auto* src = R"(
fn f(v : i32, n : i32, o : u32, c : u32) -> i32 {
  return insertBits(v, n, o, c);
}
)";
    // Uses the same clamping as extractBits: offset 30 with count 8 writes 2 bits, and an offset
    // of 32 or more writes none, which returns v unchanged.
    auto* expect = R"(fn kest_insert_bits(v : i32, n : i32, offset : u32, count : u32) -> i32 {
  let s = min(offset, 32u);
  let e = min(32u, (s + min(count, 32u)));
  return insertBits(v, n, s, (e - s));
}

fn f(v : i32, n : i32, o : u32, c : u32) -> i32 {
  return kest_insert_bits(v, n, o, c);
}
)";
    Builtins builtins;
    builtins.insert_bits = Level::kClampArguments;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, InsertBitsFull) {
    auto* src = R"(
fn f(a : u32, b : vec2<u32>, c : vec3<i32>, o : u32, n : u32) -> u32 {
  return ((insertBits(a, a, o, n) + insertBits(b, b, o, n).x) + u32(insertBits(c, c, o, n).y));
}
)";
    // The mask is the XOR of two runs of ones: offset 4 and count 8 give 15 ^ 4095 = 4080, bits 4
    // to 11. Here e may exceed 32. The select then yields 0, and 0 - 1u wraps to all ones, so the
    // field reaches up to bit 31. With offset 32 or more both runs are all ones, the mask is 0 and
    // v comes back unchanged. The mask stays a scalar u32 and is converted to the operand type for
    // &, by way of i32 for signed vectors.
    auto* expect = R"(fn kest_insert_bits(v : u32, n : u32, offset : u32, count : u32) -> u32 {
  let e = (min(offset, 32u) + min(count, 32u));
  let mask = ((select(0u, (1u << offset), (offset < 32u)) - 1u) ^ (select(0u, (1u << e), (e < 32u)) - 1u));
  return ((select(u32(), (n << offset), (offset < 32u)) & mask) | (v & ~(mask)));
}

fn kest_insert_bits_1(v : vec2<u32>, n : vec2<u32>, offset : u32, count : u32) -> vec2<u32> {
  let e = (min(offset, 32u) + min(count, 32u));
  let mask = ((select(0u, (1u << offset), (offset < 32u)) - 1u) ^ (select(0u, (1u << e), (e < 32u)) - 1u));
  return ((select(vec2<u32>(), (n << vec2<u32>(offset)), (offset < 32u)) & vec2<u32>(mask)) | (v & vec2<u32>(~(mask))));
}

fn kest_insert_bits_2(v : vec3<i32>, n : vec3<i32>, offset : u32, count : u32) -> vec3<i32> {
  let e = (min(offset, 32u) + min(count, 32u));
  let mask = ((select(0u, (1u << offset), (offset < 32u)) - 1u) ^ (select(0u, (1u << e), (e < 32u)) - 1u));
  return ((select(vec3<i32>(), (n << vec3<u32>(offset)), (offset < 32u)) & vec3<i32>(i32(mask))) | (v & vec3<i32>(i32(~(mask)))));
}

fn f(a : u32, b : vec2<u32>, c : vec3<i32>, o : u32, n : u32) -> u32 {
  return ((kest_insert_bits(a, a, o, n) + kest_insert_bits_1(b, b, o, n).x) + u32(kest_insert_bits_2(c, c, o, n).y));
}
)";
    Builtins builtins;
    builtins.insert_bits = Level::kFull;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Reflect, saturate, sign and quantizeToF16.

TEST_F(BuiltinPolyfillTest, ReflectOfVec2F32) {
    auto* src = R"(
fn f(a : vec2<f32>) -> vec2<f32> {
  return reflect(a, a);
}
)";
    // The factor is computed once and holds the minus sign, so the result is a plain sum. For e1 =
    // (1, -1) and e2 = (0, 1) the dot product is -1, the factor is 2 and the result is (1, 1).
    auto* expect = R"(fn kest_reflect(e1 : vec2<f32>, e2 : vec2<f32>) -> vec2<f32> {
  let factor = (-2.0 * dot(e1, e2));
  return (e1 + (factor * e2));
}

fn f(a : vec2<f32>) -> vec2<f32> {
  return kest_reflect(a, a);
}
)";
    Builtins builtins;
    builtins.reflect_vec2_f32 = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, SaturatePerOverload) {
    auto* src = R"(
enable f16;

fn f(x : f32, v : vec2<f32>, h : vec3<f16>) -> f32 {
  return ((saturate(x) + saturate(v).x) + f32(saturate(h).z));
}
)";
    // The bounds are built with the parameter's own type, which gives f32, vec2<f32> and vec3<f16>
    // one common form. The clamp inside works on floats, so the integer clamp polyfill has no
    // claim on it.
    auto* expect = R"(enable f16;

fn kest_saturate(v : f32) -> f32 {
  return clamp(v, f32(0), f32(1));
}

fn kest_saturate_1(v : vec2<f32>) -> vec2<f32> {
  return clamp(v, vec2<f32>(0), vec2<f32>(1));
}

fn kest_saturate_2(v : vec3<f16>) -> vec3<f16> {
  return clamp(v, vec3<f16>(0), vec3<f16>(1));
}

fn f(x : f32, v : vec2<f32>, h : vec3<f16>) -> f32 {
  return ((kest_saturate(x) + kest_saturate_1(v).x) + f32(kest_saturate_2(h).z));
}
)";
    Builtins builtins;
    builtins.saturate = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, SignInteger) {
    auto* src = R"(
fn f(i : i32, v : vec4<i32>) -> i32 {
  return (sign(i) + sign(v).w);
}
)";
    // The inner select knows only positive or not, so it gives -1 for zero, and the outer one must
    // correct that to 0. The scalar uses bare literals; the vector needs them splatted.
    auto* expect = R"(fn kest_sign(v : i32) -> i32 {
  return select(select(-1, 1, (v > 0)), 0, (v == 0));
}

fn kest_sign_1(v : vec4<i32>) -> vec4<i32> {
  return select(select(vec4(-1), vec4(1), (v > vec4(0))), vec4(0), (v == vec4(0)));
}

fn f(i : i32, v : vec4<i32>) -> i32 {
  return (kest_sign(i) + kest_sign_1(v).w);
}
)";
    Builtins builtins;
    builtins.sign_integer = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, QuantizeToF16OfVectors) {
    auto* src = R"(
fn f(v : vec3<f32>, x : f32) -> f32 {
  return (quantizeToF16(v).x + quantizeToF16(x));
}
)";
    // The vector is taken apart and each component goes through the scalar builtin, which this
    // polyfill leaves alone. That is also why the scalar call in f stays.
    auto* expect = R"(fn kest_quantizeToF16(v : vec3<f32>) -> vec3<f32> {
  return vec3<f32>(quantizeToF16(v[0u]), quantizeToF16(v[1u]), quantizeToF16(v[2u]));
}

fn f(v : vec3<f32>, x : f32) -> f32 {
  return (kest_quantizeToF16(v).x + quantizeToF16(x));
}
)";
    Builtins builtins;
    builtins.quantize_to_f16_vector = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Textures and workgroup loads.

TEST_F(BuiltinPolyfillTest, TextureSampleBaseClampToEdge) {
    auto* src = R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var e : texture_external;

@group(0) @binding(2) var s : sampler;

fn f(c : vec2<f32>) -> vec4<f32> {
  return (textureSampleBaseClampToEdge(t, s, c) + textureSampleBaseClampToEdge(e, s, c));
}
)";
    // Keeps the coordinate half a texel inside the edges, so that linear filtering cannot mix in
    // texels from the opposite side under a repeating sampler. A 4 by 2 texture gives half_texel =
    // (0.125, 0.25), and x is held to 0.125 through 0.875. Only the texture_2d overload is
    // replaced; the external texture keeps the builtin.
    auto* expect =
        R"(fn kest_textureSampleBaseClampToEdge(t : texture_2d<f32>, s : sampler, coord : vec2<f32>) -> vec4<f32> {
  let dims = vec2<f32>(textureDimensions(t, 0));
  let half_texel = (vec2<f32>(0.5) / dims);
  let clamped = clamp(coord, half_texel, (1 - half_texel));
  return textureSampleLevel(t, s, clamped, 0);
}

@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var e : texture_external;

@group(0) @binding(2) var s : sampler;

fn f(c : vec2<f32>) -> vec4<f32> {
  return (kest_textureSampleBaseClampToEdge(t, s, c) + textureSampleBaseClampToEdge(e, s, c));
}
)";
    Builtins builtins;
    builtins.texture_sample_base_clamp_to_edge = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, WorkgroupUniformLoadEnablesPointerParametersOnce) {
    auto* src = R"(
var<workgroup> a : i32;

var<workgroup> b : array<f32, 4>;

@compute @workgroup_size(1)
fn main() {
  let x = workgroupUniformLoad(&(a));
  let y = workgroupUniformLoad(&(b));
  let z = workgroupUniformLoad(&(a));
}
)";
    // The first barrier makes earlier writes visible before the load, and the second keeps later
    // writes from racing with it; both are needed for every invocation to read the same value. The
    // helper takes a workgroup pointer as a parameter, which is what the enable directive is for.
    // Both loads of a share one function. The generated signature spells the array size as 4u,
    // while the declaration keeps its 4.
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

fn kest_workgroupUniformLoad(p : ptr<workgroup, i32>) -> i32 {
  workgroupBarrier();
  let result = *(p);
  workgroupBarrier();
  return result;
}

fn kest_workgroupUniformLoad_1(p : ptr<workgroup, array<f32, 4u>>) -> array<f32, 4u> {
  workgroupBarrier();
  let result = *(p);
  workgroupBarrier();
  return result;
}

var<workgroup> a : i32;

var<workgroup> b : array<f32, 4>;

@compute @workgroup_size(1)
fn main() {
  let x = kest_workgroupUniformLoad(&(a));
  let y = kest_workgroupUniformLoad_1(&(b));
  let z = kest_workgroupUniformLoad(&(a));
}
)";
    Builtins builtins;
    builtins.workgroup_uniform_load = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);

    // A module that enables the extension keeps its one directive.
    const std::string enabled = Polyfill(
        std::string("enable brisalin_experimental_full_ptr_parameters;\n") + src, builtins);
    EXPECT_EQ(enabled, expect);
}

TEST_F(BuiltinPolyfillTest, Bgra8UnormBecomesRgba8UnormWithSwizzledTexels) {
    auto* src = R"(
enable brisalin_experimental_read_write_storage_texture;

@group(0) @binding(0) var w : texture_storage_2d<bgra8unorm, write>;

@group(0) @binding(1) var o : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(2) var r : texture_storage_2d_array<bgra8unorm, read_write>;

fn g(t : texture_storage_2d<bgra8unorm, write>) {
  textureStore(t, vec2<u32>(), vec4<f32>(1.0, 2.0, 3.0, 4.0));
}

fn f(c : vec2<i32>, v : vec4<f32>) {
  textureStore(w, c, v);
  textureStore(o, c, v);
  textureStore(r, c, 1, textureLoad(r, c, 0));
  g(w);
}
)";
    // The format changes in every declaration, the parameter of g included, or g(w) would no
    // longer match its type. Stores and loads are swizzled to make up for it: .bgra swaps the
    // first and third components, turning (1, 2, 3, 4) into (3, 2, 1, 4). The swap undoes itself,
    // so a loaded texel stored again carries it twice, and the pair is not folded. The texture
    // declared as rgba8unorm is left alone.
    auto* expect = R"(enable brisalin_experimental_read_write_storage_texture;

@group(0) @binding(0) var w : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(1) var o : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(2) var r : texture_storage_2d_array<rgba8unorm, read_write>;

fn g(t : texture_storage_2d<rgba8unorm, write>) {
  textureStore(t, vec2<u32>(), vec4<f32>(1.0, 2.0, 3.0, 4.0).bgra);
}

fn f(c : vec2<i32>, v : vec4<f32>) {
  textureStore(w, c, v.bgra);
  textureStore(o, c, v);
  textureStore(r, c, 1, textureLoad(r, c, 0).bgra.bgra);
  g(w);
}
)";
    Builtins builtins;
    builtins.bgra8unorm = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Float to integer.

TEST_F(BuiltinPolyfillTest, FloatToIntSharedPerTargetType) {
    auto* src = R"(
enable f16;

fn f(x : f32, v : vec3<f32>, h : f16, i : i32) -> i32 {
  let a = (i32(x) + i32(u32(x)));
  let b = vec3<i32>(v);
  let c = (i32(h) + i32(u32(i)));
  return ((a + b.x) + (c + i32(x)));
}
)";
    // The upper limits are the largest f32 values that still fit the target: 2147483520 for i32
    // and 4294967040 for u32. Anything above takes the integer maximum, so 3e9 becomes 2147483647;
    // anything below takes the minimum, so -5.0 becomes 0u. There is one function for each pair of
    // source and target type, shared by both i32(x) calls. Conversions from f16 and between
    // integers stay.
    auto* expect = R"(enable f16;

fn kest_ftoi(v : f32) -> i32 {
  return select(2147483647, select(i32(v), -2147483648, (v < -2147483648.0)), (v <= 2147483520.0));
}

fn kest_ftou(v : f32) -> u32 {
  return select(4294967295, select(u32(v), 0, (v < 0.0)), (v <= 4294967040.0));
}

fn kest_ftoi_1(v : vec3<f32>) -> vec3<i32> {
  return select(vec3(2147483647), select(vec3<i32>(v), vec3(-2147483648), (v < vec3(-2147483648.0))), (v <= vec3(2147483520.0)));
}

fn f(x : f32, v : vec3<f32>, h : f16, i : i32) -> i32 {
  let a = (kest_ftoi(x) + i32(kest_ftou(x)));
  let b = kest_ftoi_1(v);
  let c = (i32(h) + i32(u32(i)));
  return ((a + b.x) + (c + kest_ftoi(x)));
}
)";
    Builtins builtins;
    builtins.float_to_int = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

// Operators.

TEST_F(BuiltinPolyfillTest, ShiftAmountsAreMasked) {
    auto* src = R"(
fn f(a : u32, b : vec2<i32>, y : u32, z : vec2<u32>) -> u32 {
  let c = (b >> z);
  return ((a << y) + (a << 3u));
}
)";
    // The mask goes into the expression, with no helper function. It keeps the amount below 32, so
    // a shift by 33 becomes a shift by 1. The literal 3u is masked too, because the shift as a
    // whole is not constant, and a vector amount needs a splatted mask.
    auto* expect = R"(fn f(a : u32, b : vec2<i32>, y : u32, z : vec2<u32>) -> u32 {
  let c = (b >> (z & vec2<u32>(31)));
  return ((a << (y & 31)) + (a << (3u & 31)));
}
)";
    Builtins builtins;
    builtins.shift_modulo = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, IntegerDivModByOperandTypes) {
    auto* src = R"(
fn f(a : u32, b : i32, v : vec3<i32>, x : f32) -> i32 {
  let u = ((a / a) + (a % a));
  let i = (b / b);
  let j = (b / b);
  let s = ((v / b) + (b / v));
  let g = (x % x);
  return (((i32(u) + i) + j) + s.x);
}
)";
    // Each pair of operand types gets its own function, and b / b uses the same one twice.
    // Unsigned division has no overflow case, so only a zero divisor is replaced: 7u % 0u becomes
    // 7u % 1u, which is 0. Where a scalar meets a vector, the scalar is widened first, as r or l,
    // since select needs all its values in one shape. The float x % x stays because float_mod is
    // off.
    auto* expect = R"(fn kest_div(lhs : u32, rhs : u32) -> u32 {
  return (lhs / select(rhs, 1, (rhs == 0)));
}

fn kest_mod(lhs : u32, rhs : u32) -> u32 {
  return (lhs % select(rhs, 1, (rhs == 0)));
}

fn kest_div_1(lhs : i32, rhs : i32) -> i32 {
  return (lhs / select(rhs, 1, ((rhs == 0) | ((lhs == -2147483648) & (rhs == -1)))));
}

fn kest_div_2(lhs : vec3<i32>, rhs : i32) -> vec3<i32> {
  let r = vec3<i32>(rhs);
  return (lhs / select(r, vec3(1), ((r == vec3(0)) | ((lhs == vec3(-2147483648)) & (r == vec3(-1))))));
}

fn kest_div_3(lhs : i32, rhs : vec3<i32>) -> vec3<i32> {
  let l = vec3<i32>(lhs);
  return (l / select(rhs, vec3(1), ((rhs == vec3(0)) | ((l == vec3(-2147483648)) & (rhs == vec3(-1))))));
}

fn f(a : u32, b : i32, v : vec3<i32>, x : f32) -> i32 {
  let u = (kest_div(a, a) + kest_mod(a, a));
  let i = kest_div_1(b, b);
  let j = kest_div_1(b, b);
  let s = (kest_div_2(v, b) + kest_div_3(b, v));
  let g = (x % x);
  return (((i32(u) + i) + j) + s.x);
}
)";
    Builtins builtins;
    builtins.integer_div_mod = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, SignedVectorModulo) {
    auto* src = R"(
fn f(a : vec2<i32>, b : vec2<i32>) -> vec2<i32> {
  return (a % b);
}
)";
    // The branch is taken for the whole vector: one negative component in either operand sends all
    // of them through the subtraction. That is correct for the others too: (-7, 7) % (3, 3) gives
    // (-1, 1).
    auto* expect = R"(fn kest_mod(lhs : vec2<i32>, rhs : vec2<i32>) -> vec2<i32> {
  let rhs_or_one = select(rhs, vec2(1), ((rhs == vec2(0)) | ((lhs == vec2(-2147483648)) & (rhs == vec2(-1)))));
  if (any(((vec2<u32>((lhs | rhs_or_one)) & vec2<u32>(2147483648u)) != vec2<u32>(0u)))) {
    return (lhs - ((lhs / rhs_or_one) * rhs_or_one));
  } else {
    return (lhs % rhs_or_one);
  }
}

fn f(a : vec2<i32>, b : vec2<i32>) -> vec2<i32> {
  return kest_mod(a, b);
}
)";
    Builtins builtins;
    builtins.integer_div_mod = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

TEST_F(BuiltinPolyfillTest, FloatModulo) {
    // The integer modulo in g comes first and must stay, because integer_div_mod is off; it also
    // shows that the helpers land after g and not at the top. The trunc makes the result follow
    // the sign of the left operand: 5.5 % 2 gives 5.5 - 2 * 2 = 1.5, and -5.5 % 2 gives -1.5.
    auto* src = R"(
fn g(a : i32) -> i32 {
  return (a % a);
}

fn f(x : f32, v : vec4<f32>) -> f32 {
  return ((x % x) + (v % x).w);
}
)";
    // Operator polyfills are made while the module is copied: each lands before its first user.
    auto* expect = R"(fn g(a : i32) -> i32 {
  return (a % a);
}

fn kest_float_mod(lhs : f32, rhs : f32) -> f32 {
  return (lhs - (trunc((lhs / rhs)) * rhs));
}

fn kest_float_mod_1(lhs : vec4<f32>, rhs : f32) -> vec4<f32> {
  let r = vec4<f32>(rhs);
  return (lhs - (trunc((lhs / r)) * r));
}

fn f(x : f32, v : vec4<f32>) -> f32 {
  return (kest_float_mod(x, x) + kest_float_mod_1(v, x).w);
}
)";
    Builtins builtins;
    builtins.float_mod = true;
    EXPECT_EQ(Polyfill(src, builtins), expect);
}

}  // namespace
}  // namespace kest::ast::transform
