// Magnitude, rounding, sign and selection builtins.

#include <cmath>
#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// The minimum of each signed type maps to itself and raises no diagnostic, since `Ok` expects an
// empty list. The largest u32 would read as -1 if it were treated as signed, so it shows that
// unsigned values pass through untouched.
TEST(EvalRoundingTest, Abs) {
    CheckAll({
        Ok("abstract min", &Eval::abs, {AI(std::numeric_limits<int64_t>::min())},
           AI(std::numeric_limits<int64_t>::min())),
        Ok("i32 min", &Eval::abs, {I(std::numeric_limits<int32_t>::min())},
           I(std::numeric_limits<int32_t>::min())),
        Ok("i32", &Eval::abs, {I(-5)}, I(5)),
        Ok("u32 max", &Eval::abs, {U(4294967295u)}, U(4294967295u)),
        Ok("f32", &Eval::abs, {F(-1.5f)}, F(1.5f)),
        Ok("f16", &Eval::abs, {H(-65504)}, H(65504)),
        Ok("vector", &Eval::abs, {Vec({AF(-1), AF(2)})}, Vec({AF(1), AF(2)})),
    });
}

TEST(EvalRoundingTest, RoundGoesToTheEvenNeighbour) {
    // `in` is the argument and `out` the expected result, both kept as double and narrowed for the
    // f32 and f16 runs.
    struct Tie {
        double in, out;
    };
    // Each value is exact in f16, so one table serves all three float types. The pairs put the
    // even neighbour once below and once above: 2.5 goes down and 3.5 goes up. -1.625 is no tie
    // and takes the path through `std::round`.
    const Tie ties[] = {{2.5, 2}, {3.5, 4},     {-2.5, -2}, {-3.5, -4},
                        {0.5, 0}, {-0.5, -0.0}, {1.5, 2},   {-1.625, -2}};
    for (const Tie& t : ties) {
        CheckAll({
            Ok("abstract", &Eval::round, {AF(t.in)}, AF(t.out)),
            Ok("f32", &Eval::round, {F(static_cast<float>(t.in))}, F(static_cast<float>(t.out))),
            Ok("f16", &Eval::round, {H(static_cast<float>(t.in))}, H(static_cast<float>(t.out))),
        });
    }
    // Values just off a tie must go to the nearest integer whatever its parity: 1.4999 gives the
    // odd 1.
    CheckAll({
        Ok("1.4999", &Eval::round, {AF(1.4999)}, AF(1)),
        Ok("-1.6", &Eval::round, {F(-1.6f)}, F(-2)),
    });
}

// `fract` subtracts the floor, not the truncated value, so negative inputs give positive results:
// -1.25 - (-2) is 0.75. `trunc` and `floor` differ on negatives in the same way, with -1.7 going
// to -1 and -0.5 to -1.
TEST(EvalRoundingTest, FloorCeilTruncFract) {
    CheckAll({
        Ok("ceil(-0.5) is -0", &Eval::ceil, {AF(-0.5)}, AF(-0.0)),
        Ok("ceil f16", &Eval::ceil, {H(1.25f)}, H(2)),
        Ok("floor(-0.5)", &Eval::floor, {F(-0.5f)}, F(-1)),
        Ok("trunc(-1.7)", &Eval::trunc, {AF(-1.7)}, AF(-1)),
        Ok("trunc f16", &Eval::trunc, {H(-1.75f)}, H(-1)),
        Ok("fract(1.25)", &Eval::fract, {AF(1.25)}, AF(0.25)),
        Ok("fract(-1.25)", &Eval::fract, {F(-1.25f)}, F(0.75f)),
        // The subtraction rounds to exactly 1; the result is not clamped below 1.
        Ok("fract(-1e-8)", &Eval::fract, {F(-1e-8f)}, F(1)),
        Ok("fract f16", &Eval::fract, {H(-0.25f)}, H(0.75f)),
        Ok("vector", &Eval::floor, {Vec({F(1.5f), F(-1.5f)})}, Vec({F(1), F(-2)})),
    });
}

// The abstract -1e-300 is far below what an f32 can hold and would become zero if it were
// narrowed, so its sign of -1 shows that the work is done in double.
TEST(EvalRoundingTest, SignAndSaturate) {
    CheckAll({
        Ok("abstract -7", &Eval::sign, {AI(-7)}, AI(-1)),
        Ok("i32 0", &Eval::sign, {I(0)}, I(0)),
        Ok("f32", &Eval::sign, {F(0.001f)}, F(1)),
        Ok("f16", &Eval::sign, {H(-3)}, H(-1)),
        Ok("abstract float", &Eval::sign, {AF(-1e-300)}, AF(-1)),
        Ok("saturate 1.5", &Eval::saturate, {F(1.5f)}, F(1)),
        Ok("saturate -3", &Eval::saturate, {AF(-3)}, AF(0)),
        Ok("saturate 0.25", &Eval::saturate, {H(0.25f)}, H(0.25f)),
        Ok("saturate -0 stays -0", &Eval::saturate, {F(-0.0f)}, F(-0.0f)),
    });
}

