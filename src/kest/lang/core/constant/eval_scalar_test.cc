// The checked scalar arithmetic, scalar creation and the value-level dot product and length.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// The limits of the 64-bit abstract integer and the largest finite f32, from which the overflow
// cases start.
constexpr int64_t kAIntMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kAIntMin = std::numeric_limits<int64_t>::min();
constexpr float kF32Max = std::numeric_limits<float>::max();

// Both evaluators write to the same manager and the same diagnostic list, so each expected text
// holds everything reported so far in the test, in call order. `eval_` reports errors and fails;
// `runtime_` reports warnings and goes on with a fallback value. The manager and the list are
// declared first because members are constructed in that order and the evaluators are built from
// them.
class EvalScalarTest : public testing::Test {
  protected:
    std::string Diagnostics() const { return Describe(diagnostics_); }

    Manager constants_;
    diag::List diagnostics_;
    Eval eval_{constants_, diagnostics_, false};
    Eval runtime_{constants_, diagnostics_, true};
    Source source_;
};

// 4294967296 is 2^32, so its square is 2^64, which would wrap to a harmless-looking 0 if the
// overflow were missed.
TEST_F(EvalScalarTest, AbstractIntOverflowIsReported) {
    EXPECT_FALSE(eval_.AddChecked(source_, AInt(kAIntMax), AInt(1)) == Success);
    EXPECT_FALSE(eval_.SubChecked(source_, AInt(kAIntMin), AInt(1)) == Success);
    EXPECT_FALSE(eval_.MulChecked(source_, AInt(4294967296), AInt(4294967296)) == Success);
    EXPECT_EQ(Diagnostics(),
              "error: '9223372036854775807 + 1' cannot be represented as 'abstract-int'\n"
              "error: '-9223372036854775808 - 1' cannot be represented as 'abstract-int'\n"
              "error: '4294967296 * 4294967296' cannot be represented as 'abstract-int'\n");
    EXPECT_EQ(diagnostics_.begin()->system, diag::System::Constant);

    // These two land exactly on the limits and must succeed: -2^32 * 2^31 is -2^63, the minimum
    // itself.
    auto sum = eval_.AddChecked(source_, AInt(kAIntMax - 1), AInt(1));
    ASSERT_TRUE(sum == Success);
    EXPECT_EQ(sum.Get().value, kAIntMax);
    auto product = eval_.MulChecked(source_, AInt(-4294967296), AInt(2147483648));
    ASSERT_TRUE(product == Success);
    EXPECT_EQ(product.Get().value, kAIntMin);
}

TEST_F(EvalScalarTest, IntegerDivisionAndRemainder) {
    struct Case {
        int64_t a, b;
        int64_t quotient, remainder;
    };
    // Quotients are cut toward zero and the remainder takes the sign of the left operand, so
    // `quotient * b + remainder` gives `a` again: for -7 and 2, -3 * 2 - 1 is -7.
    const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        EXPECT_EQ(eval_.DivChecked(source_, AInt(c.a), AInt(c.b)).Get().value, c.quotient);
        EXPECT_EQ(eval_.ModChecked(source_, AInt(c.a), AInt(c.b)).Get().value, c.remainder);
        EXPECT_EQ(eval_.DivChecked(source_, i32(c.a), i32(c.b)).Get().value, c.quotient);
        EXPECT_EQ(eval_.ModChecked(source_, i32(c.a), i32(c.b)).Get().value, c.remainder);
    }
    // Read as signed, the operand would be -1 and the quotient 0.
    EXPECT_EQ(eval_.DivChecked(source_, u32(4294967295u), u32(2)).Get().value, 2147483647u);
    EXPECT_EQ(Diagnostics(), "");
}

