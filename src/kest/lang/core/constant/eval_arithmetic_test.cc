// The unary and arithmetic binary operators and the matrix products.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// The limits of the 64-bit integer behind abstract-int. One step beyond either is an error, where
// i32 and u32 wrap.
constexpr int64_t kAIntMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kAIntMin = std::numeric_limits<int64_t>::min();
// The i32 minimum has no positive counterpart, which makes it the edge case for negation and for
// division by -1.
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();

// Negating the minimum of i32 or abstract-int is expected to return that minimum without a
// diagnostic, in contrast to abstract additions that overflow. The complements follow from ~x = -x
// - 1, so ~5 is -6. The vector cases show that the operators work per element.
TEST(EvalArithmeticTest, UnaryOperators) {
    CheckAll({
        Ok("!true", &Eval::Not, {B(true)}, B(false)),
        Ok("!vec", &Eval::Not, {Vec({B(true), B(false)})}, Vec({B(false), B(true)})),
        Ok("~u32 0", &Eval::Complement, {U(0)}, U(4294967295u)),
        Ok("~i32 0", &Eval::Complement, {I(0)}, I(-1)),
        Ok("~abstract", &Eval::Complement, {AI(5)}, AI(-6)),
        Ok("-i32 min", &Eval::UnaryMinus, {I(kI32Min)}, I(kI32Min)),
        Ok("-abstract min", &Eval::UnaryMinus, {AI(kAIntMin)}, AI(kAIntMin)),
        Ok("-i32", &Eval::UnaryMinus, {I(7)}, I(-7)),
        Ok("-f32", &Eval::UnaryMinus, {F(1.5f)}, F(-1.5f)),
        Ok("-f16", &Eval::UnaryMinus, {H(-2.0f)}, H(2.0f)),
        Ok("-abstract float", &Eval::UnaryMinus, {AF(-0.25)}, AF(0.25)),
        Ok("-vec", &Eval::UnaryMinus, {Vec({I(1), I(-2), I(3)})}, Vec({I(-1), I(2), I(-3)})),
    });
}

// IEEE 754 signs of zero results, none of which the manager held before the call.
TEST(EvalArithmeticTest, SignOfZero) {
    // Negation has to flip the sign bit: computing 0 - x would turn +0 into +0 instead of -0.
    // Adding zeros of opposite sign gives +0, and so does 1 - 1, while a product or quotient takes
    // its sign from both operands, so -1 * 0 and 0 / -2 are -0.
    CheckAll({
        Ok("-(+0) abstract", &Eval::UnaryMinus, {AF(0.0)}, AF(-0.0)),
        Ok("-(+0) f32", &Eval::UnaryMinus, {F(0.0f)}, F(-0.0f)),
        Ok("-(+0) f16", &Eval::UnaryMinus, {H(0.0f)}, H(-0.0f)),
        Ok("-(-0) f32", &Eval::UnaryMinus, {F(-0.0f)}, F(0.0f)),
        Ok("-0 + +0", &Eval::Plus, {F(-0.0f), F(0.0f)}, F(0.0f)),
        Ok("1 - 1", &Eval::Subtract, {AF(1), AF(1)}, AF(0.0)),
        Ok("-1 * 0", &Eval::Times, {F(-1), F(0.0f)}, F(-0.0f)),
        Ok("0 / -2 f16", &Eval::Divide, {H(0.0f), H(-2)}, H(-0.0f)),
        Ok("-1 * vec", &Eval::Times, {AF(-1), Vec({AF(0.0), AF(1)})}, Vec({AF(-0.0), AF(-1)})),
    });
}

