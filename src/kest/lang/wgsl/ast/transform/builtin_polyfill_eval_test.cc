// BuiltinPolyfill: the generated WGSL run by the constant evaluator (with run-time semantics) on
// tables of inputs with their edges, against the C++ standard library.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/builtin_polyfill.h"
#include "kest/lang/wgsl/ast/transform/function_evaluator_for_testing.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using Builtins = BuiltinPolyfill::Builtins;
using Level = BuiltinPolyfill::Level;
using Value = core::constant::Value;

constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Zero, small values, single bits, runs of ones and both sides of the sign bit: 0x7fffffff and
// 0x80000000 differ in every bit, so a helper that compares as signed or tests the wrong half of
// the word gives a visibly different result.
const uint32_t kU32Inputs[] = {0u,          1u,          2u,          3u,          7u,
                               8u,          0x10u,       0xffu,       0x100u,      0xffffu,
                               0x10000u,    0x00f00000u, 0x12345678u, 0x7fffffffu, 0x80000000u,
                               0x80000001u, 0xfffffffeu, 0xffffffffu};

// The two lowest and two highest values are here because negating, subtracting or dividing them
// can overflow. The division test pairs each value with each, so kMinI32 also meets -1 and 0.
const int32_t kI32Inputs[] = {0,       1,           -1,      -2,         2,       3,
                              -3,      7,           -7,      0x1234,     -0x1234, 0xf000,
                              kMinI32, kMinI32 + 1, kMaxI32, kMaxI32 - 1};

/// Bit offsets and counts: inside, at and beyond the 32 bits, and the values that wrap a sum.
const uint32_t kBitPositions[] = {0u,  1u,  4u,  8u,          12u,         28u,        31u,
                                  32u, 33u, 40u, 0x7fffffffu, 0xfffffffcu, 0xffffffffu};

class BuiltinPolyfillEvalTest : public TransformTest {
  protected:
    /// Polyfills `wgsl` with `builtins`; the evaluator then runs the result.
    void Polyfill(std::string_view wgsl, const Builtins& builtins) {
        Program program = Parse(wgsl);
        DataMap inputs;
        // Without a Config record the transform does nothing, so this is what turns on the
        // selected polyfills.
        inputs.Add<BuiltinPolyfill::Config>(builtins);
        DataMap outputs;
        Transform::ApplyResult result = BuiltinPolyfill{}.Apply(program, inputs, outputs);
        // An empty result means that the transform left the program alone. That fails here, since
        // the test would otherwise run the builtins themselves and prove nothing about the
        // polyfills.
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->IsValid()) << result->Diagnostics().Str();
        // The program moves into the member before the evaluator is made from it, so that it lives
        // as long as the fixture and not just until this method returns.
        output_ = std::move(*result);
        evaluator_ = std::make_unique<FunctionEvaluator>(output_);
    }

    FunctionEvaluator& Eval() { return *evaluator_; }

    /// Calls `fn` of the polyfilled program; the test fails when it cannot be run.
    const Value* Call(std::string_view fn, std::vector<const Value*> args) {
        const Value* result = evaluator_->Call(fn, Vector<const Value*, 4>(args));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns
        // one. Null therefore reaches the caller, which checks it before reading the result.
        EXPECT_NE(result, nullptr) << evaluator_->Error();
        return result;
    }

    uint32_t CallU32(std::string_view fn, std::vector<const Value*> args) {
        // After a null result, the failure is already recorded by Call. The fixed fallback value
        // just avoids the null dereference and lets the remaining inputs of the table run.
        const Value* result = Call(fn, std::move(args));
        return result != nullptr ? result->ValueAs<uint32_t>() : 0xdeadbeefu;
    }
    int32_t CallI32(std::string_view fn, std::vector<const Value*> args) {
        const Value* result = Call(fn, std::move(args));
        return result != nullptr ? result->ValueAs<int32_t>() : 0x0badbeef;
    }
    // Reads the f32 result as a double, which holds every f32 exactly, so callers may compare with
    // EXPECT_EQ. The fallback -1.0e300 lies outside the range of f32 and cannot equal a real
    // result.
    double CallF32(std::string_view fn, std::vector<const Value*> args) {
        const Value* result = Call(fn, std::move(args));
        return result != nullptr ? result->ValueAs<double>() : -1.0e300;
    }

    const Value* U(uint32_t v) { return evaluator_->U32(v); }
    const Value* I(int32_t v) { return evaluator_->I32(v); }
    const Value* F(float v) { return evaluator_->F32(v); }

  private:
    // Declared before evaluator_, so it is destroyed after it: members are destroyed in reverse
    // order of declaration, and the evaluator was made from this program.
    Program output_;
    std::unique_ptr<FunctionEvaluator> evaluator_;
};

