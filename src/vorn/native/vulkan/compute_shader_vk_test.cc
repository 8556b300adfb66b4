// WGSL compute shaders compiled by Kest and run on lavapipe, compared with references computed
// on the CPU from the language's definitions: integer and float arithmetic with their edge
// cases, the bit builtins, atomics, workgroup memory with barriers, and bounds clamping.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

// Runs small WGSL kernels on the GPU and compares the words they write with references computed in
// C++. The arithmetic and bit tests build a table of inputs, upload it as raw 32-bit words, let
// one invocation handle one table entry, and then walk the same table on the CPU to check the
// results. Helpers such as Divide and ExtractBitsU restate the WGSL rules where the plain C++
// operator would be undefined or differ. The atomics and workgroup tests check invocations working
// together, and the robustness test binds its buffers by hand because it needs a binding smaller
// than its buffer.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The three overloads let EveryPair pick the right conversion from its element type, so one
// template fills buffers for u32, i32 and f32 shaders.
uint32_t Bits(uint32_t value) {
    return value;
}
uint32_t Bits(int32_t value) {
    return static_cast<uint32_t>(value);
}
// Keeps the exact encoding, so comparing results through it tells -0.0 from 0.0, which a float
// comparison would treat as equal.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
// Inverse of Bits for int32_t: values from 0x80000000 up map to negatives, so 0xFFFFFFFF becomes
// -1.
int32_t Signed(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Layers three helpers: RunOverPairs writes the shader around a body and calls Run, Run adds a
// zeroed output buffer and calls RunWithBuffers, and RunWithBuffers builds the pipeline and
// dispatches. A test enters at the highest layer that fits its bindings.
class ComputeShaderTest : public VulkanGpuTest {
  protected:
    /// Runs `wgsl`'s `main` with binding i of group 0 holding `buffers[i]` and returns what the
    /// buffers hold afterwards.
    std::vector<std::vector<uint32_t>> RunWithBuffers(const std::string& wgsl,
                                                      std::vector<std::vector<uint32_t>> buffers,
                                                      uint32_t workgroups) {
        // The order of the vectors is the binding contract: the position in `buffers` must match
        // the @binding number in the shader, and results come back under the same index.
        return DispatchWithStorageBuffers(MakeComputePipeline(wgsl.c_str()), std::move(buffers),
                                          workgroups);
    }

    /// Every ordered pair of `values` as two words each.
    template <typename T>
    static std::vector<uint32_t> EveryPair(const std::vector<T>& values) {
        std::vector<uint32_t> input;
        // The first value varies slowest: {0, 1} gives the words 0,0, 0,1, 1,0, 1,1. With n values
        // the result has 2 * n * n words, and pair i sits at words 2i and 2i + 1, which is where
        // both the shader and the checking loops look for it.
        for (T a : values) {
            for (T b : values) {
                input.push_back(Bits(a));
                input.push_back(Bits(b));
            }
        }
        return input;
    }

    /// Runs `body` once per pair of `pairs`, with the pair as `a` and `b` (of `type`) and its
    /// index as `i`; the body writes `per_pair` words of `output`, an array of `output_type`.
    std::vector<uint32_t> RunOverPairs(const char* type,
                                       const char* output_type,
                                       const std::string& body,
                                       const std::vector<uint32_t>& pairs,
                                       size_t per_pair) {
        // Two words make a pair, so `pairs` must have an even size. The body must use the same
        // stride as `per_pair`, since the output buffer is sized from it: 144 pairs with 8 results
        // each need 1152 words.
        const size_t count = pairs.size() / 2;
        // The body is pasted after the declarations of i, a and b, inside main. The early return
        // matters because the dispatch is rounded up to whole workgroups of 16: 100 pairs need 7
        // groups, which is 112 invocations, and the last 12 have no pair. Without the return they
        // would index past both arrays, and a clamped write could overwrite a valid result.
        std::string wgsl = std::string("@group(0) @binding(0) var<storage, read> input : array<") +
                           type + ">;\n" +
                           "@group(0) @binding(1) var<storage, read_write> output : array<" +
                           output_type + ">;\n" + R"(
            @compute @workgroup_size(16) fn main(@builtin(global_invocation_id) id : vec3u) {
                let i = id.x;
                if (i >= arrayLength(&input) / 2u) {
                    return;
                }
                let a = input[2u * i];
                let b = input[2u * i + 1u];
            )" + body + "}";
        // Adding 15 before dividing rounds up, so a partly filled last workgroup is still
        // dispatched: 100 + 15 = 115, and 115 / 16 = 7.
        return Run(wgsl, pairs, count * per_pair, static_cast<uint32_t>(count + 15) / 16);
    }

    /// As above with a read-only input at binding 0 and an output of `output_words` zeros at
    /// binding 1; returns the output.
    std::vector<uint32_t> Run(const std::string& wgsl,
                              const std::vector<uint32_t>& input,
                              size_t output_words,
                              uint32_t workgroups = 1) {
        // Index 1 picks the output; the input at index 0 is read-only in the shaders that use this
        // helper, so its contents are dropped.
        return RunWithBuffers(wgsl, {input, std::vector<uint32_t>(output_words, 0)}, workgroups)[1];
    }
};