TEST_F(EvalScalarTest, DivisionFailuresAndTheirFallbacks) {
    // The quotient would be 2^63, one more than the maximum.
    EXPECT_FALSE(eval_.DivChecked(source_, AInt(kAIntMin), AInt(-1)) == Success);
    EXPECT_FALSE(eval_.DivChecked(source_, AInt(3), AInt(0)) == Success);
    EXPECT_FALSE(eval_.ModChecked(source_, AInt(3), AInt(0)) == Success);
    // The i32 minimum is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_FALSE(eval_.DivChecked(source_, i32(-2147483647 - 1), i32(-1)) == Success);
    // The remainder would be 0 mathematically, but it is refused along with the quotient that
    // overflows.
    EXPECT_FALSE(eval_.ModChecked(source_, i32(-2147483647 - 1), i32(-1)) == Success);
    EXPECT_FALSE(eval_.DivChecked(source_, u32(5), u32(0)) == Success);
    EXPECT_EQ(Diagnostics(),
              "error: '-9223372036854775808 / -1' cannot be represented as 'abstract-int'\n"
              "error: '3 / 0' cannot be represented as 'abstract-int'\n"
              "error: '3 % 0' cannot be represented as 'abstract-int'\n"
              "error: '-2147483648 / -1' cannot be represented as 'i32'\n"
              "error: '-2147483648 % -1' cannot be represented as 'i32'\n"
              "error: '5 / 0' cannot be represented as 'u32'\n");

    // The evaluators keep reporting into this same list object; emptying it leaves only the
    // warnings for the next comparison.
    diagnostics_ = diag::List();
    // Under runtime semantics a division yields its left operand and a remainder 0.
    EXPECT_EQ(runtime_.DivChecked(source_, i32(-2147483647 - 1), i32(-1)).Get().value,
              -2147483647 - 1);
    EXPECT_EQ(runtime_.ModChecked(source_, i32(-2147483647 - 1), i32(-1)).Get().value, 0);
    EXPECT_EQ(runtime_.DivChecked(source_, u32(5), u32(0)).Get().value, 5u);
    // The fallbacks hold for floats as well: 2.0 / 0.0 gives 2.0 instead of infinity, and the
    // remainder is 0.
    EXPECT_EQ(runtime_.DivChecked(source_, f32(2.0f), f32(0.0f)).Get().value, 2.0f);
    EXPECT_EQ(runtime_.ModChecked(source_, f32(2.0f), f32(0.0f)).Get().value, 0.0f);
    EXPECT_EQ(Diagnostics(),
              "warning: '-2147483648 / -1' cannot be represented as 'i32'\n"
              "warning: '-2147483648 % -1' cannot be represented as 'i32'\n"
              "warning: '5 / 0' cannot be represented as 'u32'\n"
              "warning: '2.0 / 0.0' cannot be represented as 'f32'\n"
              "warning: '2.0 % 0.0' cannot be represented as 'f32'\n");
}

// Division by either zero is refused, and the message keeps the sign of the divisor, as in `1.0 /
// -0.0`.
TEST_F(EvalScalarTest, FloatResultsMustBeFinite) {
    EXPECT_FALSE(eval_.MulChecked(source_, f32(kF32Max), f32(2.0f)) == Success);
    EXPECT_FALSE(eval_.DivChecked(source_, f32(1.0f), f32(0.0f)) == Success);
    EXPECT_FALSE(eval_.DivChecked(source_, f32(1.0f), f32(-0.0f)) == Success);
    EXPECT_FALSE(eval_.DivChecked(source_, AFloat(1.5), AFloat(0.0)) == Success);
    EXPECT_EQ(Diagnostics(),
              "error: '340282346638528859811704183484516925440.0 * 2.0' cannot be represented as "
              "'f32'\n"
              "error: '1.0 / 0.0' cannot be represented as 'f32'\n"
              "error: '1.0 / -0.0' cannot be represented as 'f32'\n"
              "error: '1.5 / 0.0' cannot be represented as 'abstract-float'\n");
}

TEST_F(EvalScalarTest, FloatRemainderRoundsEachStep) {
    // The remainder is `a - trunc(a / b) * b`: -5.5 / 2 is -2.75, cut to -2, and -5.5 + 4 is -1.5.
    EXPECT_EQ(eval_.ModChecked(source_, AFloat(-5.5), AFloat(2.0)).Get().value, -1.5);
    EXPECT_EQ(eval_.ModChecked(source_, AFloat(5.5), AFloat(-2.0)).Get().value, 1.5);
    EXPECT_EQ(eval_.ModChecked(source_, f32(-5.5f), f32(2.0f)).Get().value, -1.5f);
    // The three steps, each rounded to f32, as the C library computes them.
    const float a = 1e10f, b = 3.3f;
    // `volatile` makes each step be stored as a float, so the compiler cannot keep extra precision
    // or fuse the product with the subtraction. The quotient is near 3.03e9, where f32 values are
    // 256 apart, so the rounding shows in the result and an exact remainder would not match.
    volatile float q = a / b;
    volatile float t = std::trunc(q);
    volatile float p = t * b;
    const float expected = a - p;
    EXPECT_EQ(eval_.ModChecked(source_, f32(a), f32(b)).Get().value, expected);
}

TEST_F(EvalScalarTest, F16QuantizesEveryResult) {
    // 65512 would round to 65504 to nearest, but quantization takes everything above 65504 to
    // infinity.
    EXPECT_FALSE(eval_.AddChecked(source_, f16(65504.0f), f16(8.0f)) == Success);
    EXPECT_EQ(Diagnostics(), "error: '65504.0 + 8.0' cannot be represented as 'f16'\n");
    // Three quarters of the spacing at 1 is dropped, not rounded up.
    EXPECT_EQ(eval_.AddChecked(source_, f16(1.0f), f16(0.000732421875f)).Get().value, 1.0f);
    // Both the operand and the product are cut down: 1/3 becomes 1365/4096, three times that is
    // 4095/4096, and the next f16 below is 2047/2048.
    EXPECT_EQ(eval_.MulChecked(source_, f16(3.0f), f16(1.0f / 3.0f)).Get().value, 0.99951171875f);
    // The root 1.41421... is cut to 1448/1024.
    EXPECT_EQ(eval_.SqrtChecked(source_, f16(2.0f)).Get().value, 1.4140625f);
}

