// Bit scans, powers of two, alignment and rounding, and half-precision conversions.

#ifndef SRC_VORN_COMMON_MATH_H_
#define SRC_VORN_COMMON_MATH_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vorn {

/// Index of the lowest set bit; `value` must not be 0 (32 is returned for 0).
inline uint32_t LowestSetBitIndex(uint32_t value) {
    return static_cast<uint32_t>(std::countr_zero(value));
}

/// Index of the highest set bit, the floor of log2; 0 for 0.
inline uint32_t Log2(uint32_t value) {
    return value == 0 ? 0 : static_cast<uint32_t>(31 - std::countl_zero(value));
}
inline uint32_t Log2(uint64_t value) {
    return value == 0 ? 0 : static_cast<uint32_t>(63 - std::countl_zero(value));
}

/// The smallest power of two that is at least `value`: 1 below 2. `value` must be at most 2^63
/// (0 is returned above).
inline uint64_t NextPowerOfTwo(uint64_t value) {
    if (value < 2) {
        return 1;
    }
    uint32_t exponent = 64 - static_cast<uint32_t>(std::countl_zero(value - 1));
    return exponent < 64 ? uint64_t(1) << exponent : 0;
}

/// Whether exactly one bit is set; false for 0.
inline bool IsPowerOfTwo(uint64_t value) {
    return std::has_single_bit(value);
}

/// `alignment` is a power of two.
inline bool IsAligned(uint64_t value, uint64_t alignment) {
    return (value & (alignment - 1)) == 0;
}
inline bool IsAligned(uint32_t value, uint32_t alignment) {
    return (value & (alignment - 1)) == 0;
}
inline bool IsAligned(const void* pointer, size_t alignment) {
    return (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
}

/// `value` raised to the next multiple of `multiple`, which must not be 0.
inline uint64_t RoundUp(uint64_t value, uint64_t multiple) {
    uint64_t raised = value + multiple - 1;
    return raised - raised % multiple;
}

/// The bits of the half-precision float nearest to `value` (ties to even). NaNs give 0x7FFF
/// whatever their sign; 65520 and above give infinity.
uint16_t Float32ToFloat16(float value);

/// The value of half-precision bits. Half infinities and NaNs give large finite values (65536
/// and above), not infinities.
float Float16ToFloat32(uint16_t half);

inline bool IsFloat16NaN(uint16_t half) {
    return (half & 0x7FFF) > 0x7C00;
}

/// Decodes an sRGB-encoded value, clamped to [0, 1].
float SRGBToLinear(float value);

}  // namespace vorn

#endif  // SRC_VORN_COMMON_MATH_H_