// Division and remainder by zero give the dividend and zero, the most negative value divided by
// -1 gives itself and leaves remainder zero, and shifts use the amount modulo 32.
int32_t Divide(int32_t a, int32_t b) {
    // Both special cases must be handled before the division below, because C++ leaves x / 0 and
    // kMin / -1 undefined while the shader language gives them results.
    if (b == 0) {
        return a;
    }
    if (a == kMin && b == -1) {
        return a;
    }
    return a / b;
}
int32_t Remainder(int32_t a, int32_t b) {
    // The same two cases are undefined for % in C++. In the remaining cases both languages give
    // the remainder the sign of the dividend, so -7 % 2 is -1.
    if (b == 0 || (a == kMin && b == -1)) {
        return 0;
    }
    return a % b;
}

TEST_F(ComputeShaderTest, SignedIntegerArithmeticAndItsEdgeCases) {
    // Twelve values give 144 pairs. They include zero and -1 as divisors, both ends of the range
    // for overflow, and 31 and 33 on either side of the shift width.
    const std::vector<int32_t> values = {0, 1, -1, 2, -2, 7, -7, 31, 33, kMin, kMax, kMin + 1};
    std::vector<uint32_t> input = EveryPair(values);
    const size_t pairs = input.size() / 2;
    // Eight results per pair: the literal 8u in the body and the 8 passed as `per_pair` have to
    // change together, as do the offsets in the checks below.
    std::vector<uint32_t> output = RunOverPairs("i32", "i32", R"(
            output[8u * i + 0u] = a + b;
            output[8u * i + 1u] = a - b;
            output[8u * i + 2u] = a * b;
            output[8u * i + 3u] = a / b;
            output[8u * i + 4u] = a % b;
            output[8u * i + 5u] = a << bitcast<u32>(b);
            output[8u * i + 6u] = a >> bitcast<u32>(b);
            output[8u * i + 7u] = -a;
)",
                                                input, 8);
    for (size_t i = 0; i < pairs; ++i) {
        int32_t a = Signed(input[2 * i]);
        int32_t b = Signed(input[2 * i + 1]);
        SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
        // The mask mirrors the shader's modulo 32 and keeps the C++ shifts defined, since shifting
        // by 32 or more is not. For b = 33 the amount is 1, and for b = -1 it is 31.
        uint32_t shift = Bits(b) & 31;
        // Sum, difference and product are computed on unsigned words, where C++ defines wrapping;
        // signed overflow would be undefined. The low 32 bits are the same either way: kMax + 1
        // gives 0x80000000, the bits of kMin.
        EXPECT_EQ(output[8 * i + 0], Bits(a) + Bits(b));
        EXPECT_EQ(output[8 * i + 1], Bits(a) - Bits(b));
        EXPECT_EQ(output[8 * i + 2], Bits(a) * Bits(b));
        EXPECT_EQ(output[8 * i + 3], Bits(Divide(a, b)));
        EXPECT_EQ(output[8 * i + 4], Bits(Remainder(a, b)));
        EXPECT_EQ(output[8 * i + 5], Bits(a) << shift);
        // The shift is applied to the signed value so that the sign bit is copied in: -7 >> 1 is
        // -4. Shifting Bits(a) instead would bring in zeros.
        EXPECT_EQ(output[8 * i + 6], Bits(a >> shift));
        // Negation as a wrapping subtraction from zero, so kMin negates to itself.
        EXPECT_EQ(output[8 * i + 7], 0u - Bits(a));
    }
}

