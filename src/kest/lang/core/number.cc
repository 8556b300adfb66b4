// f16 quantization and its conversions to and from binary16 bit patterns.

#include "kest/lang/core/number.h"

#include <bit>
#include <cmath>
#include <limits>

#include "kest/utils/ice/ice.h"

namespace kest::core {
namespace {

constexpr float kF16Highest = 65504.0f;
constexpr float kF16Lowest = -65504.0f;
constexpr float kF16SmallestNormal = 0x1p-14f;
constexpr float kF16SmallestSubnormal = 0x1p-24f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

constexpr uint32_t kF32SignMask = 0x80000000u;
constexpr uint32_t kF32ExponentMask = 0x7f800000u;
constexpr uint32_t kF32MantissaMask = 0x007fffffu;
constexpr uint32_t kF32MantissaBits = 23;
constexpr uint32_t kF32BiasedExponentNaN = 255;

constexpr uint16_t kF16SignMask = 0x8000u;
constexpr uint16_t kF16ExponentMask = 0x7c00u;
constexpr uint16_t kF16MantissaMask = 0x03ffu;
constexpr uint32_t kF16MantissaBits = 10;
constexpr uint16_t kF16PositiveInfinity = 0x7c00u;
constexpr uint16_t kF16NegativeInfinity = 0xfc00u;
constexpr uint16_t kF16NaN = 0x7e00u;

// A float's biased exponent minus this is the biased exponent of the same half.
constexpr uint32_t kF32ToF16ExponentBias = 127 - 15;
// Biased float exponents of the halves: normals from 2^-14 to 2^15, subnormals from 2^-24 to
// 2^-15.
constexpr uint32_t kMinF32BiasedExpForF16NormalNumber = 113;
constexpr uint32_t kMaxF32BiasedExpForF16NormalNumber = 142;
constexpr uint32_t kMinF32BiasedExpForF16SubnormalNumber = 103;
constexpr uint32_t kMaxF32BiasedExpForF16SubnormalNumber = 112;
// In a float of biased exponent e, 2^-24 is mantissa bit (126 - e), counting the implicit bit as
// bit 23. A subnormal half keeps the bits down to 2^-24, so the (126 - e) bits below it go.
constexpr uint32_t kF16SubnormalDiscardBase = 126;

constexpr uint32_t kF32QuietNaN = 0x7fc00000u;

uint32_t BiasedExponent(uint32_t bits) {
    return (bits & kF32ExponentMask) >> kF32MantissaBits;
}

}  // namespace

float f16::Quantize(float v) {
    if (v > kF16Highest) {
        return kInfinity;
    }
    if (v < kF16Lowest) {
        return -kInfinity;
    }
    if (v == 0.0f) {
        return v;  // Keeps the sign of -0.
    }
    uint32_t bits = std::bit_cast<uint32_t>(v);
    const uint32_t biased_exponent_original = BiasedExponent(bits);
    if (biased_exponent_original == kF32BiasedExponentNaN) {
        return v;
    }
    const float magnitude = std::fabs(v);
    if (magnitude >= kF16SmallestNormal) {
        constexpr uint32_t kDiscardedMantissa = (1u << (kF32MantissaBits - kF16MantissaBits)) - 1;
        return std::bit_cast<float>(bits & ~kDiscardedMantissa);
    }
    if (magnitude < kF16SmallestSubnormal) {
        return v > 0.0f ? 0.0f : -0.0f;
    }
    const uint32_t discard_bits = kF16SubnormalDiscardBase - biased_exponent_original;
    KEST_ASSERT((kMinF32BiasedExpForF16SubnormalNumber <= biased_exponent_original) &&
                (biased_exponent_original <= kMaxF32BiasedExpForF16SubnormalNumber));
    KEST_ASSERT((14 <= discard_bits) && (discard_bits <= kF32MantissaBits));
    // Masking with a shift of 32 or more would be undefined; keep the shift in range even when the
    // checks above failed.
    const uint32_t discard_mask = discard_bits >= 32 ? ~0u : (1u << discard_bits) - 1;
    bits &= ~discard_mask;
    return std::bit_cast<float>(bits);
}

uint16_t f16::BitsRepresentation() const {
    if (std::isnan(value)) {
        return kF16NaN;
    }
    if (std::isinf(value)) {
        return value > 0.0f ? kF16PositiveInfinity : kF16NegativeInfinity;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits & kF32SignMask) >> 16);
    if (value == 0.0f) {
        return sign;
    }
    const uint32_t biased_exponent = BiasedExponent(bits);
    const uint32_t mantissa = bits & kF32MantissaMask;
    if (biased_exponent >= kMinF32BiasedExpForF16NormalNumber &&
        biased_exponent <= kMaxF32BiasedExpForF16NormalNumber) {
        const uint32_t f16_exp_part = (biased_exponent - kF32ToF16ExponentBias) << kF16MantissaBits;
        KEST_ASSERT((f16_exp_part & ~kF16ExponentMask) == 0);
        const uint32_t f16_mantissa_part = mantissa >> (kF32MantissaBits - kF16MantissaBits);
        return static_cast<uint16_t>(sign | f16_exp_part | f16_mantissa_part);
    }
    if (biased_exponent >= kMinF32BiasedExpForF16SubnormalNumber &&
        biased_exponent <= kMaxF32BiasedExpForF16SubnormalNumber) {
        const uint32_t implicit_bit = 1u << kF32MantissaBits;
        const uint32_t f16_mantissa_part =
            (mantissa | implicit_bit) >> (kF16SubnormalDiscardBase - biased_exponent);
        return static_cast<uint16_t>(sign | f16_mantissa_part);
    }
    KEST_UNREACHABLE;
    return kF16NaN;
}

f16 f16::FromBits(uint16_t bits) {
    f16 result;
    if (bits == kF16PositiveInfinity) {
        result.value = kInfinity;
        return result;
    }
    if (bits == kF16NegativeInfinity) {
        result.value = -kInfinity;
        return result;
    }
    const uint32_t exponent_field = (bits & kF16ExponentMask) >> kF16MantissaBits;
    uint32_t mantissa = bits & kF16MantissaMask;
    if (exponent_field == (kF16ExponentMask >> kF16MantissaBits) && mantissa != 0) {
        result.value = std::bit_cast<float>(kF32QuietNaN);
        return result;
    }
    const uint32_t sign = (bits & kF16SignMask) ? kF32SignMask : 0;
    uint32_t f32_bits = sign;
    if (exponent_field != 0) {
        f32_bits |= (exponent_field + kF32ToF16ExponentBias) << kF32MantissaBits;
        f32_bits |= mantissa << (kF32MantissaBits - kF16MantissaBits);
    } else if (mantissa != 0) {
        // A subnormal half is a normal float: move the highest set bit up to the implicit-bit
        // position, one step of the exponent per place.
        uint32_t biased_exponent = kMinF32BiasedExpForF16NormalNumber;
        while ((mantissa & (1u << kF16MantissaBits)) == 0) {
            mantissa <<= 1;
            biased_exponent--;
        }
        mantissa &= kF16MantissaMask;
        f32_bits |= biased_exponent << kF32MantissaBits;
        f32_bits |= mantissa << (kF32MantissaBits - kF16MantissaBits);
    }
    result.value = Quantize(std::bit_cast<float>(f32_bits));
    return result;
}

}  // namespace kest::core
