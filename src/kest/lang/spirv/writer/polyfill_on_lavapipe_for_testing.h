// Test support: the lavapipe device of the writers' tests, and the table of the
// builtins that the writers' chains polyfill, with their edge inputs and the standard library's
// results. The SPIR-V writer's test and the HLSL writer's test run the same table.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::writer::lavapipe {

// Each builtin is exercised by a small compute shader whose result, one 32-bit word per input, can
// be set against a value computed in C++ from the same operands. Operands and results travel as
// raw u32 patterns, so signed and float values are reinterpreted at both ends and compared bit for
// bit. A case's body goes through the shader template, the SPIR-V made from that text goes to the
// device's run together with the case's inputs, and word i of the output belongs to input i. The
// template and the run share a fixed contract: bindings 0 and 1, a workgroup size of 64 and four
// words per input.
inline constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
inline constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

/// Four 32-bit operands of one invocation; the shader reads them as a vec4<u32>.
struct Operands {
    // The zero defaults let a unary builtin's input be written as {v}. The struct must stay four
    // tightly packed words, because Run copies it bytewise into an array of vec4<u32>.
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
};

// Keeps the two's complement pattern: -1 becomes 0xffffffff.
inline uint32_t Bits(int32_t v) {
    return static_cast<uint32_t>(v);
}
// Reinterprets the pattern instead of converting the value, so -0.0f gives 0x80000000 and not 0.
inline uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}
inline int32_t Signed(uint32_t v) {
    return static_cast<int32_t>(v);
}
inline float Float(uint32_t v) {
    return std::bit_cast<float>(v);
}

/// The lavapipe device of the writers' tests, with the run that the table of builtins needs.
class Lavapipe : public test::Lavapipe {
  public:
    /// Runs `spirv`'s entry point "main" with workgroups of 64 invocations over `inputs` (bound
    /// at 0) and gives what it wrote into the output buffer (bound at 1, one u32 per input);
    /// empty when it could not run. With `sizes`, a uniform buffer bound at 2 holds the byte
    /// sizes of the two, as a vec4<u32> whose x and y are those of bindings 0 and 1.
    std::vector<uint32_t> Run(const std::vector<uint32_t>& spirv,
                              const std::vector<Operands>& inputs,
                              bool sizes = false) {
        std::vector<test::BoundBuffer> buffers(sizes ? 3 : 2);
        buffers[0].binding = 0;
        // Four words per input make exactly the bytes that the memcpy below writes; a field added
        // to Operands would overrun this buffer.
        buffers[0].words.resize(inputs.size() * 4);
        std::memcpy(buffers[0].words.data(), inputs.data(), inputs.size() * sizeof(Operands));
        buffers[1].binding = 1;
        // The nonzero fill differs from 0, which is a correct result for many inputs and would
        // hide an invocation that wrote nothing.
        buffers[1].words.assign(inputs.size(), 0xdeadbeefu);
        if (sizes) {
            buffers[2].binding = 2;
            buffers[2].uniform = true;
            // Byte sizes, not element counts: 34 inputs give 544 and 136. The two zeros fill the
            // vec4<u32>.
            buffers[2].words = {static_cast<uint32_t>(inputs.size() * sizeof(Operands)),
                                static_cast<uint32_t>(inputs.size() * sizeof(uint32_t)), 0, 0};
        }
        // Rounds up to whole workgroups: 65 inputs need (65 + 63) / 64 = 2 groups, so 128
        // invocations run. The shader's test against arrayLength keeps the 63 surplus ones from
        // reading or writing.
        if (!test::Lavapipe::Run(spirv, buffers,
                                 static_cast<uint32_t>((inputs.size() + 63) / 64))) {
            return {};
        }
        return buffers[1].words;
    }
};

/// One builtin: the WGSL body of `fn f(a : u32, b : u32, c : u32, d : u32) -> u32`, its result
/// from the C++ standard library, and the inputs it runs on.
struct Case {
    const char* name;
    // Pasted between the braces of f, so it must be whole statements that return a u32; signed and
    // float results need a bitcast.
    const char* body;
    // Must be defined in C++ for each element of inputs, including those where the plain C++
    // operator would be undefined.
    std::function<uint32_t(const Operands&)> expected;
    std::vector<Operands> inputs;
};