TEST_F(ComputeShaderTest, UnsignedIntegerArithmeticAndItsEdgeCases) {
    // Values with the top bit set separate unsigned from signed behaviour: 0x80000000 / 2 must be
    // 0x40000000, and 0x80000000 < 1 must be false.
    const std::vector<uint32_t> values = {0,  1,  2,           3,           31,
                                          32, 33, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
    std::vector<uint32_t> input = EveryPair(values);
    const size_t pairs = input.size() / 2;
    std::vector<uint32_t> output = RunOverPairs("u32", "u32", R"(
            output[6u * i + 0u] = a * b;
            output[6u * i + 1u] = a / b;
            output[6u * i + 2u] = a % b;
            output[6u * i + 3u] = a << b;
            output[6u * i + 4u] = a >> b;
            output[6u * i + 5u] = select(0u, 1u, a < b) | select(0u, 2u, a == b);
)",
                                                input, 6);
    for (size_t i = 0; i < pairs; ++i) {
        uint32_t a = input[2 * i];
        uint32_t b = input[2 * i + 1];
        SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
        EXPECT_EQ(output[6 * i + 0], a * b);
        // The zero test comes first so the CPU does not divide by zero; the expected result is
        // then the dividend, and zero for the remainder.
        EXPECT_EQ(output[6 * i + 1], b == 0 ? a : a / b);
        EXPECT_EQ(output[6 * i + 2], b == 0 ? 0 : a % b);
        EXPECT_EQ(output[6 * i + 3], a << (b & 31));
        EXPECT_EQ(output[6 * i + 4], a >> (b & 31));
        // Packs two comparisons into one word: 1 for less, 2 for equal and 0 for greater. A value
        // of 3 would mean that both held at once.
        EXPECT_EQ(output[6 * i + 5], (a < b ? 1u : 0u) | (a == b ? 2u : 0u));
    }
}