// Bit counting, against <bit>.

int32_t FirstLeadingBitSigned(int32_t v) {
    // The signed leading bit is the highest one that differs from the sign bit. Inverting a
    // negative value turns its copies of the sign into zeros, so both signs reduce to finding the
    // highest set bit: -2 becomes 1, giving bit 0, and kMinI32 becomes 0x7fffffff, giving bit 30.
    // Both 0 and -1 become 0, which has no such bit, and give -1.
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? ~v : v);
    return bits == 0 ? -1 : std::bit_width(bits) - 1;
}

TEST_F(BuiltinPolyfillEvalTest, BitCounting) {
    Builtins builtins;
    builtins.count_leading_zeros = true;
    builtins.count_trailing_zeros = true;
    builtins.first_leading_bit = true;
    builtins.first_trailing_bit = true;
    Polyfill(R"(
fn clz_u(v : u32) -> u32 { return countLeadingZeros(v); }
fn clz_i(v : i32) -> i32 { return countLeadingZeros(v); }
fn ctz_u(v : u32) -> u32 { return countTrailingZeros(v); }
fn ctz_i(v : i32) -> i32 { return countTrailingZeros(v); }
fn flb_u(v : u32) -> u32 { return firstLeadingBit(v); }
fn flb_i(v : i32) -> i32 { return firstLeadingBit(v); }
fn ftb_u(v : u32) -> u32 { return firstTrailingBit(v); }
fn ftb_i(v : i32) -> i32 { return firstTrailingBit(v); }
fn clz_v(v : vec3<u32>) -> vec3<u32> { return countLeadingZeros(v); }
)",
             builtins);
    for (uint32_t v : kU32Inputs) {
        SCOPED_TRACE(v);
        // For zero, the standard functions give the full width of 32, which is also WGSL's result
        // for both counting builtins.
        EXPECT_EQ(CallU32("clz_u", {U(v)}), static_cast<uint32_t>(std::countl_zero(v)));
        EXPECT_EQ(CallU32("ctz_u", {U(v)}), static_cast<uint32_t>(std::countr_zero(v)));
        // Zero has no set bit, and WGSL then gives -1, which is kMaxU32 as a u32. It is written
        // out because bit_width(0) - 1 is a signed -1 that says little to a reader.
        EXPECT_EQ(CallU32("flb_u", {U(v)}),
                  v == 0 ? kMaxU32 : static_cast<uint32_t>(std::bit_width(v) - 1));
        EXPECT_EQ(CallU32("ftb_u", {U(v)}),
                  v == 0 ? kMaxU32 : static_cast<uint32_t>(std::countr_zero(v)));
    }
    for (int32_t v : kI32Inputs) {
        SCOPED_TRACE(v);
        // The functions of <bit> take unsigned types only. The signed overloads of the counting
        // builtins work on the same bit pattern, so a negative value such as -1 has no leading
        // zeros.
        const uint32_t bits = static_cast<uint32_t>(v);
        EXPECT_EQ(CallI32("clz_i", {I(v)}), std::countl_zero(bits));
        EXPECT_EQ(CallI32("ctz_i", {I(v)}), std::countr_zero(bits));
        // Unlike the other three builtins, firstLeadingBit differs between i32 and u32: for the
        // bits 0xffffffff the unsigned result is 31 and the signed one is -1.
        EXPECT_EQ(CallI32("flb_i", {I(v)}), FirstLeadingBitSigned(v));
        EXPECT_EQ(CallI32("ftb_i", {I(v)}), bits == 0 ? -1 : std::countr_zero(bits));
    }
    // Vectors count component by component.
    const Value* result =
        Call("clz_v", {Eval().Vec(Vector<const Value*, 3>{U(0), U(1), U(0x80000000u)})});
    // Stops the test on a null result, since the next lines dereference it.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Index(0)->ValueAs<uint32_t>(), 32u);
    EXPECT_EQ(result->Index(1)->ValueAs<uint32_t>(), 31u);
    EXPECT_EQ(result->Index(2)->ValueAs<uint32_t>(), 0u);
}

// Bit fields, against exact 64-bit arithmetic on WGSL's definitions.

/// The field of extractBits and insertBits: WGSL limits the offset to the width, then the count
/// to the bits that remain.
struct Field {
    // FieldOf keeps offset at most 32 and offset + count at most 32. The functions below rely on
    // this for their shifts.
    uint32_t offset;
    uint32_t count;
};

// Limits offset first, so that 32 - o cannot wrap, and avoids adding the two inputs, whose sum
// can. Offset 28 with count 12 gives {28, 4}; offset 33 with count 4 gives {32, 0}; offset
// 0xfffffffc with count 8, whose 32-bit sum would wrap to 4, gives {32, 0}.
Field FieldOf(uint32_t offset, uint32_t count) {
    const uint32_t o = std::min(offset, 32u);
    return Field{o, std::min(count, 32u - o)};
}