inline const uint32_t kU32s[] = {0u,          1u,          2u,          3u,          7u,
                                 8u,          0x10u,       0xffu,       0x100u,      0xffffu,
                                 0x10000u,    0x00f00000u, 0x12345678u, 0x7fffffffu, 0x80000000u,
                                 0x80000001u, 0xfffffffeu, 0xffffffffu};

inline const int32_t kI32s[] = {0,       1,           -1,      -2,         2,       3,
                                -3,      7,           -7,      0x1234,     -0x1234, 0xf000,
                                kMinI32, kMinI32 + 1, kMaxI32, kMaxI32 - 1};

/// Bit offsets and counts: inside, at and beyond the 32 bits, and values that wrap a sum.
inline const uint32_t kPositions[] = {0u, 1u, 4u, 8u, 28u, 31u, 32u, 33u, 0x7fffffffu, 0xffffffffu};

inline std::vector<Operands> Singles() {
    std::vector<Operands> inputs;
    for (uint32_t v : kU32s) {
        inputs.push_back({v});
    }
    for (int32_t v : kI32s) {
        inputs.push_back({Bits(v)});
    }
    return inputs;
}

// The full cross product, 16 * 16 = 256 inputs, which includes zero divisors and kMinI32 with -1,
// the one signed quotient that overflows.
inline std::vector<Operands> SignedPairs() {
    std::vector<Operands> inputs;
    for (int32_t a : kI32s) {
        for (int32_t b : kI32s) {
            inputs.push_back({Bits(a), Bits(b)});
        }
    }
    return inputs;
}

inline std::vector<Operands> UnsignedPairs() {
    std::vector<Operands> inputs;
    for (uint32_t a : kU32s) {
        for (uint32_t b : kU32s) {
            inputs.push_back({a, b});
        }
    }
    return inputs;
}

/// A value with each position and count.
inline std::vector<Operands> BitFields() {
    std::vector<Operands> inputs;
    for (uint32_t e : {0x12345678u, 0xf0f0f0f0u, 0x80000000u}) {
        for (uint32_t offset : kPositions) {
            for (uint32_t count : kPositions) {
                // The complement of e travels in d, where insertBits takes it as the new bits; the
                // extractBits cases ignore it. The three loops give 3 * 10 * 10 = 300 inputs.
                inputs.push_back({e, offset, count, ~e});
            }
        }
    }
    return inputs;
}

/// Floats around the limits of the integer types; with `subnormal`, also a value that a device
/// may flush to zero.
inline std::vector<Operands> Floats(bool subnormal) {
    // The nextafter calls give the closest floats on the near or far side of a limit: 2147483520
    // below 2^31, -2147483904 beyond -2^31 and 4294967040 below 2^32. There is no NaN, which the
    // saturating conversions below could not take.
    std::vector<float> inputs = {0.0f,
                                 -0.0f,
                                 0.5f,
                                 -0.5f,
                                 1.0f,
                                 1.5f,
                                 -1.5f,
                                 std::nextafter(2147483648.0f, 0.0f),
                                 2147483648.0f,
                                 -2147483648.0f,
                                 std::nextafter(-2147483648.0f, -kInf),
                                 3.0e9f,
                                 -3.0e9f,
                                 std::nextafter(4294967296.0f, 0.0f),
                                 4294967296.0f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 kInf,
                                 -kInf};
    if (subnormal) {
        // Converts to integer 0 whether flushed or not, so the conversions can use it. The result
        // of saturate would show the difference, so that case leaves it out.
        inputs.push_back(1.0e-40f);
    }
    std::vector<Operands> operands;
    for (float v : inputs) {
        operands.push_back({Bits(v)});
    }
    return operands;
}

/// extractBits with the offset and count clamped to the 32 bits.
inline uint32_t ExtractBits(uint32_t e, uint32_t offset, uint32_t count, bool is_signed) {
    const uint32_t o = std::min(offset, 32u);
    // Clamping against what remains after the offset avoids the sum offset + count, which could
    // wrap. Offset 28 with count 8 gives o = 28 and c = 4.
    const uint32_t c = std::min(count, 32u - o);
    // An empty field has no sign bit, and c - 1 below would wrap to a shift far past the width.
    if (c == 0) {
        return 0;
    }
    // The mask is built in 64 bits because c may be 32, a shift that is undefined on a 32-bit
    // value.
    const uint64_t field = (static_cast<uint64_t>(e) >> o) & ((uint64_t{1} << c) - 1);
    if (is_signed && (field >> (c - 1)) != 0) {
        // Sign extension: sets the bits above the field. For 0xf0f0f0f0 at offset 28 with count 4
        // the field is 0xf and the result 0xffffffff.
        return static_cast<uint32_t>(field | ~((uint64_t{1} << c) - 1));
    }
    return static_cast<uint32_t>(field);
}