// Conversions of floats to integers round toward zero; values outside the integer type give its
// nearest value.
int32_t ToI32(float value) {
    // The limit is 2^31, which a float holds exactly; kMax itself has no float representation and
    // would round up to it. The largest float below the limit, 2147483520, goes on to the cast.
    // The comparisons must precede the cast, because C++ leaves a conversion that does not fit
    // undefined.
    if (value >= 2147483648.0f) {
        return kMax;
    }
    if (value <= -2147483648.0f) {
        return kMin;
    }
    return static_cast<int32_t>(value);
}
uint32_t ToU32(float value) {
    // The limit is 2^32. Negative input gives 0, including fractions such as -0.75, which also
    // truncates to 0. A value such as 2.5e9 converts exactly here while ToI32 saturates it to
    // kMax.
    if (value >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    if (value <= 0.0f) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

TEST_F(ComputeShaderTest, FloatArithmeticAndSaturatingConversions) {
    // Sums, differences and products are correctly rounded; the conversions to integers
    // saturate.
    const std::vector<float> values = {0.0f,  -0.0f,       1.0f,   -1.5f,  3.75f, 1e-30f,
                                       1e30f, -1e30f,      0.1f,   2.5e9f, -3e9f, 2147483520.0f,
                                       5e9f,  16777217.0f, -0.75f, 255.5f};
    std::vector<uint32_t> input = EveryPair(values);
    const size_t pairs = input.size() / 2;
    // Inputs are read as f32 but the output is an array of u32, so float results are stored
    // through bitcast and reach the CPU with their encoding intact.
    std::vector<uint32_t> output = RunOverPairs("f32", "u32", R"(
            output[8u * i + 0u] = bitcast<u32>(a + b);
            output[8u * i + 1u] = bitcast<u32>(a - b);
            output[8u * i + 2u] = bitcast<u32>(a * b);
            output[8u * i + 3u] = bitcast<u32>(i32(a));
            output[8u * i + 4u] = u32(a);
            output[8u * i + 5u] = bitcast<u32>(min(a, b));
            output[8u * i + 6u] = bitcast<u32>(abs(a));
            output[8u * i + 7u] = bitcast<u32>(trunc(a));
)",
                                                input, 8);
    for (size_t i = 0; i < pairs; ++i) {
        float a = std::bit_cast<float>(input[2 * i]);
        float b = std::bit_cast<float>(input[2 * i + 1]);
        SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
        // Bitwise equality is strict: one unit in the last place or a zero of the wrong sign fails
        // the check. That is possible for sum, difference and product because both sides are
        // expected to round to the nearest float.
        EXPECT_EQ(output[8 * i + 0], Bits(a + b));
        EXPECT_EQ(output[8 * i + 1], Bits(a - b));
        EXPECT_EQ(output[8 * i + 2], Bits(a * b));
        EXPECT_EQ(output[8 * i + 3], Bits(ToI32(a)));
        EXPECT_EQ(output[8 * i + 4], ToU32(a));
        // min of two zeros may give either.
        if (a != b) {
            EXPECT_EQ(output[8 * i + 5], Bits(std::fmin(a, b)));
        }
        EXPECT_EQ(output[8 * i + 6], Bits(std::fabs(a)));
        EXPECT_EQ(output[8 * i + 7], Bits(std::trunc(a)));
    }
}

// The bit builtins as the language defines them, with offsets and counts beyond 32 clamped.
uint32_t ExtractBitsU(uint32_t e, uint32_t offset, uint32_t count) {
    // Clamping the offset first keeps 32 - o from wrapping, and limiting the count to what remains
    // avoids computing offset + count. Offset 20 with count 20 leaves c = 12, offset 40 leaves c =
    // 0, and offset 3 with count 100 leaves c = 29.
    uint32_t o = std::min(offset, 32u);
    uint32_t c = std::min(count, 32u - o);
    if (c == 0) {
        return 0;
    }
    // The mask is built in 64 bits because c can be 32, and shifting a 32-bit one by 32 is
    // undefined. For c = 32 the mask is 0xFFFFFFFF and the whole word is returned.
    uint64_t mask = (uint64_t{1} << c) - 1;
    return static_cast<uint32_t>((uint64_t{e} >> o) & mask);
}
uint32_t ExtractBitsI(uint32_t e, uint32_t offset, uint32_t count) {
    uint32_t o = std::min(offset, 32u);
    uint32_t c = std::min(count, 32u - o);
    // An empty field has no sign bit; without this return the shift by c - 1 below would wrap to a
    // huge amount.
    if (c == 0) {
        return 0;
    }
    uint32_t field = ExtractBitsU(e, o, c);
    // The field's top bit is its sign. For e = 0xFFFF0000, offset 3 and count 100, c is 29 and the
    // field is 0x1FFFE000; bit 28 is set, so the three bits above are filled and the result is
    // 0xFFFFE000, or -8192. A field of 32 bits already carries its sign and needs no extension.
    bool negative = c < 32 && ((field >> (c - 1)) & 1) != 0;
    return negative ? field | ~static_cast<uint32_t>((uint64_t{1} << c) - 1) : field;
}
uint32_t InsertBits(uint32_t e, uint32_t newbits, uint32_t offset, uint32_t count) {
    uint32_t o = std::min(offset, 32u);
    uint32_t c = std::min(count, 32u - o);
    // Besides returning e unchanged for an empty field, this guarantees o is at most 31 below, so
    // the 32-bit shift of `newbits` is defined.
    if (c == 0) {
        return e;
    }
    // Clears the field in e and puts the low c bits of `newbits` there. With e = 0x12345678,
    // newbits = 0xA5A5A5A5, offset 4 and count 8, the mask is 0xFF0, the kept part is 0x12345008,
    // the inserted part is 0xA50, and the result is 0x12345A58.
    uint32_t mask = static_cast<uint32_t>(((uint64_t{1} << c) - 1) << o);
    return (e & ~mask) | ((newbits << o) & mask);
}
// Returns a bit position counted from the least significant bit, not a count of zeros: 0x00F0F000
// has 8 leading zeros, so the answer is 31 - 8 = 23. Zero has no set bit and gives all ones.
uint32_t FirstLeadingBitU(uint32_t e) {
    return e == 0 ? 0xFFFFFFFFu : 31u - static_cast<uint32_t>(std::countl_zero(e));
}
uint32_t FirstLeadingBitI(uint32_t e) {
    // For a negative number the wanted bit is the highest one that differs from the sign, which
    // inverting turns into the highest set bit. 0xFFFFFFFE becomes 1 and gives 0; 0xFFFFFFFF
    // becomes 0 and gives all ones, the same as for zero.
    uint32_t bits = Signed(e) < 0 ? ~e : e;
    return FirstLeadingBitU(bits);
}
uint32_t FirstTrailingBit(uint32_t e) {
    return e == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::countr_zero(e));
}