TEST_F(EvalScalarTest, SquareRoot) {
    // -0 does not count as negative, and its root is -0. `signbit` is needed because -0 == 0
    // holds.
    auto minus_zero = eval_.SqrtChecked(source_, f32(-0.0f));
    ASSERT_TRUE(minus_zero == Success);
    EXPECT_TRUE(std::signbit(minus_zero.Get().value));
    EXPECT_EQ(eval_.SqrtChecked(source_, AFloat(2.0)).Get().value, std::sqrt(2.0));
    EXPECT_EQ(eval_.SqrtChecked(source_, f32(2.0f)).Get().value, std::sqrt(2.0f));
    EXPECT_FALSE(eval_.SqrtChecked(source_, AFloat(-1.0)) == Success);
    // Under runtime semantics the root of a negative number becomes 0 with a warning.
    EXPECT_EQ(runtime_.SqrtChecked(source_, f32(-4.0f)).Get().value, 0.0f);
    EXPECT_EQ(Diagnostics(),
              "error: sqrt must be called with a value >= 0\n"
              "warning: sqrt must be called with a value >= 0\n");
}

// The operands are the three elements of one vector, then the three of the other. The third
// product would overflow too, so the single error shows that the evaluation stopped at the second.
TEST_F(EvalScalarTest, DotProductsStopAtTheFirstFailingStep) {
    // The second product overflows; the sum is never formed.
    EXPECT_FALSE(eval_.DotProduct3(source_, AInt(1), AInt(kAIntMax), AInt(kAIntMax), AInt(1),
                                   AInt(2), AInt(2)) == Success);
    EXPECT_EQ(Diagnostics(),
              "error: '9223372036854775807 * 2' cannot be represented as 'abstract-int'\n");
    // ((p1 + p2) + p3) + p4, each sum rounded.
    const float p[4] = {1e8f, 1.0f, -1e8f, 1.0f};
    float expected = ((p[0] + p[1]) + p[2]) + p[3];
    EXPECT_EQ(eval_
                  .DotProduct4(source_, f32(p[0]), f32(p[1]), f32(p[2]), f32(p[3]), f32(1.0f),
                               f32(1.0f), f32(1.0f), f32(1.0f))
                  .Get()
                  .value,
              expected);
    // f32 values near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and the first 1 is lost. Only
    // the last 1 survives, where an exact sum would be 2.
    EXPECT_EQ(expected, 1.0f);
}

TEST_F(EvalScalarTest, MakeScalarRefusesInfinitiesAndNaN) {
    auto* f32_ty = constants_.types.GetF32();
    auto* f16_ty = constants_.types.GetF16();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(eval_.MakeScalar(source_, f32_ty, f32(inf)) == Success);
    EXPECT_FALSE(eval_.MakeScalar(source_, f16_ty, f16(-inf)) == Success);
    EXPECT_FALSE(eval_.MakeScalar(source_, constants_.types.GetAFloat(),
                                  AFloat(std::numeric_limits<double>::quiet_NaN())) == Success);
    auto fallback = runtime_.MakeScalar(source_, f32_ty, f32(inf));
    ASSERT_TRUE(fallback == Success);
    // The fallback for a value that is not finite is the zero of the requested type, the very
    // object the manager returns for it.
    EXPECT_EQ(fallback.Get(), constants_.Zero(f32_ty));
    EXPECT_EQ(Diagnostics(),
              "error: value inf cannot be represented as 'f32'\n"
              "error: value -inf cannot be represented as 'f16'\n"
              "error: value nan cannot be represented as 'abstract-float'\n"
              "warning: value inf cannot be represented as 'f32'\n");

    auto ok = eval_.MakeScalar(source_, constants_.types.GetU32(), u32(7));
    EXPECT_EQ(ok.Get(), constants_.Get(u32(7)));
}

// The vector dot product of integers wraps without a diagnostic, unlike the checked arithmetic:
// the text at the end holds only the error of the last case.
TEST_F(EvalScalarTest, VectorDotAndLength) {
    auto* i32v = Make(constants_, Vec({I(65536), I(65536)}));
    auto wrapped = eval_.VectorDot(source_, i32v, i32v);
    EXPECT_EQ(wrapped.Get(), constants_.Get(i32(0)));  // 2 * 2^32 wraps to 0.

    auto* v34 = Make(constants_, Vec({F(3), F(4)}));
    EXPECT_EQ(eval_.LengthOf(source_, constants_.types.GetF32(), v34).Get(),
              constants_.Get(f32(5)));
    // The length of a scalar is its absolute value.
    EXPECT_EQ(
        eval_.LengthOf(source_, constants_.types.GetAFloat(), constants_.Get(AFloat(-3))).Get(),
        constants_.Get(AFloat(3)));

    // The length itself, about 2e19, would fit an f32, but its square of 4e38 is above the f32
    // maximum, so the first product already fails.
    auto* huge = Make(constants_, Vec({F(2e19f), F(1)}));
    EXPECT_FALSE(eval_.LengthOf(source_, constants_.types.GetF32(), huge) == Success);
    EXPECT_EQ(Diagnostics(),
              "error: '19999999961012895744.0 * 19999999961012895744.0' cannot be represented as "
              "'f32'\n");
}

}  // namespace
}  // namespace kest::core::constant
