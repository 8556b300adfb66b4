// The bitwise operators and the shifts.

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Runs tables of operand lists through the bitwise and shift functions of Eval and compares the
// value and the diagnostics that come back. Ok rows expect a value, Fails rows an error text, and
// Warns rows both a value and a warning text, because under runtime semantics an operation that
// would otherwise fail still folds. The last test calls Check directly and reads internal errors
// from a capture object. The constant here is the expected result wherever a shift leaves just the
// sign bit set.
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

TEST(EvalBitwiseTest, AndOrXor) {
    // -1 has all bits set, so masking it with 255 leaves 255, and 240 ^ 255 keeps just the low
    // four bits, 15. Vectors pair their elements by position: {1, 2} ^ {3, 3} is {2, 1}.
    CheckAll({
        Ok("true & false", &Eval::And, {B(true), B(false)}, B(false)),
        Ok("true | false", &Eval::Or, {B(true), B(false)}, B(true)),
        Ok("abstract -1 & 255", &Eval::And, {AI(-1), AI(255)}, AI(255)),
        Ok("u32 240 ^ 255", &Eval::Xor, {U(240), U(255)}, U(15)),
        Ok("i32 |", &Eval::Or, {I(kI32Min), I(1)}, I(kI32Min + 1)),
        Ok("bool vectors", &Eval::And, {Vec({B(true), B(true)}), Vec({B(true), B(false)})},
           Vec({B(true), B(false)})),
        Ok("u32 vectors", &Eval::Xor, {Vec({U(1), U(2)}), Vec({U(3), U(3)})}, Vec({U(2), U(1)})),
    });
}

TEST(EvalBitwiseTest, ShiftLeft) {
    const char* kSignChange = "shift left operation results in sign change";
    // The text names 32 bits, so it fits i32 and u32 operands but not the 64-bit abstract
    // integers.
    const char* kWidth = "shift left value must be less than the bit width of the lhs, which is 32";
    // For i32, 1 << 31 turns negative and fails, while -1 << 31 stays negative and passes. For u32
    // the failure is a lost one bit, so 1 << 31 passes. Under runtime semantics the count wraps at
    // the width: 33 acts as 1, so 1 becomes 2. Abstract 5 << 64 is reported as not representable
    // instead of by bit width, and keeps the value 5 under runtime semantics.
    CheckAll({
        Fails("i32 1 << 31", &Eval::ShiftLeft, {I(1), U(31)}, kSignChange),
        Ok("i32 -1 << 31", &Eval::ShiftLeft, {I(-1), U(31)}, I(kI32Min)),
        Fails("i32 1073741824 << 1", &Eval::ShiftLeft, {I(1073741824), U(1)}, kSignChange),
        Warns("i32 sign change under runtime semantics", &Eval::ShiftLeft, {I(1073741824), U(1)},
              I(kI32Min), std::string("warning: ") + kSignChange + "\n"),
        Ok("i32 3 << 4", &Eval::ShiftLeft, {I(3), U(4)}, I(48)),
        Fails("u32 lost bit", &Eval::ShiftLeft, {U(2147483648u), U(1)},
              "'2147483648 << 1' cannot be represented as 'u32'"),
        Ok("u32 1 << 31", &Eval::ShiftLeft, {U(1), U(31)}, U(2147483648u)),
        Fails("i32 by 32", &Eval::ShiftLeft, {I(1), U(32)}, kWidth),
        Fails("u32 by 32", &Eval::ShiftLeft, {U(1), U(32)}, kWidth),
        Warns("i32 by 33 under runtime semantics", &Eval::ShiftLeft, {I(1), U(33)}, I(2),
              std::string("warning: ") + kWidth + "\n"),
        // The reduced count then loses the top bit, which is reported with the count as given.
        Warns("u32 by 33 losing a bit under runtime semantics", &Eval::ShiftLeft,
              {U(2147483649u), U(33)}, U(2),
              std::string("warning: ") + kWidth +
                  "\nwarning: '2147483649 << 33' cannot be represented as 'u32'\n"),
        Ok("abstract 0 << 100", &Eval::ShiftLeft, {AI(0), U(100)}, AI(0)),
        Fails("abstract 5 << 64", &Eval::ShiftLeft, {AI(5), U(64)},
              "'5 << 64' cannot be represented as 'abstract-int'"),
        Warns("abstract 5 << 64 under runtime semantics", &Eval::ShiftLeft, {AI(5), U(64)}, AI(5),
              "warning: '5 << 64' cannot be represented as 'abstract-int'\n"),
        Fails("abstract sign change", &Eval::ShiftLeft, {AI(1), U(63)}, kSignChange),
        Ok("abstract -1 << 63", &Eval::ShiftLeft, {AI(-1), U(63)},
           AI(std::numeric_limits<int64_t>::min())),
        Ok("abstract 1 << 62", &Eval::ShiftLeft, {AI(1), U(62)}, AI(int64_t{1} << 62)),
    });
}