TEST_F(ComputeShaderTest, BitBuiltinsOverTheirEdgeTables) {
    // The values pair up the cases where signed and unsigned variants part: zero, all ones, a lone
    // top bit, and runs of ones touching the top or not.
    const std::vector<uint32_t> values = {0u,          1u,          2u,          0x80000000u,
                                          0xFFFFFFFFu, 0x7FFFFFFFu, 0x00F0F000u, 0xFFFF0000u,
                                          0x12345678u, 0xFFFFFFFEu};
    // Offsets and counts, including those whose sum passes 32 and those past 32 themselves.
    const std::vector<std::pair<uint32_t, uint32_t>> fields = {{0, 0},  {0, 1},  {0, 32},  {4, 8},
                                                               {31, 1}, {31, 2}, {16, 16}, {20, 20},
                                                               {32, 1}, {40, 3}, {3, 100}};
    std::vector<uint32_t> input;
    for (uint32_t e : values) {
        for (auto [offset, count] : fields) {
            // The fourth word is padding: the shader reads the input as array<vec4u>, whose
            // elements are 16 bytes apart.
            input.insert(input.end(), {e, offset, count, 0});
        }
    }
    const size_t cases = input.size() / 4;
    // Ten values times eleven fields are 110 cases, which take 7 workgroups of 16; the last two
    // invocations return early. `s` holds the same bits as `e`, and its type selects the signed
    // overloads of firstLeadingBit and extractBits.
    std::vector<uint32_t> output = Run(R"(
        @group(0) @binding(0) var<storage, read> input : array<vec4u>;
        @group(0) @binding(1) var<storage, read_write> output : array<u32>;
        @compute @workgroup_size(16) fn main(@builtin(global_invocation_id) id : vec3u) {
            let i = id.x;
            if (i >= arrayLength(&input)) {
                return;
            }
            let e = input[i].x;
            let offset = input[i].y;
            let count = input[i].z;
            let s = bitcast<i32>(e);
            output[10u * i + 0u] = countLeadingZeros(e);
            output[10u * i + 1u] = countTrailingZeros(e);
            output[10u * i + 2u] = countOneBits(e);
            output[10u * i + 3u] = firstLeadingBit(e);
            output[10u * i + 4u] = bitcast<u32>(firstLeadingBit(s));
            output[10u * i + 5u] = firstTrailingBit(e);
            output[10u * i + 6u] = extractBits(e, offset, count);
            output[10u * i + 7u] = bitcast<u32>(extractBits(s, offset, count));
            output[10u * i + 8u] = insertBits(e, 0xA5A5A5A5u, offset, count);
            output[10u * i + 9u] = reverseBits(e);
        })",
                                       input, cases * 10, static_cast<uint32_t>(cases + 15) / 16);
    for (size_t i = 0; i < cases; ++i) {
        uint32_t e = input[4 * i];
        uint32_t offset = input[4 * i + 1];
        uint32_t count = input[4 * i + 2];
        SCOPED_TRACE(std::to_string(e) + " offset " + std::to_string(offset) + " count " +
                     std::to_string(count));
        uint32_t reversed = 0;
        // Computes the reversal one bit at a time, moving bit n to 31 - n, so 2 becomes
        // 0x40000000.
        for (uint32_t bit = 0; bit < 32; ++bit) {
            reversed |= ((e >> bit) & 1u) << (31 - bit);
        }
        EXPECT_EQ(output[10 * i + 0], static_cast<uint32_t>(std::countl_zero(e)));
        EXPECT_EQ(output[10 * i + 1], static_cast<uint32_t>(std::countr_zero(e)));
        EXPECT_EQ(output[10 * i + 2], static_cast<uint32_t>(std::popcount(e)));
        EXPECT_EQ(output[10 * i + 3], FirstLeadingBitU(e));
        EXPECT_EQ(output[10 * i + 4], FirstLeadingBitI(e));
        EXPECT_EQ(output[10 * i + 5], FirstTrailingBit(e));
        EXPECT_EQ(output[10 * i + 6], ExtractBitsU(e, offset, count));
        EXPECT_EQ(output[10 * i + 7], ExtractBitsI(e, offset, count));
        EXPECT_EQ(output[10 * i + 8], InsertBits(e, 0xA5A5A5A5u, offset, count));
        EXPECT_EQ(output[10 * i + 9], reversed);
    }
}