// Overflow has three outcomes here: concrete integers wrap silently, abstract and float overflow
// fails, and under runtime semantics the f16 overflow becomes a warning with the value 0.
TEST(EvalArithmeticTest, AdditionWrapsOrIsChecked) {
    // The f16 sum 65512 is rejected although rounding to nearest would bring it back to 65504, so
    // the limit applies to the sum before it is quantized. For f32, 3e38 + 3e38 is about 6e38,
    // above the largest finite value of roughly 3.4e38.
    CheckAll({
        Ok("i32 wraps", &Eval::Plus, {I(kI32Max), I(1)}, I(kI32Min)),
        Ok("u32 wraps", &Eval::Plus, {U(4294967295u), U(1)}, U(0)),
        Fails("abstract int overflows", &Eval::Plus, {AI(kAIntMax), AI(1)},
              "'9223372036854775807 + 1' cannot be represented as 'abstract-int'"),
        Ok("vector plus scalar", &Eval::Plus, {Vec({AI(1), AI(2)}), AI(10)}, Vec({AI(11), AI(12)})),
        Ok("scalar plus vector", &Eval::Plus, {F(10), Vec({F(1), F(2)})}, Vec({F(11), F(12)})),
        Ok("f32", &Eval::Plus, {F(0.1f), F(0.2f)}, F(0.1f + 0.2f)),
        Ok("abstract float", &Eval::Plus, {AF(0.1), AF(0.2)}, AF(0.1 + 0.2)),
        Fails("f32 infinite", &Eval::Plus, {F(3e38f), F(3e38f)},
              "'300000000549775575777803994281145270272.0 + "
              "300000000549775575777803994281145270272.0' cannot be represented as 'f32'"),
        Fails("f16 above 65504", &Eval::Plus, {H(65504), H(8)},
              "'65504.0 + 8.0' cannot be represented as 'f16'"),
        Warns("f16 above 65504 under runtime semantics", &Eval::Plus, {H(65504), H(8)}, H(0),
              "warning: '65504.0 + 8.0' cannot be represented as 'f16'\n"),
        Ok("matrices", &Eval::Plus,
           {Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})}),
            Mat({Vec({F(10), F(20)}), Vec({F(30), F(40)})})},
           Mat({Vec({F(11), F(22)}), Vec({F(33), F(44)})})),
    });
}

// Scalar minus vector fixes the operand order under broadcasting: 1 - (0.5, 2) must be (0.5, -1),
// not its negation.
TEST(EvalArithmeticTest, SubtractionAndMultiplication) {
    // 65536 * 65536 is 2^32, which leaves 0 in 32 bits, and 4294967295 * 2 keeps 4294967294. The
    // abstract product is 2^64, whose low 64 bits are all zero, so the overflow can't be noticed
    // from the wrapped value alone. The exact f16 product 0.999755859375 lies halfway between
    // 0.99951171875 and 1, and the lower one is expected, so quantizing doesn't round it up.
    CheckAll({
        Ok("i32 difference wraps", &Eval::Subtract, {I(kI32Min), I(1)}, I(kI32Max)),
        Ok("u32 difference wraps", &Eval::Subtract, {U(0), U(1)}, U(4294967295u)),
        Fails("abstract difference", &Eval::Subtract, {AI(kAIntMin), AI(1)},
              "'-9223372036854775808 - 1' cannot be represented as 'abstract-int'"),
        Ok("scalar minus vector", &Eval::Subtract, {AF(1), Vec({AF(0.5), AF(2)})},
           Vec({AF(0.5), AF(-1)})),
        Ok("u32 product wraps", &Eval::Times, {U(4294967295u), U(2)}, U(4294967294u)),
        Ok("i32 product wraps", &Eval::Times, {I(65536), I(65536)}, I(0)),
        Fails("abstract product", &Eval::Times, {AI(4294967296), AI(4294967296)},
              "'4294967296 * 4294967296' cannot be represented as 'abstract-int'"),
        Ok("scalar times matrix", &Eval::Times, {F(2), Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})})},
           Mat({Vec({F(2), F(4)}), Vec({F(6), F(8)})})),
        Ok("matrix times scalar", &Eval::Times,
           {Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})}), F(-1)},
           Mat({Vec({F(-1), F(-2)}), Vec({F(-3), F(-4)})})),
        Ok("f16 product quantized", &Eval::Times, {H(3), H(0.333251953125f)}, H(0.99951171875f)),
    });
}