// Computed in 64 bits because count may be 32, and shifting a 32-bit value by its full width is
// undefined in C++. A count of 32 gives 0xffffffff and a count of 0 gives 0.
uint64_t LowBits(uint32_t count) {
    return (uint64_t{1} << count) - 1;
}

uint32_t ExtractBitsU32(uint32_t v, uint32_t offset, uint32_t count) {
    const Field f = FieldOf(offset, count);
    // The offset can be 32 here, which is a valid shift for the widened 64-bit value.
    return f.count == 0 ? 0u : static_cast<uint32_t>((uint64_t{v} >> f.offset) & LowBits(f.count));
}

int32_t ExtractBitsI32(int32_t v, uint32_t offset, uint32_t count) {
    const Field f = FieldOf(offset, count);
    // An empty field has no sign bit: the shift by count - 1 below would wrap to a huge amount.
    if (f.count == 0) {
        return 0;
    }
    // Going through uint32_t fills the upper 32 bits with zeros and not with copies of the sign.
    const uint64_t field = (uint64_t{static_cast<uint32_t>(v)} >> f.offset) & LowBits(f.count);
    // The top bit of the field is its sign, and is copied into all the bits above. With offset 12
    // and count 4, 0xf000 gives the field 0xf, whose bit 3 is set, so the result is -1; 0x7000
    // gives 7, whose bit 3 is clear, and stays 7.
    const bool negative = (field >> (f.count - 1)) & 1;
    return static_cast<int32_t>(
        static_cast<uint32_t>(negative ? field | ~LowBits(f.count) : field));
}

uint32_t InsertBits(uint32_t v, uint32_t n, uint32_t offset, uint32_t count) {
    const Field f = FieldOf(offset, count);
    // The bits of v outside the mask are kept and those inside come from n. Inserting 0xff at
    // offset 4 with count 8 uses the mask 0xff0: v = 0 becomes 0xff0. An empty field has a zero
    // mask, so v comes back unchanged.
    const uint64_t mask = LowBits(f.count) << f.offset;
    return static_cast<uint32_t>((uint64_t{v} & ~mask) | ((uint64_t{n} << f.offset) & mask));
}

// Runs the bit-field tests once per Level, against the same expected values: clamping the
// arguments and computing the result in WGSL must agree on every input.
class BitFieldEvalTest : public BuiltinPolyfillEvalTest, public testing::WithParamInterface<Level> {
  protected:
    /// The native bit-field instructions (SPIR-V's OpBitField*, HLSL's) are undefined when the
    /// field does not fit in the 32 bits: the clamping polyfills must never call them so.
    void RequireFieldsInRange() {
        // The callback gives an empty string when it has no objection to a builtin call, and a
        // message otherwise. It has to be set after Polyfill, which creates the evaluator.
        Eval().SetPrecondition([](wgsl::BuiltinFn fn, VectorRef<const Value*> args) {
            size_t offset = 0;
            if (fn == wgsl::BuiltinFn::kExtractBits) {
                // The offset comes after one value in extractBits and after two in insertBits. In
                // both, the count is the argument right after the offset.
                offset = 1;
            } else if (fn == wgsl::BuiltinFn::kInsertBits) {
                offset = 2;
            } else {
                return std::string();
            }
            // Added in 64 bits, so that the sum cannot wrap: in 32 bits, 0xfffffffc + 8 would be 4
            // and pass as a field in range.
            const uint64_t end =
                args[offset]->ValueAs<uint64_t>() + args[offset + 1]->ValueAs<uint64_t>();
            // An end of exactly 32 is allowed: it is a field that reaches the top bit, or an empty
            // one at offset 32.
            return end > 32 ? "offset + count is " + std::to_string(end) : std::string();
        });
    }
};

TEST_P(BitFieldEvalTest, ExtractBits) {
    Builtins builtins;
    builtins.extract_bits = GetParam();
    Polyfill(R"(
fn u(v : u32, o : u32, c : u32) -> u32 { return extractBits(v, o, c); }
fn i(v : i32, o : u32, c : u32) -> i32 { return extractBits(v, o, c); }
fn iv(v : vec2<i32>, o : u32, c : u32) -> vec2<i32> { return extractBits(v, o, c); }
)",
             builtins);
    RequireFieldsInRange();
    for (uint32_t offset : kBitPositions) {
        for (uint32_t count : kBitPositions) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
            for (uint32_t v : {0u, 0x1234u, 0xf000u, 0x80000000u, 0xffffffffu, 0x5a5a5a5au}) {
                SCOPED_TRACE(v);
                EXPECT_EQ(CallU32("u", {U(v), U(offset), U(count)}),
                          ExtractBitsU32(v, offset, count));
                // The same bits are reused as a signed value. With 0x80000000 and 0xffffffff,
                // fields that reach bit 31 exercise the sign extension.
                const int32_t s = static_cast<int32_t>(v);
                EXPECT_EQ(CallI32("i", {I(s), U(offset), U(count)}),
                          ExtractBitsI32(s, offset, count));
            }
        }
    }
    const Value* result =
        Call("iv", {Eval().Vec(Vector<const Value*, 2>{I(0xf000), I(0x7000)}), U(12), U(4)});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Index(0)->ValueAs<int32_t>(), -1);
    EXPECT_EQ(result->Index(1)->ValueAs<int32_t>(), 7);
}