TEST_F(ComputeShaderTest, ClampAndSaturateOfEveryOrder) {
    // clamp(e, low, high) is min(max(e, low), high), also when low is above high.
    const std::vector<int32_t> values = {-5, 0, 3, 10, kMin, kMax};
    std::vector<uint32_t> input;
    // All 216 combinations are used, so low > high occurs too. With e = 3, low = 10 and high = 0,
    // the maximum is 10 and the minimum with 0 gives 0; swapping the two steps would give 10.
    // std::clamp could not be the reference, as it requires low <= high.
    for (int32_t e : values) {
        for (int32_t low : values) {
            for (int32_t high : values) {
                input.insert(input.end(), {Bits(e), Bits(low), Bits(high), 0});
            }
        }
    }
    const size_t cases = input.size() / 4;
    // The saturate result depends on e alone and is stored through a bitcast because the output
    // array is i32. The 216 cases round up to 4 workgroups of 64.
    std::vector<uint32_t> output = Run(R"(
        @group(0) @binding(0) var<storage, read> input : array<vec4i>;
        @group(0) @binding(1) var<storage, read_write> output : array<i32>;
        @compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id : vec3u) {
            let i = id.x;
            if (i >= arrayLength(&input)) {
                return;
            }
            output[2u * i] = clamp(input[i].x, input[i].y, input[i].z);
            output[2u * i + 1u] = bitcast<i32>(saturate(f32(input[i].x) / 10.0));
        })",
                                       input, cases * 2, static_cast<uint32_t>(cases + 63) / 64);
    for (size_t i = 0; i < cases; ++i) {
        int32_t e = Signed(input[4 * i]);
        int32_t low = Signed(input[4 * i + 1]);
        int32_t high = Signed(input[4 * i + 2]);
        SCOPED_TRACE(std::to_string(e) + " in " + std::to_string(low) + ".." +
                     std::to_string(high));
        EXPECT_EQ(Signed(output[2 * i]), std::min(std::max(e, low), high));
        float scaled = static_cast<float>(e) / 10.0f;
        EXPECT_EQ(output[2 * i + 1], Bits(std::min(std::max(scaled, 0.0f), 1.0f)));
    }
}

TEST_F(ComputeShaderTest, AtomicsFromManyInvocations) {
    // 4 workgroups of 64: storage atomics across all of them, workgroup atomics per workgroup.
    constexpr uint32_t kInvocations = 256;
    std::vector<uint32_t> input(kInvocations);
    for (uint32_t i = 0; i < kInvocations; ++i) {
        input[i] = (i * 7919u) % 1000u;
    }
    // The words follow the order of the Counters struct. The minimum starts at 5 and the exchanged
    // word at 3, so a shader that leaves them alone fails the checks.
    std::vector<uint32_t> counters = {0, 0, Bits(int32_t{5}), 0, 3, 0};
    // The compare-exchange is the weak form, which may fail even when the value matches, and
    // another invocation may change the word between load and exchange; the loop reloads and tries
    // again in both cases. The workgroupBarrier makes the 64 additions to local_count complete
    // before invocation 0 reads the total. The output holds 256 old values followed by 4 group
    // totals, hence 260 words.
    std::vector<std::vector<uint32_t>> result =
        RunWithBuffers(R"(
        struct Counters {
            sum : atomic<u32>,
            max : atomic<u32>,
            min : atomic<i32>,
            bits : atomic<u32>,
            exchanged : atomic<u32>,
            swapped : atomic<u32>,
        }
        @group(0) @binding(0) var<storage, read> input : array<u32>;
        @group(0) @binding(1) var<storage, read_write> output : array<u32>;
        @group(0) @binding(2) var<storage, read_write> counters : Counters;
        var<workgroup> local_count : atomic<u32>;
        @compute @workgroup_size(64)
        fn main(@builtin(global_invocation_id) id : vec3u,
                @builtin(local_invocation_index) local : u32,
                @builtin(workgroup_id) group : vec3u) {
            let i = id.x;
            // Each invocation gets a different old value: together they are 0 .. 255.
            output[i] = atomicAdd(&counters.sum, 1u);
            atomicMax(&counters.max, input[i]);
            atomicMin(&counters.min, -bitcast<i32>(input[i]));
            atomicOr(&counters.bits, 1u << (i % 29u));
            atomicExchange(&counters.exchanged, 7u);
            // An increment by 2 made of compare-exchange loops.
            loop {
                let old = atomicLoad(&counters.swapped);
                if (atomicCompareExchangeWeak(&counters.swapped, old, old + 2u).exchanged) {
                    break;
                }
            }
            atomicAdd(&local_count, local + 1u);
            workgroupBarrier();
            if (local == 0u) {
                output[256u + group.x] = atomicLoad(&local_count);
            }
        })",
                       {input, std::vector<uint32_t>(260, 0), counters}, 4);
    const std::vector<uint32_t>& output = result[1];
    // Which invocation receives which old value depends on scheduling, so the values are sorted
    // before the comparison with 0 to 255. A lost or doubled increment would show up as a
    // duplicate or a gap.
    std::vector<uint32_t> old_values(output.begin(), output.begin() + kInvocations);
    std::sort(old_values.begin(), old_values.end());
    std::vector<uint32_t> every(kInvocations);
    std::iota(every.begin(), every.end(), 0u);
    EXPECT_EQ(old_values, every);
    for (uint32_t group = 0; group < 4; ++group) {
        // 1 + 2 + ... + 64 in every workgroup, from its own zero-initialised counter.
        EXPECT_EQ(output[256 + group], 64u * 65u / 2u) << group;
    }
    const std::vector<uint32_t>& after = result[2];
    EXPECT_EQ(after[0], kInvocations);
    EXPECT_EQ(after[1], *std::max_element(input.begin(), input.end()));
    // The shader takes the minimum of the negated inputs, so it ends at minus the largest input.
    // The inputs are below 1000, so neither negation can overflow.
    EXPECT_EQ(Signed(after[2]),
              -static_cast<int32_t>(*std::max_element(input.begin(), input.end())));
    // i % 29 takes each value from 0 to 28 within 256 invocations, so exactly the low 29 bits end
    // up set.
    EXPECT_EQ(after[3], (1u << 29) - 1);
    EXPECT_EQ(after[4], 7u);
    EXPECT_EQ(after[5], 2 * kInvocations);
}

