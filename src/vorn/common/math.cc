// Conversions between float and half-precision bits, and sRGB to linear.

#include "vorn/common/math.h"

#include <cmath>

namespace vorn {

uint16_t Float32ToFloat16(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint32_t magnitude = bits & 0x7FFFFFFF;
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);

    if (magnitude > 0x7F800000) {
        return 0x7FFF;
    }
    if (magnitude >= 0x47FFF000) {
        // Rounds past the largest half (65504).
        return sign | 0x7C00;
    }
    if (magnitude > 0x387FFFFF) {
        // A normal half: adding 0x08000000 re-biases the exponent from 127 to 15 (the bits that
        // carry out are dropped by the shift), and 0xFFF plus the kept lowest bit rounds to
        // nearest, ties to even.
        return sign | static_cast<uint16_t>((bits + 0x08000FFF + ((bits >> 13) & 1)) >> 13);
    }
    if (magnitude < 0x2D000000) {
        // Below half the smallest half subnormal.
        return sign;
    }
    // A half subnormal: restore the implicit bit and shift the mantissa into place.
    uint32_t exponent = magnitude >> 23;
    uint32_t mantissa = ((bits & 0x7FFFFF) | 0x800000) >> (113 - exponent);
    return sign | static_cast<uint16_t>((mantissa + 0xFFF + ((mantissa >> 13) & 1)) >> 13);
}

float Float16ToFloat32(uint16_t half) {
    uint32_t bits =
        (static_cast<uint32_t>(half & 0x7FFF) << 13) | (static_cast<uint32_t>(half & 0x8000) << 16);
    // The shifted bits are the half's value scaled by 2^-112 (the difference of the exponent
    // biases); scaling back is exact for every finite half, subnormals included.
    return std::bit_cast<float>(bits) * 0x1p112f;
}

float SRGBToLinear(float value) {
    if (value <= 0.0f) {
        return 0.0f;
    }
    if (value > 1.0f) {
        return 1.0f;
    }
    if (value < 0.04045f) {
        return value / 12.92f;
    }
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

}  // namespace vorn