TEST_P(BitFieldEvalTest, InsertBits) {
    Builtins builtins;
    builtins.insert_bits = GetParam();
    Polyfill(R"(
fn u(v : u32, n : u32, o : u32, c : u32) -> u32 { return insertBits(v, n, o, c); }
fn i(v : i32, n : i32, o : u32, c : u32) -> i32 { return insertBits(v, n, o, c); }
fn iv(v : vec3<i32>, n : vec3<i32>, o : u32, c : u32) -> vec3<i32> { return insertBits(v, n, o, c); }
)",
             builtins);
    RequireFieldsInRange();
    // Pairs of v and n. Ones into zeros and zeros into ones show both that the field is written
    // and that the bits around it survive; the mixed pair would reveal a misplaced field, and the
    // last pair involves the sign bit.
    const uint32_t values[][2] = {
        {0u, 0xffffffffu}, {0xffffffffu, 0u}, {0x12345678u, 0x9abcdef0u}, {0x80000000u, 1u}};
    for (uint32_t offset : kBitPositions) {
        for (uint32_t count : kBitPositions) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
            for (const auto& [v, n] : values) {
                SCOPED_TRACE(testing::Message() << "v " << v << " n " << n);
                // One expected value serves both signs, because insertBits moves bits without
                // extending a sign.
                const uint32_t expected = InsertBits(v, n, offset, count);
                EXPECT_EQ(CallU32("u", {U(v), U(n), U(offset), U(count)}), expected);
                EXPECT_EQ(CallI32("i", {I(static_cast<int32_t>(v)), I(static_cast<int32_t>(n)),
                                        U(offset), U(count)}),
                          static_cast<int32_t>(expected));
            }
        }
    }
    const Value* result =
        Call("iv", {Eval().Vec(Vector<const Value*, 3>{I(0), I(-1), I(0)}),
                    Eval().Vec(Vector<const Value*, 3>{I(-1), I(0), I(0xff)}), U(4), U(8)});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Index(0)->ValueAs<int32_t>(), 0xff0);
    EXPECT_EQ(result->Index(1)->ValueAs<int32_t>(), static_cast<int32_t>(0xfffff00fu));
    EXPECT_EQ(result->Index(2)->ValueAs<int32_t>(), 0xff0);
}

INSTANTIATE_TEST_SUITE_P(Levels,
                         BitFieldEvalTest,
                         testing::Values(Level::kClampArguments, Level::kFull),
                         [](const testing::TestParamInfo<Level>& info) {
                             // The name becomes part of the test's name, which must be unique
                             // within the suite, so a further Level in the list above needs a name
                             // of its own.
                             return info.param == Level::kFull ? "Full" : "ClampArguments";
                         });

// Integer clamp and sign.