TEST_F(ComputeShaderTest, WorkgroupMemoryIsSharedAfterABarrierAndStartsAtZero) {
    // Each invocation stores its value, then reads its neighbours' after the barrier; a tree
    // reduction sums the workgroup; a workgroup array nobody writes reads as zero.
    constexpr uint32_t kGroups = 3;
    // The size is an exact multiple of the workgroup size, so the shader needs no early return for
    // surplus invocations.
    std::vector<uint32_t> input(64 * kGroups);
    for (uint32_t i = 0; i < input.size(); ++i) {
        input[i] = i * i + 3;
    }
    // The reduction halves the stride from 32 to 1, adding the upper half of the live entries onto
    // the lower half. In a round, invocations write only below `stride` and read partners at or
    // above it, so they do not race; the barrier then publishes the sums for the next round. It
    // stands outside the if because all 64 invocations must reach it. After six rounds sums[0]
    // holds the total, which each invocation copies to its row.
    std::vector<uint32_t> output = Run(R"(
        @group(0) @binding(0) var<storage, read> input : array<u32>;
        @group(0) @binding(1) var<storage, read_write> output : array<u32>;
        var<workgroup> values : array<u32, 64>;
        var<workgroup> sums : array<u32, 64>;
        var<workgroup> untouched : array<u32, 64>;
        @compute @workgroup_size(64)
        fn main(@builtin(global_invocation_id) id : vec3u,
                @builtin(local_invocation_index) local : u32) {
            values[local] = input[id.x];
            sums[local] = input[id.x];
            workgroupBarrier();
            output[4u * id.x] = values[63u - local] + values[(local + 1u) % 64u];
            for (var stride = 32u; stride > 0u; stride = stride / 2u) {
                if (local < stride) {
                    sums[local] = sums[local] + sums[local + stride];
                }
                workgroupBarrier();
            }
            output[4u * id.x + 1u] = sums[0];
            output[4u * id.x + 2u] = untouched[local];
            output[4u * id.x + 3u] = local;
        })",
                                       input, input.size() * 4, kGroups);
    // Sums are taken per group, so a workgroup that saw another's memory would produce the wrong
    // total.
    for (uint32_t group = 0; group < kGroups; ++group) {
        uint32_t sum = 0;
        for (uint32_t local = 0; local < 64; ++local) {
            sum += input[group * 64 + local];
        }
        for (uint32_t local = 0; local < 64; ++local) {
            SCOPED_TRACE(group * 64 + local);
            const uint32_t* row = &output[4 * (group * 64 + local)];
            EXPECT_EQ(row[0],
                      input[group * 64 + 63 - local] + input[group * 64 + (local + 1) % 64]);
            EXPECT_EQ(row[1], sum);
            EXPECT_EQ(row[2], 0u);
            EXPECT_EQ(row[3], local);
        }
    }
}

