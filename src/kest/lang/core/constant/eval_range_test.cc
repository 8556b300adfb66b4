// The range and interpolation builtins.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// "'3e38 * 2' cannot be represented as 'f32'", with the operand printed exactly.
const std::string kF32Overflow =
    "'300000000549775575777803994281145270272.0 * 2.0' cannot be represented as 'f32'";

// Covers crossed and equal bounds, then values below, above and inside the range, over several
// element types.
TEST(EvalRangeTest, Clamp) {
    // With crossed bounds under runtime semantics the result is `high`: 5 is limited to at least 3
    // and then to at most 1, which leaves 1. The messages print integer bounds as 3 and float
    // bounds as 2.0, so the f16 case also shows that its detour through f32 leaves the text
    // unchanged.
    CheckAll({
        Fails("low above high", &Eval::clamp, {AI(5), AI(3), AI(1)},
              "clamp called with 'low' (3) greater than 'high' (1)"),
        Warns("low above high under runtime semantics", &Eval::clamp, {AI(5), AI(3), AI(1)}, AI(1),
              "warning: clamp called with 'low' (3) greater than 'high' (1)\n"),
        Fails("f32 low above high", &Eval::clamp, {F(0.5f), F(2), F(1)},
              "clamp called with 'low' (2.0) greater than 'high' (1.0)"),
        Fails("f16 low above high", &Eval::clamp, {H(0.5f), H(2.5f), H(1)},
              "clamp called with 'low' (2.5) greater than 'high' (1.0)"),
        Ok("equal bounds", &Eval::clamp, {I(-9), I(2), I(2)}, I(2)),
        Ok("below", &Eval::clamp, {U(1), U(3), U(7)}, U(3)),
        Ok("above", &Eval::clamp, {AF(9.5), AF(3), AF(7)}, AF(7)),
        Ok("inside", &Eval::clamp, {H(4), H(3), H(7)}, H(4)),
        Ok("vector", &Eval::clamp,
           {Vec({F(-1), F(0.5f), F(2)}), Vec({F(0), F(0), F(0)}), Vec({F(1), F(1), F(1)})},
           Vec({F(0), F(0.5f), F(1)})),
    });
}

TEST(EvalRangeTest, MinMaxStep) {
    // The u32 case would give 4294967295 if the operands were compared as signed numbers, since
    // that pattern is -1. The step cases pass the edge first; a value equal to the edge gives 1.
    CheckAll({
        Ok("min i32", &Eval::min, {I(-3), I(2)}, I(-3)),
        Ok("min u32", &Eval::min, {U(4294967295u), U(2)}, U(2)),
        Ok("max abstract", &Eval::max, {AI(-3), AI(2)}, AI(2)),
        Ok("max f16", &Eval::max, {H(0.5f), H(-0.5f)}, H(0.5f)),
        Ok("min vector", &Eval::min, {Vec({F(1), F(5)}), Vec({F(3), F(2)})}, Vec({F(1), F(2)})),
        Ok("step at the edge", &Eval::step, {F(1), F(1)}, F(1)),
        Ok("step below", &Eval::step, {AF(1), AF(0.5)}, AF(0)),
        Ok("step f16", &Eval::step, {H(1), H(2)}, H(1)),
    });
}

TEST(EvalRangeTest, FmaRoundsTheProductFirst) {
    // (1 + 2^-23)^2 is 1 + 2^-22 + 2^-46, which rounds to 1 + 2^-22 before the addition.
    const float e = 1.00000011920928955078125f;
    // This is -(1 + 2^-22), the exact opposite of the rounded product, so the sum is 0. With a
    // single rounding at the end, 2^-46 would be left over.
    const float c = -1.0000002384185791015625f;
    // The f16 elements give 2 * 3 + 1 = 7 and 0.5 * 4 + 1 = 3. In the runtime case the product
    // becomes 0 and the sum 1, so the call succeeds and the expected text has no note.
    CheckAll({
        Ok("f32", &Eval::fma, {F(e), F(e), F(c)}, F(0)),
        Ok("abstract", &Eval::fma, {AF(2), AF(3), AF(4)}, AF(10)),
        Ok("f16 vector", &Eval::fma, {Vec({H(2), H(0.5f)}), Vec({H(3), H(4)}), Vec({H(1), H(1)})},
           Vec({H(7), H(3)})),
        Case{"overflowing product",
             &Eval::fma,
             {F(3e38f), F(2), F(1)},
             std::nullopt,
             "error: " + kF32Overflow + "\nnote: when calculating fma\n"},
        Warns("overflowing product under runtime semantics", &Eval::fma, {F(3e38f), F(2), F(1)},
              F(1), "warning: " + kF32Overflow + "\n"),
    });
}