TEST_F(BuiltinPolyfillEvalTest, ClampAndSignOfIntegers) {
    Builtins builtins;
    builtins.clamp_integer = true;
    builtins.sign_integer = true;
    Polyfill(R"(
fn clamp_i(e : i32, l : i32, h : i32) -> i32 { return clamp(e, l, h); }
fn clamp_u(e : u32, l : u32, h : u32) -> u32 { return clamp(e, l, h); }
fn sign_i(v : i32) -> i32 { return sign(v); }
fn sign_v(v : vec4<i32>) -> vec4<i32> { return sign(v); }
)",
             builtins);
    // The pair {5, 3} has its bounds reversed. For e = 0, max(0, 5) is 5 and min(5, 3) is 3, while
    // applying min before max would give 5. The standard std::clamp is undefined for such bounds,
    // which is why the expected value is spelled out with min and max.
    const int32_t bounds[][2] = {{0, 3}, {-7, 7}, {kMinI32, kMaxI32}, {5, 3}, {-1, -1}};
    for (int32_t e : kI32Inputs) {
        for (const auto& [low, high] : bounds) {
            SCOPED_TRACE(testing::Message() << e << " in [" << low << ", " << high << "]");
            // WGSL defines clamp(e, low, high) as min(max(e, low), high), also when low > high.
            EXPECT_EQ(CallI32("clamp_i", {I(e), I(low), I(high)}),
                      std::min(std::max(e, low), high));
        }
        SCOPED_TRACE(e);
        // Subtracting two comparisons gives -1, 0 or 1 without negating e, which would overflow
        // for kMinI32.
        EXPECT_EQ(CallI32("sign_i", {I(e)}), (e > 0) - (e < 0));
    }
    for (uint32_t e : kU32Inputs) {
        SCOPED_TRACE(e);
        // Inputs from 0x80000000 up must give 0xffff. A helper that compared them as signed would
        // take them for negative and give 8.
        EXPECT_EQ(CallU32("clamp_u", {U(e), U(8), U(0xffff)}), std::min(std::max(e, 8u), 0xffffu));
    }
    const Value* result =
        Call("sign_v", {Eval().Vec(Vector<const Value*, 4>{I(kMinI32), I(0), I(5), I(-1)})});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Index(0)->ValueAs<int32_t>(), -1);
    EXPECT_EQ(result->Index(1)->ValueAs<int32_t>(), 0);
    EXPECT_EQ(result->Index(2)->ValueAs<int32_t>(), 1);
    EXPECT_EQ(result->Index(3)->ValueAs<int32_t>(), -1);
}

// Division, modulo and shifts, against exact integer arithmetic.

TEST_F(BuiltinPolyfillEvalTest, IntegerDivisionAndModuloNeverFault) {
    Builtins builtins;
    builtins.integer_div_mod = true;
    Polyfill(R"(
fn div_i(a : i32, b : i32) -> i32 { return (a / b); }
fn mod_i(a : i32, b : i32) -> i32 { return (a % b); }
fn div_u(a : u32, b : u32) -> u32 { return (a / b); }
fn mod_u(a : u32, b : u32) -> u32 { return (a % b); }
fn div_vs(a : vec2<i32>, b : i32) -> vec2<i32> { return (a / b); }
fn mod_sv(a : i32, b : vec2<i32>) -> vec2<i32> { return (a % b); }
)",
             builtins);
    for (int32_t a : kI32Inputs) {
        for (int32_t b : kI32Inputs) {
            SCOPED_TRACE(testing::Message() << a << " / " << b);
            // WGSL: a zero divisor, or the lowest value divided by -1, gives a for the quotient
            // and 0 for the remainder; otherwise both truncate.
            const bool defined = b != 0 && !(a == kMinI32 && b == -1);
            // C++ division truncates toward zero, as WGSL's does. The guard is needed even in 64
            // bits: dividing by zero is undefined, and kMinI32 / -1 would give 2147483648, which
            // is not WGSL's result.
            const int64_t quotient = defined ? int64_t{a} / b : a;
            const int64_t remainder = defined ? int64_t{a} % b : 0;
            EXPECT_EQ(CallI32("div_i", {I(a), I(b)}), quotient);
            EXPECT_EQ(CallI32("mod_i", {I(a), I(b)}), remainder);
        }
    }
    for (uint32_t a : kU32Inputs) {
        for (uint32_t b : kU32Inputs) {
            SCOPED_TRACE(testing::Message() << a << " / " << b);
            EXPECT_EQ(CallU32("div_u", {U(a), U(b)}), b == 0 ? a : a / b);
            EXPECT_EQ(CallU32("mod_u", {U(a), U(b)}), b == 0 ? 0 : a % b);
        }
    }
    // Mixes a vector with a scalar divisor. The overflow case holds for the first component alone,
    // so the helper has to choose per component: kMinI32 stays as it is while 7 / -1 gives -7.
    const Value* q = Call("div_vs", {Eval().Vec(Vector<const Value*, 2>{I(kMinI32), I(7)}), I(-1)});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Index(0)->ValueAs<int32_t>(), kMinI32);
    EXPECT_EQ(q->Index(1)->ValueAs<int32_t>(), -7);
    // The reverse mix, a scalar with a vector divisor. The remainder takes the sign of the
    // dividend, so -7 % 3 is -1, and the zero divisor gives 0 without disturbing its neighbour.
    const Value* r = Call("mod_sv", {I(-7), Eval().Vec(Vector<const Value*, 2>{I(3), I(0)})});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Index(0)->ValueAs<int32_t>(), -1);
    EXPECT_EQ(r->Index(1)->ValueAs<int32_t>(), 0);
}