// With the driver's robust buffer access (the default where the adapter has it) reads past the
// end of a storage binding give zero and writes past it are dropped; without it the shader
// clamps the index into the binding. Either way nothing outside the binding changes.
class RobustnessTest : public ComputeShaderTest, public ::testing::WithParamInterface<bool> {
  protected:
    bool DriverRobustness() const { return GetParam(); }
    std::vector<const char*> DisabledToggles() const override {
        if (DriverRobustness()) {
            return {};
        }
        return {"vulkan_use_buffer_robust_access_2"};
    }
};

TEST_P(RobustnessTest, AccessesOutsideABindingStayInsideIt) {
    // The binding is 4 words at byte 256 of a buffer filled with a sentinel. Indices into a
    // function's fixed-size array are always clamped.
    constexpr uint32_t kSentinel = 0xDEADBEEF;
    std::vector<uint32_t> backing(128, kSentinel);
    for (uint32_t i = 0; i < 4; ++i) {
        // Word 64 is byte 256, where the binding begins. Sentinel words on both sides make a stray
        // write on either side visible.
        backing[64 + i] = 10 + i;
    }
    wgpu::Buffer buffer = MakeStorage(backing);
    // Covers the first and last valid index, the first one past the end, one past the binding but
    // beyond the whole buffer's end from there, and two huge values whose byte offset overflows 32
    // bits.
    std::vector<uint32_t> indices = {0, 3, 4, 5, 100, 0x7FFFFFFF, 0xFFFFFFFF};
    wgpu::Buffer index_buffer = MakeStorage(indices);
    wgpu::Buffer output = MakeStorage(std::vector<uint32_t>(indices.size() * 2 + 1, 0));
    // A single invocation does everything in order, so the reads see the initial data before the
    // stores at the end. The array length goes in the extra last word of the output.
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32>;
        @group(0) @binding(1) var<storage, read> indices : array<u32>;
        @group(0) @binding(2) var<storage, read_write> output : array<u32>;
        @compute @workgroup_size(1) fn main() {
            var local = array<u32, 4>(20u, 21u, 22u, 23u);
            let count = arrayLength(&indices);
            for (var i = 0u; i < count; i++) {
                output[2u * i] = data[indices[i]];
                output[2u * i + 1u] = local[indices[i]];
            }
            output[2u * count] = arrayLength(&data);
            // Out of bounds writes, after the reads.
            data[indices[2]] = 77u;
            data[indices[6]] = 78u;
        })");
    // The data binding covers just 16 of the buffer's 512 bytes, so arrayLength(&data) must report
    // 4 rather than the buffer's size.
    wgpu::BindGroup group = utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0),
                                                 {{0, buffer, 256, 16},
                                                  {1, index_buffer, 0, indices.size() * 4},
                                                  {2, output, 0, (indices.size() * 2 + 1) * 4}});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(pipeline);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> read = Read<uint32_t>(output, 0, indices.size() * 2 + 1);
    for (size_t i = 0; i < indices.size(); ++i) {
        SCOPED_TRACE(indices[i]);
        uint32_t clamped = std::min(indices[i], 3u);
        bool inside = indices[i] < 4;
        // For index 100 the driver path gives 0, while the clamping path reads the last element,
        // 10 + 3 = 13.
        EXPECT_EQ(read[2 * i], inside || !DriverRobustness() ? 10 + clamped : 0u);
        // The function's own array is not a buffer, so the expectation is the same in both modes:
        // index 100 gives 23.
        EXPECT_EQ(read[2 * i + 1], 20 + clamped);
    }
    EXPECT_EQ(read[indices.size() * 2], 4u);
    std::vector<uint32_t> after = Read<uint32_t>(buffer, 0, backing.size());
    std::vector<uint32_t> expected = backing;
    if (!DriverRobustness()) {
        // Clamping sends both stores, at indices 4 and 0xFFFFFFFF, to element 3, which is word 64
        // + 3 of the buffer. The 78 is stored last and replaces the 77. With driver robustness
        // both are dropped and the buffer is unchanged.
        expected[67] = 78;
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(,
                         RobustnessTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Turns the parameter into a readable test name suffix; the names
                             // must be distinct and contain no spaces.
                             return info.param ? "DriverRobustness" : "ShaderClamping";
                         });

}  // namespace
}  // namespace vorn::native::vulkan