// The values expected under runtime semantics are those of a divisor of 1: 7 / 0 gives 7, the i32
// minimum divided by -1 gives the minimum, and 7 % 0 gives 0.
TEST(EvalArithmeticTest, DivisionAndRemainder) {
    // Remainders follow a quotient truncated toward zero: -5.5 / 2 truncates to -2, which leaves
    // -5.5 + 4 = -1.5. The u32 quotient of 4294967295 by 16 would be 0 if the bits were read as a
    // signed -1.
    CheckAll({
        Fails("i32 divided by zero", &Eval::Divide, {I(7), I(0)},
              "'7 / 0' cannot be represented as 'i32'"),
        Warns("i32 divided by zero under runtime semantics", &Eval::Divide, {I(7), I(0)}, I(7),
              "warning: '7 / 0' cannot be represented as 'i32'\n"),
        Fails("i32 min divided by -1", &Eval::Divide, {I(kI32Min), I(-1)},
              "'-2147483648 / -1' cannot be represented as 'i32'"),
        Warns("i32 min divided by -1 under runtime semantics", &Eval::Divide, {I(kI32Min), I(-1)},
              I(kI32Min), "warning: '-2147483648 / -1' cannot be represented as 'i32'\n"),
        Fails("i32 remainder by zero", &Eval::Modulo, {I(7), I(0)},
              "'7 % 0' cannot be represented as 'i32'"),
        Warns("i32 remainder by zero under runtime semantics", &Eval::Modulo, {I(7), I(0)}, I(0),
              "warning: '7 % 0' cannot be represented as 'i32'\n"),
        Ok("-7 % 2", &Eval::Modulo, {AI(-7), AI(2)}, AI(-1)),
        Ok("7 % -2", &Eval::Modulo, {I(7), I(-2)}, I(1)),
        Ok("-5.5 % 2.0", &Eval::Modulo, {AF(-5.5), AF(2.0)}, AF(-1.5)),
        Ok("5.5 % -2.0", &Eval::Modulo, {F(5.5f), F(-2.0f)}, F(1.5f)),
        Ok("f16 remainder", &Eval::Modulo, {H(7.5f), H(2)}, H(1.5f)),
        Ok("u32 quotient", &Eval::Divide, {U(4294967295u), U(16)}, U(268435455u)),
        Ok("vector by scalar", &Eval::Divide, {Vec({F(1), F(2)}), F(4)}, Vec({F(0.25f), F(0.5f)})),
        Fails("f32 by zero", &Eval::Divide, {F(1), F(0)},
              "'1.0 / 0.0' cannot be represented as 'f32'"),
        // Without runtime semantics only the first element is reported; with it, both are.
        Fails("vector by zeros", &Eval::Divide, {Vec({I(1), I(2)}), Vec({I(0), I(0)})},
              "'1 / 0' cannot be represented as 'i32'"),
        Warns("vector by zeros under runtime semantics", &Eval::Divide,
              {Vec({I(1), I(2)}), Vec({I(0), I(0)})}, Vec({I(1), I(2)}),
              "warning: '1 / 0' cannot be represented as 'i32'\n"
              "warning: '2 / 0' cannot be represented as 'i32'\n"),
    });
}

TEST(EvalArithmeticTest, MatrixProducts) {
    // The matrix is not symmetric, so swapping rows and columns changes the results: m * (5, 6) is
    // (23, 34), while (5, 6) * m is (17, 39).
    const Val m = Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})});
    // In the matrix product, column 1 of the result is m * (7, 8) = (1*7 + 3*8, 2*7 + 4*8) = (31,
    // 46). In the overflowing case the very first term, 3e38 * 2, is already too large for f32.
    CheckAll({
        Ok("matrix times vector", &Eval::MatrixTimesVector, {m, Vec({F(5), F(6)})},
           Vec({F(23), F(34)})),
        Ok("vector times matrix", &Eval::VectorTimesMatrix, {Vec({F(5), F(6)}), m},
           Vec({F(17), F(39)})),
        Ok("matrix times matrix", &Eval::MatrixTimesMatrix,
           {m, Mat({Vec({F(5), F(6)}), Vec({F(7), F(8)})})},
           Mat({Vec({F(23), F(34)}), Vec({F(31), F(46)})})),
        // A 2x3 (two columns of three rows) times a vec2 gives a vec3.
        Ok("non-square times vector", &Eval::MatrixTimesVector,
           {Mat({Vec({AF(1), AF(2), AF(3)}), Vec({AF(4), AF(5), AF(6)})}), Vec({AF(1), AF(-1)})},
           Vec({AF(-3), AF(-3), AF(-3)})),
        // The matrix element comes first in the reported product.
        Fails("overflowing product", &Eval::MatrixTimesVector,
              {Mat({Vec({F(3e38f), F(1)}), Vec({F(1), F(1)})}), Vec({F(2), F(1)})},
              "'300000000549775575777803994281145270272.0 * 2.0' cannot be represented as "
              "'f32'"),
    });
}

TEST(EvalArithmeticTest, MatrixTimesMatrixOfDifferentShapes) {
    // mat3x2 (three columns of two rows) times mat2x3 (two columns of three rows) is a mat2x2.
    const Val a = Mat({Vec({H(1), H(2)}), Vec({H(3), H(4)}), Vec({H(5), H(6)})});
    // The columns of b select columns of a: the first adds columns 0 and 2, (1, 2) + (5, 6) = (6,
    // 8), and the second picks column 1, (3, 4). With unequal shapes, a loop bound taken from the
    // wrong matrix would show.
    const Val b = Mat({Vec({H(1), H(0), H(1)}), Vec({H(0), H(1), H(0)})});
    Check(Ok("mat3x2 * mat2x3", &Eval::MatrixTimesMatrix, {a, b},
             Mat({Vec({H(6), H(8)}), Vec({H(3), H(4)})})));
}

}  // namespace
}  // namespace kest::core::constant
