// Number: the numeric values AInt, AFloat, i32, u32, f32 and f16, and the clamping cast.

#ifndef SRC_KEST_LANG_CORE_NUMBER_H_
#define SRC_KEST_LANG_CORE_NUMBER_H_

#include <cstdint>
#include <limits>
#include <type_traits>

#include "kest/utils/math/hash.h"

namespace kest::core {

namespace detail {

/// Selects the 16-bit float instance of Number, whose value is kept in a 32-bit float.
struct NumberKindF16 {};

/// `v` converted to T as a static_cast would, except where that cast is undefined: a
/// floating-point `v` beyond the range of an integer T is clamped to the range, and a NaN gives
/// 0, as the shader language converts floats to integers.
template <typename T, typename U>
constexpr T ClampingCast(U v) {
    if constexpr (std::is_floating_point_v<U> && std::is_integral_v<T> &&
                  !std::is_same_v<T, bool>) {
        if (v != v) {  // NaN
            return T(0);
        }
        if (v <= static_cast<U>(std::numeric_limits<T>::lowest())) {
            return std::numeric_limits<T>::lowest();
        }
        // In U the maximum may round up to the next power of two; anything below that fits T.
        if (v >= static_cast<U>(std::numeric_limits<T>::max())) {
            return std::numeric_limits<T>::max();
        }
    }
    return static_cast<T>(v);
}

}  // namespace detail

/// A numeric value of the shader language: the element of a constant scalar and the operand of
/// constant evaluation. A plain value type; the instances below are the only ones used.
template <typename T>
struct Number {
    static_assert(std::is_arithmetic_v<T>);

    using type = T;

    constexpr Number() = default;

    /// Converts `v` to T as a static_cast would; a float beyond the range of an integer T is
    /// clamped to it (see detail::ClampingCast).
    template <typename U>
    requires std::is_arithmetic_v<U>
    constexpr explicit Number(U v) : value(detail::ClampingCast<T>(v)) {}

    /// IEEE equality for the floating-point kinds: +0 equals -0 and a NaN equals nothing.
    constexpr bool operator==(const Number& other) const { return value == other.value; }

    /// The byte hash of `value`; both floating-point zeros hash as +0, as they compare equal.
    constexpr uint64_t HashCode() const { return StdHash<T>{}(value); }

    T value = {};
};

/// The 16-bit float: `value` always holds a value that IEEE 754 binary16 can represent (or a
/// NaN), because every construction passes through Quantize.
template <>
struct Number<detail::NumberKindF16> {
    using type = float;

    /// +0.
    constexpr Number() = default;

    /// The binary16 value of `v` converted to float, taken toward zero (see Quantize).
    template <typename U>
    requires std::is_arithmetic_v<U>
    explicit Number(U v) : value(Quantize(static_cast<float>(v))) {}

    /// The binary16 value nearest to `v` toward zero. Magnitudes above the largest finite half
    /// (65504) become an infinity of the same sign and magnitudes below the smallest subnormal
    /// (2^-24) a zero of the same sign; zeros, infinities and NaNs pass unchanged.
    static float Quantize(float v);

    /// The f16 whose binary16 pattern is `bits`. Every NaN pattern gives the positive quiet NaN.
    static Number FromBits(uint16_t bits);

    /// The binary16 pattern of this value; every NaN gives 0x7E00.
    uint16_t BitsRepresentation() const;

    constexpr bool operator==(const Number& other) const { return value == other.value; }

    /// The byte hash of `value`; both zeros hash as +0, as they compare equal.
    constexpr uint64_t HashCode() const { return StdHash<float>{}(value); }

    float value = 0.0f;
};

/// Abstract integer: untyped integer literals and their constant arithmetic.
using AInt = Number<int64_t>;
/// Abstract float: untyped floating-point literals and their constant arithmetic.
using AFloat = Number<double>;
using i32 = Number<int32_t>;
using u32 = Number<uint32_t>;
using f32 = Number<float>;
using f16 = Number<detail::NumberKindF16>;

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_NUMBER_H_
