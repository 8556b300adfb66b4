// The comparison operators and the short-circuit operators.

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Checks the comparison and short-circuit functions of Eval against tables of operands and
// expected bool results. The first test covers signed zeros, the ends of the integer ranges, bools
// and vectors. The second gives the short-circuit operators a left operand that leaves the
// decision to the right one, and the third breaks that precondition and reads the resulting
// internal errors from a capture object.
TEST(EvalComparisonTest, Comparisons) {
    // The distance between these two does not fit in int64_t, so a comparison done by subtraction
    // would overflow and could order them wrongly.
    const int64_t min = std::numeric_limits<int64_t>::min();
    const int64_t max = std::numeric_limits<int64_t>::max();
    // -0 and 0 have different bits, so the equality rows would fail if bits were compared. The i32
    // -1 < 0 and u32 4294967295 > 0 rows would fail if the operand were read with the wrong
    // signedness.
    CheckAll({
        Ok("-0 == 0 abstract", &Eval::Equal, {AF(-0.0), AF(0.0)}, B(true)),
        Ok("-0 == 0 f32", &Eval::Equal, {F(-0.0f), F(0.0f)}, B(true)),
        Ok("-0 == 0 f16", &Eval::Equal, {H(-0.0f), H(0.0f)}, B(true)),
        Ok("-0 < 0 abstract", &Eval::LessThan, {AF(-0.0), AF(0.0)}, B(false)),
        Ok("-0 < 0 f32", &Eval::LessThan, {F(-0.0f), F(0.0f)}, B(false)),
        Ok("-0 < 0 f16", &Eval::LessThan, {H(-0.0f), H(0.0f)}, B(false)),
        Ok("-0 <= 0", &Eval::LessThanEqual, {F(-0.0f), F(0.0f)}, B(true)),
        Ok("i32 -1 < 0", &Eval::LessThan, {I(-1), I(0)}, B(true)),
        Ok("u32 max > 0", &Eval::GreaterThan, {U(4294967295u), U(0)}, B(true)),
        Ok("abstract full range", &Eval::LessThan, {AI(min), AI(max)}, B(true)),
        Ok("abstract >=", &Eval::GreaterThanEqual, {AI(min), AI(max)}, B(false)),
        Ok("bool ==", &Eval::Equal, {B(true), B(true)}, B(true)),
        Ok("bool !=", &Eval::NotEqual, {B(true), B(false)}, B(true)),
        Ok("u32 !=", &Eval::NotEqual, {U(3), U(3)}, B(false)),
        Ok("vector <", &Eval::LessThan, {Vec({I(1), I(2), I(3)}), Vec({I(1), I(5), I(0)})},
           Vec({B(false), B(true), B(false)})),
        Ok("vector ==", &Eval::Equal, {Vec({F(1), F(2), F(3)}), Vec({F(1), F(5), F(0)})},
           Vec({B(true), B(false), B(false)})),
        Ok("vector >=", &Eval::GreaterThanEqual, {Vec({U(1), U(7)}), Vec({U(1), U(5)})},
           Vec({B(true), B(true)})),
    });
}

TEST(EvalComparisonTest, ShortCircuitOperatorsGiveTheRightOperand) {
    // Both values of the right operand are tried for each operator, so a function that returned a
    // constant or the left operand would fail a row.
    CheckAll({
        Ok("true && false", &Eval::ShortCircuitAnd, {B(true), B(false)}, B(false)),
        Ok("true && true", &Eval::ShortCircuitAnd, {B(true), B(true)}, B(true)),
        Ok("false || true", &Eval::ShortCircuitOr, {B(false), B(true)}, B(true)),
        Ok("false || false", &Eval::ShortCircuitOr, {B(false), B(false)}, B(false)),
    });
}

TEST(EvalComparisonTest, ShortCircuitOperatorsRejectADecidingLeftOperand) {
    // Has to be in place before the checks, as both assertions are expected to fire and execution
    // to continue past them.
    ICECaptureForTesting ice;
    // The left operand already decides: an internal error, and the right operand's value.
    Check(Ok("false && true", &Eval::ShortCircuitAnd, {B(false), B(true)}, B(true)));
    Check(Ok("true || false", &Eval::ShortCircuitOr, {B(true), B(false)}, B(false)));
    // Ends the test on a wrong count, so that the indexing below stays in range.
    ASSERT_EQ(ice.Messages().size(), 2u);
    // The message is the asserted expression as it is spelled in the source, so rewording the
    // assertion means changing this text too. The order follows the two checks above.
    EXPECT_EQ(ice.Messages()[0], "KEST_ASSERT(args[0]->ValueAs<bool>())");
    EXPECT_EQ(ice.Messages()[1], "KEST_ASSERT(!args[0]->ValueAs<bool>())");
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/constant/eval_comparison.cc");
}

}  // namespace
}  // namespace kest::core::constant