TEST_F(BuiltinPolyfillEvalTest, ShiftAmountsTakenModuloTheWidth) {
    Builtins builtins;
    builtins.shift_modulo = true;
    Polyfill(R"(
fn shl_u(a : u32, b : u32) -> u32 { return (a << b); }
fn shr_u(a : u32, b : u32) -> u32 { return (a >> b); }
fn shl_i(a : i32, b : u32) -> i32 { return (a << b); }
fn shr_i(a : i32, b : u32) -> i32 { return (a >> b); }
)",
             builtins);
    for (uint32_t amount : kBitPositions) {
        SCOPED_TRACE(amount);
        // Reduced before shifting, since C++ leaves shifts by 32 or more undefined. 32 becomes 0,
        // 33 becomes 1, 40 becomes 8 and 0xfffffffc becomes 28.
        const uint32_t s = amount % 32;
        for (uint32_t a : kU32Inputs) {
            EXPECT_EQ(CallU32("shl_u", {U(a), U(amount)}), a << s);
            EXPECT_EQ(CallU32("shr_u", {U(a), U(amount)}), a >> s);
        }
        for (int32_t a : kI32Inputs) {
            EXPECT_EQ(CallI32("shl_i", {I(a), U(amount)}),
                      static_cast<int32_t>(static_cast<uint32_t>(a) << s));
            // A right shift of a negative i32 fills with copies of the sign, in WGSL as in C++20,
            // so -7 >> 31 is -1.
            EXPECT_EQ(CallI32("shr_i", {I(a), U(amount)}), a >> s);
        }
    }
}

TEST_F(BuiltinPolyfillEvalTest, FloatModuloTruncates) {
    Builtins builtins;
    builtins.float_mod = true;
    Polyfill(R"(
fn fmod(a : f32, b : f32) -> f32 { return (a % b); }
)",
             builtins);
    // Covers the four sign combinations, quotients below one and exact multiples. For -7.5 % 2 the
    // quotient -3.75 truncates to -3, giving -1.5; rounding it down to -4 would give 0.5.
    const float pairs[][2] = {{-7.5f, 2.0f}, {7.5f, -2.0f}, {7.5f, 2.0f},  {-7.5f, -2.0f},
                              {5.0f, 3.0f},  {-5.0f, 3.0f}, {0.5f, 0.25f}, {1000.0f, 7.0f},
                              {0.0f, 1.0f},  {1.0f, 3.0f},  {3.0f, 3.0f},  {-0.75f, 0.5f}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(testing::Message() << a << " % " << b);
        // Exact equality is possible because these small operands leave no rounding error in the
        // remainder.
        EXPECT_EQ(CallF32("fmod", {F(a), F(b)}), std::fmod(a, b));
    }
}

// Saturating conversions. Constant values are finite: NaN and the infinities cannot be passed.

int32_t SaturatingToI32(float v) {
    // Tested first, since NaN fails both limit checks below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v)) {
        return kMaxI32;  // the polyfill's choice: every comparison with NaN fails
    }
    if (v <= -2147483648.0f) {
        return kMinI32;
    }
    // The bound is 2^31 and not kMaxI32, which has no exact f32 and would round up to 2^31. Values
    // from there on must not reach the cast, where an out-of-range value is undefined.
    if (v >= 2147483648.0f) {
        return kMaxI32;
    }
    return static_cast<int32_t>(std::trunc(v));
}

uint32_t SaturatingToU32(float v) {
    if (std::isnan(v)) {
        return kMaxU32;
    }
    // Catches the negative values too, including fractions such as -0.5, so the cast below sees
    // positive ones only.
    if (v <= 0.0f) {
        return 0;
    }
    if (v >= 4294967296.0f) {
        return kMaxU32;
    }
    return static_cast<uint32_t>(std::trunc(v));
}