// The result's zero is one the manager did not hold before the call (the argument holds the other
// zero, or none), so a result of the wrong sign cannot pass as the right one.
TEST(EvalRoundingTest, SignOfZero) {
    // The results are compared as text in which -0 and 0 differ, so these cases tell the zeros
    // apart where `==` would not. `abs` and `sign` turn -0 into +0, while `saturate`, `trunc`,
    // `ceil` and `round` can return -0. In the mixed saturate case -0 passes through, but -1 is
    // replaced by the +0 of the lower bound.
    CheckAll({
        Ok("abs(-0) abstract", &Eval::abs, {AF(-0.0)}, AF(0.0)),
        Ok("abs(-0) f32", &Eval::abs, {F(-0.0f)}, F(0.0f)),
        Ok("abs(-0) f16", &Eval::abs, {H(-0.0f)}, H(0.0f)),
        Ok("abs of -0 and +0", &Eval::abs, {Vec({F(-0.0f), F(0.0f)})}, Vec({F(0.0f), F(0.0f)})),
        Ok("sign(-0) abstract", &Eval::sign, {AF(-0.0)}, AF(0.0)),
        Ok("sign(-0) f32", &Eval::sign, {F(-0.0f)}, F(0.0f)),
        Ok("sign(-0) f16", &Eval::sign, {H(-0.0f)}, H(0.0f)),
        Ok("sign of -0 and 2", &Eval::sign, {Vec({AF(-0.0), AF(2)})}, Vec({AF(0.0), AF(1)})),
        Ok("saturate(-0) f16", &Eval::saturate, {H(-0.0f)}, H(-0.0f)),
        Ok("saturate of -0 and -1", &Eval::saturate, {Vec({F(-0.0f), F(-1)})},
           Vec({F(-0.0f), F(0.0f)})),
        Ok("trunc(-0.5)", &Eval::trunc, {F(-0.5f)}, F(-0.0f)),
        Ok("ceil(-0.25) f16", &Eval::ceil, {H(-0.25f)}, H(-0.0f)),
        Ok("round(-0.4) abstract", &Eval::round, {AF(-0.4)}, AF(-0.0)),
        Ok("floor(0.5)", &Eval::floor, {F(0.5f)}, F(0.0f)),
    });
}

// The same vector {true, true, false} goes to both builtins and must give opposite answers. Scalar
// bools are accepted as well as vectors.
TEST(EvalRoundingTest, AllAndAny) {
    CheckAll({
        Ok("all of a false", &Eval::all, {Vec({B(true), B(true), B(false)})}, B(false)),
        Ok("any of a true", &Eval::any, {Vec({B(true), B(true), B(false)})}, B(true)),
        Ok("all of true", &Eval::all, {B(true)}, B(true)),
        Ok("any of true", &Eval::any, {B(true)}, B(true)),
        Ok("any of false", &Eval::any, {Vec({B(false), B(false)})}, B(false)),
        Ok("all of trues", &Eval::all, {Vec({B(true), B(true)})}, B(true)),
    });
}

// Arguments are written as false value, true value, condition. In "per element" the condition
// {true, false} takes 3 from the second vector and 2 from the first.
TEST(EvalRoundingTest, Select) {
    CheckAll({
        Ok("false picks f", &Eval::select_bool, {Vec({I(1), I(2)}), Vec({I(3), I(4)}), B(false)},
           Vec({I(1), I(2)})),
        Ok("true picks t", &Eval::select_bool, {Vec({I(1), I(2)}), Vec({I(3), I(4)}), B(true)},
           Vec({I(3), I(4)})),
        Ok("scalars", &Eval::select_bool, {F(1), F(2), B(true)}, F(2)),
        Ok("bools", &Eval::select_bool, {B(true), B(false), B(true)}, B(false)),
        Ok("per element", &Eval::select_bool_vector,
           {Vec({I(1), I(2)}), Vec({I(3), I(4)}), Vec({B(true), B(false)})}, Vec({I(3), I(2)})),
        Ok("all true", &Eval::select_bool_vector,
           {Vec({U(1), U(2), U(3)}), Vec({U(4), U(5), U(6)}), Vec({B(true), B(true), B(true)})},
           Vec({U(4), U(5), U(6)})),
        Ok("f16", &Eval::select_bool_vector,
           {Vec({H(1), H(2)}), Vec({H(3), H(4)}), Vec({B(false), B(true)})}, Vec({H(1), H(4)})),
    });
}

// The condition picks `f[0]` and `t[1]`, both 7, though neither input is uniform. The function is
// called directly because the table runner compares values element by element as text, which
// cannot show whether the result is a `Splat`.
TEST(EvalRoundingTest, EqualSelectedElementsMakeASplat) {
    Manager constants;
    diag::List diagnostics;
    Eval eval(constants, diagnostics);
    const Value* f = Make(constants, Vec({F(7), F(2)}));
    const Value* t = Make(constants, Vec({F(3), F(7)}));
    const Value* cond = Make(constants, Vec({B(false), B(true)}));
    auto result = eval.select_bool_vector(f->Type(), Vector<const Value*, 3>{f, t, cond}, Source{});
    ASSERT_TRUE(result == Success);
    EXPECT_TRUE(result.Get()->Is<Splat>());
    // Equal scalars of one manager are the same object, so comparing pointers is enough.
    EXPECT_EQ(result.Get()->Index(1), constants.Get(f32(7)));
}

}  // namespace
}  // namespace kest::core::constant