inline uint32_t InsertBits(uint32_t e, uint32_t newbits, uint32_t offset, uint32_t count) {
    const uint32_t o = std::min(offset, 32u);
    const uint32_t c = std::min(count, 32u - o);
    // A count of 0 gives an empty mask, so e comes back unchanged without a special case. With e =
    // 0x12345678, newbits = 0xedcba987, offset 28 and count 8, c is 4, the mask is 0xf0000000 and
    // the result 0x72345678.
    const uint64_t mask = ((uint64_t{1} << c) - 1) << o;
    return static_cast<uint32_t>((e & ~mask) | ((static_cast<uint64_t>(newbits) << o) & mask));
}

inline uint32_t FirstLeadingBitSigned(int32_t v) {
    // Inverting a negative value turns the search for the highest bit that differs from the sign
    // into one for the highest set bit: -2 becomes 1 and gives 0. Both 0 and -1 become 0, which
    // has no such bit and gives kMaxU32.
    const uint32_t x = static_cast<uint32_t>(v < 0 ? ~v : v);
    return x == 0 ? kMaxU32 : static_cast<uint32_t>(std::bit_width(x) - 1);
}

inline uint32_t SaturatingToI32(float v) {
    // The bound is 2^31 because kMaxI32 has no exact float. The lower test is strict since -2^31
    // is itself an i32. Both must precede the cast, which is undefined out of range; v must not be
    // NaN.
    if (v >= 2147483648.0f) {
        return Bits(kMaxI32);
    }
    if (v < -2147483648.0f) {
        return Bits(kMinI32);
    }
    return Bits(static_cast<int32_t>(v));
}

inline uint32_t SaturatingToU32(float v) {
    if (v >= 4294967296.0f) {
        return kMaxU32;
    }
    // Values between -1 and 0 may reach the cast, since truncation makes them 0; from -1 down the
    // cast would be undefined.
    if (v <= -1.0f) {
        return 0;
    }
    return static_cast<uint32_t>(v);
}