TEST_F(BuiltinPolyfillEvalTest, FloatToIntSaturates) {
    Builtins builtins;
    builtins.float_to_int = true;
    Polyfill(R"(
fn to_i(v : f32) -> i32 { return i32(v); }
fn to_u(v : f32) -> u32 { return u32(v); }
fn to_iv(v : vec3<f32>) -> vec3<i32> { return vec3<i32>(v); }
)",
             builtins);
    // The f32 values just below 2^31 are 128 apart and those just below 2^32 are 256 apart, which
    // gives 2147483520 and 4294967040. A helper that clamped to a lower limit would change them.
    const float largest_below_2_31 = std::nextafter(2147483648.0f, 0.0f);
    const float largest_below_2_32 = std::nextafter(4294967296.0f, 0.0f);
    ASSERT_EQ(largest_below_2_31, 2147483520.0f);
    ASSERT_EQ(largest_below_2_32, 4294967040.0f);
    // Each limit appears with its neighbours, so that a comparison off by one step shows. The
    // value 1.0e-40 is subnormal in f32 and has to convert to 0.
    const float inputs[] = {0.0f,
                            -0.0f,
                            0.5f,
                            -0.5f,
                            1.5f,
                            -1.5f,
                            1.0e-40f,
                            largest_below_2_31,
                            2147483648.0f,
                            std::nextafter(2147483648.0f, kInf),
                            -2147483648.0f,
                            std::nextafter(-2147483648.0f, 0.0f),
                            std::nextafter(-2147483648.0f, -kInf),
                            3.0e9f,
                            -3.0e9f,
                            largest_below_2_32,
                            4294967296.0f,
                            5.0e9f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest()};
    for (float v : inputs) {
        SCOPED_TRACE(v);
        EXPECT_EQ(CallI32("to_i", {F(v)}), SaturatingToI32(v));
        EXPECT_EQ(CallU32("to_u", {F(v)}), SaturatingToU32(v));
    }
    // The largest values below the limits convert to themselves.
    EXPECT_EQ(CallI32("to_i", {F(largest_below_2_31)}), 2147483520);
    EXPECT_EQ(CallU32("to_u", {F(largest_below_2_32)}), 4294967040u);
    const Value* result =
        Call("to_iv", {Eval().Vec(Vector<const Value*, 3>{F(-3.0e9f), F(-1.5f), F(3.0e9f)})});
    ASSERT_NE(result, nullptr);
    // Each component saturates on its own: the outer two hit opposite limits while -1.5 between
    // them truncates to -1.
    EXPECT_EQ(result->Index(0)->ValueAs<int32_t>(), kMinI32);
    EXPECT_EQ(result->Index(1)->ValueAs<int32_t>(), -1);
    EXPECT_EQ(result->Index(2)->ValueAs<int32_t>(), kMaxI32);
}

// Floating-point builtins, against <cmath>. Constant values are finite, so NaN and the
// infinities are not among the inputs of these tables.

/// Agreement within a few f32 rounding steps.
void ExpectNear(double actual, double expected) {
    // The tolerance is relative above magnitude 1 and absolute below it, so that an expected value
    // of 0 does not demand an exact match. An expected 0.25 allows 4e-6, and an expected 10 allows
    // 4e-5.
    EXPECT_NEAR(actual, expected, 4e-6 * std::max(1.0, std::fabs(expected)));
}

TEST_F(BuiltinPolyfillEvalTest, InverseHyperbolicsInFull) {
    Builtins builtins;
    builtins.acosh = Level::kFull;
    builtins.asinh = true;
    builtins.atanh = Level::kFull;
    Polyfill(R"(
fn ach(x : f32) -> f32 { return acosh(x); }
fn ash(x : f32) -> f32 { return asinh(x); }
fn ath(x : f32) -> f32 { return atanh(x); }
)",
             builtins);
    // Starts at 1, the lower end of the range of acosh, where the result is 0.
    for (float x : {1.0f, 1.5f, 2.0f, 10.0f, 1000.0f}) {
        SCOPED_TRACE(x);
        ExpectNear(CallF32("ach", {F(x)}), std::acosh(x));
    }
    // WGSL's accuracy of asinh is inherited from log(x + sqrt(x * x + 1)), which loses digits
    // for large negative x: those are not compared with the exact value.
    for (float x : {-2.0f, -0.5f, 0.0f, 0.5f, 2.0f, 100.0f}) {
        SCOPED_TRACE(x);
        ExpectNear(CallF32("ash", {F(x)}), std::asinh(x));
    }
    // Stays strictly between -1 and 1, where atanh is finite.
    for (float x : {-0.99f, -0.5f, 0.0f, 0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(x);
        ExpectNear(CallF32("ath", {F(x)}), std::atanh(x));
    }
}

TEST_F(BuiltinPolyfillEvalTest, InverseHyperbolicsRangeChecked) {
    Builtins builtins;
    builtins.acosh = Level::kRangeCheck;
    builtins.atanh = Level::kRangeCheck;
    Polyfill(R"(
fn ach(x : f32) -> f32 { return acosh(x); }
fn ath(x : f32) -> f32 { return atanh(x); }
)",
             builtins);
    for (float x :
         {std::numeric_limits<float>::lowest(), -1.0f, 0.0f, 0.5f, std::nextafter(1.0f, 0.0f)}) {
        SCOPED_TRACE(x);
        // Compared exactly, because outside the range the helper selects a constant 0. The last
        // input is the largest f32 below 1, and the next table begins at 1 itself: together they
        // pin down the boundary.
        EXPECT_EQ(CallF32("ach", {F(x)}), 0.0);
    }
    for (float x : {1.0f, 1.5f, 10.0f}) {
        SCOPED_TRACE(x);
        ExpectNear(CallF32("ach", {F(x)}), std::acosh(x));
    }
    // Here 1 belongs to the checked side, unlike for acosh, because atanh is infinite there. The
    // largest f32 below 1, in the next table, must still give the builtin's result, about 8.66.
    for (float x : {1.0f, 2.0f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(CallF32("ath", {F(x)}), 0.0);
    }
    for (float x : {-0.5f, 0.0f, std::nextafter(1.0f, 0.0f)}) {
        SCOPED_TRACE(x);
        ExpectNear(CallF32("ath", {F(x)}), std::atanh(x));
    }
}

