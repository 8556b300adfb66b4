// The integer bit builtins.

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Only the sign bit is set in this value, so it tells sign handling apart from plain bit scanning.
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

// The result has the type of the operand, so counts of i32 are i32. 65536 has only bit 16 set,
// which leaves 15 zeros above it, and a zero input counts as 32 from either end.
TEST(EvalBitsTest, Counts) {
    CheckAll({
        Ok("clz 0", &Eval::countLeadingZeros, {U(0)}, U(32)),
        Ok("clz 1", &Eval::countLeadingZeros, {I(1)}, I(31)),
        Ok("clz -1", &Eval::countLeadingZeros, {I(-1)}, I(0)),
        Ok("clz 65536", &Eval::countLeadingZeros, {U(65536)}, U(15)),
        Ok("ctz 0", &Eval::countTrailingZeros, {I(0)}, I(32)),
        Ok("ctz 8", &Eval::countTrailingZeros, {U(8)}, U(3)),
        Ok("ctz min", &Eval::countTrailingZeros, {I(kI32Min)}, I(31)),
        Ok("popcount -1", &Eval::countOneBits, {I(-1)}, I(32)),
        Ok("popcount max", &Eval::countOneBits, {U(4294967295u)}, U(32)),
        Ok("popcount 0", &Eval::countOneBits, {U(0)}, U(0)),
        Ok("vector", &Eval::countOneBits, {Vec({U(3), U(7), U(255)})}, Vec({U(2), U(3), U(8)})),
    });
}

// A missing bit is reported as all ones, seen as -1 or 4294967295 depending on the type. For the
// i32 minimum the two searches differ: the leading one skips the sign bit and finds bit 30, the
// trailing one finds bit 31. The same word as u32 has its leading bit at 31.
TEST(EvalBitsTest, FirstBits) {
    CheckAll({
        Ok("flb i32 0", &Eval::firstLeadingBit, {I(0)}, I(-1)),
        Ok("flb i32 -1", &Eval::firstLeadingBit, {I(-1)}, I(-1)),
        Ok("flb i32 -2", &Eval::firstLeadingBit, {I(-2)}, I(0)),
        Ok("flb i32 min", &Eval::firstLeadingBit, {I(kI32Min)}, I(30)),
        Ok("flb i32 1", &Eval::firstLeadingBit, {I(1)}, I(0)),
        Ok("flb u32 top", &Eval::firstLeadingBit, {U(2147483648u)}, U(31)),
        Ok("flb u32 0", &Eval::firstLeadingBit, {U(0)}, U(4294967295u)),
        Ok("ftb i32 0", &Eval::firstTrailingBit, {I(0)}, I(-1)),
        Ok("ftb u32 0", &Eval::firstTrailingBit, {U(0)}, U(4294967295u)),
        Ok("ftb i32 min", &Eval::firstTrailingBit, {I(kI32Min)}, I(31)),
        Ok("ftb 12", &Eval::firstTrailingBit, {U(12)}, U(2)),
        Ok("reverse u32 1", &Eval::reverseBits, {U(1)}, U(2147483648u)),
        Ok("reverse i32 1", &Eval::reverseBits, {I(1)}, I(kI32Min)),
        Ok("reverse pattern", &Eval::reverseBits, {U(0x12345678u)}, U(0x1e6a2c48u)),
    });
}

TEST(EvalBitsTest, ExtractBits) {
    // The cases share this text. A failure expects it bare, and each warning puts "warning: "
    // before it and a newline after it.
    const std::string kRange =
        "'offset + 'count' must be less than or equal to the bit width of 'e'";
    // The field 0xf of 255 is -1 for i32 but 15 for u32, while the field 7 of 0x70 has its top bit
    // clear and stays positive. With offset 30, count 4 is cut to 2, so 0xc0000000 yields its two
    // top bits, 3. Offset 40 leaves an empty field and the value 0. The four-element vector must
    // warn four times, although offset and count are the same for all.
    CheckAll({
        Ok("i32 sign-extends", &Eval::extractBits, {I(255), U(4), U(4)}, I(-1)),
        Ok("u32", &Eval::extractBits, {U(255), U(4), U(4)}, U(15)),
        Ok("i32 positive field", &Eval::extractBits, {I(0x70), U(4), U(4)}, I(7)),
        Ok("count 0", &Eval::extractBits, {I(-1), U(17), U(0)}, I(0)),
        Ok("whole word", &Eval::extractBits, {U(0xdeadbeefu), U(0), U(32)}, U(0xdeadbeefu)),
        Fails("past the word", &Eval::extractBits, {U(255), U(30), U(4)}, kRange),
        Warns("past the word under runtime semantics", &Eval::extractBits,
              {U(0xc0000000u), U(30), U(4)}, U(3), "warning: " + kRange + "\n"),
        Warns("offset 40 under runtime semantics", &Eval::extractBits, {U(255), U(40), U(1)}, U(0),
              "warning: " + kRange + "\n"),
        Warns("one warning per element", &Eval::extractBits,
              {Vec({U(1), U(2), U(3), U(4)}), U(30), U(4)}, Vec({U(0), U(0), U(0), U(0)}),
              "warning: " + kRange + "\nwarning: " + kRange + "\nwarning: " + kRange +
                  "\nwarning: " + kRange + "\n"),
    });
}

TEST(EvalBitsTest, InsertBits) {
    const std::string kRange =
        "'offset + 'count' must be less than or equal to the bit width of 'e'";
    // Clearing the low four bits of -1 gives 0xfffffff0, which is -16. In the vector case the
    // field at bits 4 to 7 is set to 1 in the first element, 0x10, and cleared in the second,
    // 0x0f. An offset of 40 clamps to an empty field, so the base 9 survives, and the cut field at
    // offset 30 takes only two bits of 0xf.
    CheckAll({
        Ok("byte", &Eval::insertBits, {U(0), U(4294967295u), U(8), U(8)}, U(65280)),
        Ok("count 32", &Eval::insertBits, {U(5), U(7), U(0), U(32)}, U(7)),
        Ok("count 0", &Eval::insertBits, {I(5), I(7), U(3), U(0)}, I(5)),
        Ok("i32", &Eval::insertBits, {I(-1), I(0), U(0), U(4)}, I(-16)),
        Ok("vectors", &Eval::insertBits, {Vec({U(0), U(0xff)}), Vec({U(1), U(0)}), U(4), U(4)},
           Vec({U(0x10), U(0x0f)})),
        Fails("past the word", &Eval::insertBits, {U(0), U(1), U(30), U(4)}, kRange),
        Warns("offset 40 under runtime semantics", &Eval::insertBits, {U(9), U(1), U(40), U(4)},
              U(9), "warning: " + kRange + "\n"),
        Warns("clamped count under runtime semantics", &Eval::insertBits,
              {U(0), U(0xf), U(30), U(4)}, U(0xc0000000u), "warning: " + kRange + "\n"),
    });
}

}  // namespace
}  // namespace kest::core::constant