TEST(EvalBitwiseTest, ShiftRight) {
    const char* kWidth =
        "shift right value must be less than the bit width of the lhs, which is 32";
    // With a count below the width, signed operands shift in copies of the sign bit: -8 >> 1 is
    // -4, and the lowest abstract value >> 63 is -1. The u32 4294967288 has the bits of an i32 -8
    // but shifts in a zero, giving 2147483644.
    CheckAll({
        Ok("abstract -8 >> 100", &Eval::ShiftRight, {AI(-8), U(100)}, AI(0)),
        Ok("abstract -8 >> 1", &Eval::ShiftRight, {AI(-8), U(1)}, AI(-4)),
        Ok("abstract min >> 63", &Eval::ShiftRight,
           {AI(std::numeric_limits<int64_t>::min()), U(63)}, AI(-1)),
        Ok("i32 -8 >> 1", &Eval::ShiftRight, {I(-8), U(1)}, I(-4)),
        Ok("u32 >> 1", &Eval::ShiftRight, {U(4294967288u), U(1)}, U(2147483644u)),
        Fails("i32 >> 32", &Eval::ShiftRight, {I(-8), U(32)}, kWidth),
        Warns("i32 >> 33 under runtime semantics", &Eval::ShiftRight, {I(-8), U(33)}, I(-4),
              std::string("warning: ") + kWidth + "\n"),
        Warns("u32 >> 33 under runtime semantics", &Eval::ShiftRight, {U(8), U(33)}, U(4),
              std::string("warning: ") + kWidth + "\n"),
    });
}

// Elements 1 and 2 both fail with 1 << 31, yet the error is expected once, because evaluation ends
// at element 1. Warnings do not end it, so the runtime row expects the text twice and a value for
// each element.
TEST(EvalBitwiseTest, VectorShiftsStopAtTheFirstFailingElement) {
    const char* kSignChange = "shift left operation results in sign change";
    CheckAll({
        Fails("vector", &Eval::ShiftLeft, {Vec({I(1), I(1), I(1)}), Vec({U(1), U(31), U(31)})},
              kSignChange),
        Warns("vector under runtime semantics", &Eval::ShiftLeft,
              {Vec({I(1), I(1), I(1)}), Vec({U(1), U(31), U(31)})},
              Vec({I(2), I(kI32Min), I(kI32Min)}),
              std::string("warning: ") + kSignChange + "\nwarning: " + kSignChange + "\n"),
    });
}

TEST(EvalBitwiseTest, ShiftCountMustBeU32) {
    // Has to exist before the checks run, since the internal errors they raise are read from it
    // afterwards.
    ICECaptureForTesting ice;
    Check(Case{"i32 count", &Eval::ShiftLeft, {I(1), I(1)}, std::nullopt, "", false});
    Check(Case{"i32 count", &Eval::ShiftRight, {I(1), I(1)}, std::nullopt, "", false});
    // A wrong size ends the test here, which keeps the indexing below in range.
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0], "Element type of rhs of ShiftLeft must be a u32");
    EXPECT_EQ(ice.Messages()[1], "Element type of rhs of ShiftRight must be a u32");
}

}  // namespace
}  // namespace kest::core::constant