TEST_F(BuiltinPolyfillEvalTest, SaturateReflectQuantize) {
    Builtins builtins;
    builtins.saturate = true;
    builtins.reflect_vec2_f32 = true;
    builtins.quantize_to_f16_vector = true;
    Polyfill(R"(
fn sat(x : f32) -> f32 { return saturate(x); }
fn refl(a : vec2<f32>, b : vec2<f32>) -> vec2<f32> { return reflect(a, b); }
fn quant(v : vec4<f32>) -> vec4<f32> { return quantizeToF16(v); }
fn quant_scalar(v : f32) -> f32 { return quantizeToF16(v); }
)",
             builtins);
    for (float x : {std::numeric_limits<float>::lowest(), -1.0f, -0.0f, 0.0f, 0.25f, 1.0f,
                    std::nextafter(1.0f, 2.0f), std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(x);
        // Positive and negative zero compare equal, so the sign of a zero result is not tested.
        EXPECT_EQ(CallF32("sat", {F(x)}), std::clamp(x, 0.0f, 1.0f));
    }

    const float vectors[][4] = {
        {1.0f, 2.0f, 0.0f, 1.0f}, {3.0f, -4.0f, 0.6f, 0.8f}, {-0.5f, 0.25f, 1.0f, 0.0f}};
    for (const auto& [ax, ay, bx, by] : vectors) {
        SCOPED_TRACE(testing::Message() << ax << "," << ay << " on " << bx << "," << by);
        const Value* result = Call("refl", {Eval().Vec(Vector<const Value*, 2>{F(ax), F(ay)}),
                                            Eval().Vec(Vector<const Value*, 2>{F(bx), F(by)})});
        ASSERT_NE(result, nullptr);
        // Worked in double, so that the expected value adds no f32 rounding of its own. For a =
        // (1, 2) on b = (0, 1) the dot product is 2 and the reflection is (1, 2 - 4) = (1, -2).
        const double dot = double{ax} * bx + double{ay} * by;
        ExpectNear(result->Index(0)->ValueAs<double>(), ax - 2 * dot * bx);
        ExpectNear(result->Index(1)->ValueAs<double>(), ay - 2 * dot * by);
    }

    // f16 keeps 11 significant bits; WGSL lets a value between two f16 values become either.
    auto f16_neighbours = [](float x) {
        // Scales x so that one f16 step becomes 1, then rounds down and up. For 1 + 2^-11, 1024.5
        // gives the neighbours 1 and 1 + 2^-10. The exponent stops at -14, the lowest of a normal
        // f16, because below it the step stays 2^-24: 3 * 2^-26 scales to 0.75 and lies between 0
        // and 2^-24. An exact f16 value gives itself twice.
        const int exponent = std::max(std::ilogb(x), -14);
        const float scaled = std::ldexp(x, 10 - exponent);
        return std::pair{std::ldexp(std::floor(scaled), exponent - 10),
                         std::ldexp(std::ceil(scaled), exponent - 10)};
    };
    // Exact values, halfway cases, the largest f16 (65504), a negative value, the smallest
    // subnormal f16 (2^-24) and a value below it.
    const float values[] = {1.0f,
                            0.1f,
                            65504.0f,
                            1.0f + std::ldexp(1.0f, -11),
                            1.0f + 3 * std::ldexp(1.0f, -11),
                            -3.14159f,
                            std::ldexp(1.0f, -24),
                            std::ldexp(3.0f, -26)};
    // Takes the values four at a time to fill a vec4. The number of values has to stay a multiple
    // of four, as the loop condition skips an incomplete last group.
    for (size_t i = 0; i + 4 <= std::size(values); i += 4) {
        const Value* result = Call(
            "quant", {Eval().Vec(Vector<const Value*, 4>{F(values[i]), F(values[i + 1]),
                                                         F(values[i + 2]), F(values[i + 3])})});
        ASSERT_NE(result, nullptr);
        for (size_t c = 0; c < 4; c++) {
            const float x = values[i + c];
            SCOPED_TRACE(x);
            const double quantized = result->Index(c)->ValueAs<double>();
            const auto [low, high] = f16_neighbours(x);
            EXPECT_TRUE(quantized == low || quantized == high) << quantized;
            // Each component is what the scalar builtin gives.
            EXPECT_EQ(quantized, CallF32("quant_scalar", {F(x)}));
        }
    }
}

}  // namespace
}  // namespace kest::ast::transform