TEST(EvalRangeTest, Smoothstep) {
    // In the middle t is 0.5, and 0.25 * 2 gives 0.5. With bounds 1 and 2, x = 0 gives t = -1,
    // limited to 0, and x = 3 gives t = 2, limited to 1. In the last case x - low and high - low
    // are both 6e38, beyond the f32 limit of about 3.4e38, so the same message appears twice but
    // the note only once.
    CheckAll({
        Ok("middle", &Eval::smoothstep, {F(0), F(1), F(0.5f)}, F(0.5f)),
        Ok("reversed bounds", &Eval::smoothstep, {AF(1), AF(0), AF(0.25)}, AF(0.84375)),
        Ok("below", &Eval::smoothstep, {H(1), H(2), H(0)}, H(0)),
        Ok("above", &Eval::smoothstep, {F(1), F(2), F(3)}, F(1)),
        Case{"equal bounds",
             &Eval::smoothstep,
             {F(1), F(1), F(0.5f)},
             std::nullopt,
             "error: '-0.5 / 0.0' cannot be represented as 'f32'\n"
             "note: when calculating smoothstep\n"},
        // Both differences are formed before either is examined, so both report.
        Case{"two failing differences",
             &Eval::smoothstep,
             {F(-3e38f), F(3e38f), F(3e38f)},
             std::nullopt,
             "error: '300000000549775575777803994281145270272.0 - "
             "-300000000549775575777803994281145270272.0' cannot be represented as 'f32'\n"
             "error: '300000000549775575777803994281145270272.0 - "
             "-300000000549775575777803994281145270272.0' cannot be represented as 'f32'\n"
             "note: when calculating smoothstep\n"},
    });
}

// Tries a shared factor, a factor per element and plain scalars, then an overflow in one element
// of a vector.
TEST(EvalRangeTest, Mix) {
    // With a factor per element, 0.25 gives 0 * 0.75 + 1 * 0.25 = 0.25 and 1 gives 10 * 0 + 20 * 1
    // = 20. A factor of -1 makes the weight of the first operand 2, so 3e38 overflows while the
    // element 1 gives 2 - 1 = 1. Under runtime semantics that overflowing product becomes 0 and
    // the other element keeps its value.
    CheckAll({
        Ok("scalar factor", &Eval::mix, {Vec({F(0), F(0), F(0)}), Vec({F(1), F(2), F(3)}), F(0.5f)},
           Vec({F(0.5f), F(1), F(1.5f)})),
        Ok("vector factor", &Eval::mix,
           {Vec({AF(0), AF(10)}), Vec({AF(1), AF(20)}), Vec({AF(0.25), AF(1)})},
           Vec({AF(0.25), AF(20)})),
        Ok("scalars", &Eval::mix, {H(2), H(4), H(0.5f)}, H(3)),
        // The first product fails; the second is never formed and the note comes once.
        Case{"overflowing product",
             &Eval::mix,
             {Vec({F(1), F(3e38f)}), Vec({F(1), F(3e38f)}), F(-1)},
             std::nullopt,
             "error: " + kF32Overflow + "\nnote: when calculating mix\n"},
        Warns("overflowing product under runtime semantics", &Eval::mix,
              {Vec({F(1), F(3e38f)}), Vec({F(1), F(0)}), F(-1)}, Vec({F(1), F(0)}),
              "warning: " + kF32Overflow + "\n"),
    });
}

}  // namespace
}  // namespace kest::core::constant