inline std::vector<Case> Cases() {
    return {
        {"countLeadingZeros u32", "return countLeadingZeros(a);",
         [](const Operands& v) { return static_cast<uint32_t>(std::countl_zero(v.a)); }, Singles()},
        {"countLeadingZeros i32", "return bitcast<u32>(countLeadingZeros(bitcast<i32>(a)));",
         [](const Operands& v) { return static_cast<uint32_t>(std::countl_zero(v.a)); }, Singles()},
        {"countTrailingZeros", "return countTrailingZeros(a);",
         [](const Operands& v) { return static_cast<uint32_t>(std::countr_zero(v.a)); }, Singles()},
        {"firstLeadingBit u32", "return firstLeadingBit(a);",
         [](const Operands& v) {
             return v.a == 0 ? kMaxU32 : static_cast<uint32_t>(std::bit_width(v.a) - 1);
         },
         Singles()},
        {"firstLeadingBit i32", "return bitcast<u32>(firstLeadingBit(bitcast<i32>(a)));",
         [](const Operands& v) { return FirstLeadingBitSigned(Signed(v.a)); }, Singles()},
        {"firstTrailingBit", "return firstTrailingBit(a);",
         [](const Operands& v) {
             // countr_zero gives 32 for zero, where the builtin gives all ones, so zero is handled
             // apart.
             return v.a == 0 ? kMaxU32 : static_cast<uint32_t>(std::countr_zero(v.a));
         },
         Singles()},
        {"extractBits u32", "return extractBits(a, b, c);",
         [](const Operands& v) { return ExtractBits(v.a, v.b, v.c, false); }, BitFields()},
        {"extractBits i32", "return bitcast<u32>(extractBits(bitcast<i32>(a), b, c));",
         [](const Operands& v) { return ExtractBits(v.a, v.b, v.c, true); }, BitFields()},
        {"insertBits", "return insertBits(a, d, b, c);",
         [](const Operands& v) { return InsertBits(v.a, v.d, v.b, v.c); }, BitFields()},
        {"i32 division", "return bitcast<u32>(bitcast<i32>(a) / bitcast<i32>(b));",
         [](const Operands& v) {
             const int32_t a = Signed(v.a);
             const int32_t b = Signed(v.b);
             // WGSL defines both exceptions to yield the dividend, while C++ leaves them
             // undefined, so they are picked out before dividing.
             return Bits(b == 0 || (a == kMinI32 && b == -1) ? a : a / b);
         },
         SignedPairs()},
        {"i32 remainder", "return bitcast<u32>(bitcast<i32>(a) % bitcast<i32>(b));",
         [](const Operands& v) {
             const int32_t a = Signed(v.a);
             const int32_t b = Signed(v.b);
             // The same two exceptions leave a remainder of 0.
             return Bits(b == 0 || (a == kMinI32 && b == -1) ? 0 : a % b);
         },
         SignedPairs()},
        {"u32 division and remainder", "return (a / b) ^ ((a % b) << 16u);",
         [](const Operands& v) {
             const uint32_t quotient = v.b == 0 ? v.a : v.a / v.b;
             const uint32_t remainder = v.b == 0 ? 0 : v.a % v.b;
             // Folds both results into one word, as the body does: 7 and 3 give 2 ^ (1 << 16) =
             // 0x10002. The upper half of a large remainder is shifted out.
             return quotient ^ (remainder << 16);
         },
         UnsignedPairs()},
        {"shifts", "return (a << b) ^ bitcast<u32>(bitcast<i32>(a) >> b) ^ (a >> (b + 1u));",
         [](const Operands& v) {
             // WGSL takes a shift amount modulo 32, and C++ leaves 32 or more undefined, hence the
             // masks.
             const uint32_t left = v.a << (v.b & 31);
             const uint32_t arithmetic = Bits(Signed(v.a) >> (v.b & 31));
             // The sum may wrap, as in the shader: b = 0xffffffff shifts by 31 above and by 0
             // here.
             const uint32_t logical = v.a >> ((v.b + 1) & 31);
             return left ^ arithmetic ^ logical;
         },
         UnsignedPairs()},
        {"clamp i32",
         "return bitcast<u32>(clamp(bitcast<i32>(a), min(bitcast<i32>(b), bitcast<i32>(c)), "
         "max(bitcast<i32>(b), bitcast<i32>(c))));",
         [](const Operands& v) {
             // Ordering the bounds as the body does keeps low <= high, which std::clamp requires.
             const int32_t low = std::min(Signed(v.b), Signed(v.c));
             const int32_t high = std::max(Signed(v.b), Signed(v.c));
             return Bits(std::clamp(Signed(v.a), low, high));
         },
         [] {
             std::vector<Operands> inputs;
             for (Operands pair : SignedPairs()) {
                 // Negated as unsigned, so kMinI32 maps to itself without overflow and makes both
                 // bounds equal. Otherwise b is the upper bound when positive and the lower one
                 // when negative, so both orders are tried.
                 pair.c = 0u - pair.b;
                 inputs.push_back(pair);
             }
             return inputs;
         }()},
        {"f32 to i32", "return bitcast<u32>(i32(bitcast<f32>(a)));",
         [](const Operands& v) { return SaturatingToI32(Float(v.a)); }, Floats(true)},
        {"f32 to u32", "return u32(bitcast<f32>(a));",
         [](const Operands& v) { return SaturatingToU32(Float(v.a)); }, Floats(true)},
        // Adding zero makes a -0.0 result +0.0, whichever zero the clamp gives.
        {"saturate", "return bitcast<u32>(saturate(bitcast<f32>(a)) + 0.0);",
         [](const Operands& v) { return Bits(std::clamp(Float(v.a), 0.0f, 1.0f) + 0.0f); },
         Floats(false)},
    };
}

// The body is inserted as it stands, with a, b, c and d in scope. The bindings and the workgroup
// size must change together with Run, which computes its group count from 64.
inline std::string Shader(const char* body) {
    return std::string(R"(
@group(0) @binding(0) var<storage, read> operands : array<vec4<u32>>;
@group(0) @binding(1) var<storage, read_write> results : array<u32>;

fn f(a : u32, b : u32, c : u32, d : u32) -> u32 {
  )") + body +
           R"(
}

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let i = id.x;
  if (i < arrayLength(&results)) {
    let v = operands[i];
    results[i] = f(v.x, v.y, v.z, v.w);
  }
}
)";
}

}  // namespace kest::spirv::writer::lavapipe

#endif  // SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_
