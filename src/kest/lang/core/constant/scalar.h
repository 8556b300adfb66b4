// ScalarBase and Scalar<T>: a constant number or boolean of one scalar type.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_SCALAR_H_
#define SRC_KEST_LANG_CORE_CONSTANT_SCALAR_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/number.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::core::constant {

/// Marks the scalar values, whatever their number type.
class ScalarBase : public Castable<ScalarBase, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::constant::ScalarBase);

    ScalarBase();
    ~ScalarBase() override;
};

namespace detail {

template <typename T>
inline constexpr const char* kScalarClassName = nullptr;
template <>
inline constexpr const char* kScalarClassName<AInt> =
    "kest::core::constant::Scalar<kest::core::AInt>";
template <>
inline constexpr const char* kScalarClassName<AFloat> =
    "kest::core::constant::Scalar<kest::core::AFloat>";
template <>
inline constexpr const char* kScalarClassName<i32> =
    "kest::core::constant::Scalar<kest::core::i32>";
template <>
inline constexpr const char* kScalarClassName<u32> =
    "kest::core::constant::Scalar<kest::core::u32>";
template <>
inline constexpr const char* kScalarClassName<f16> =
    "kest::core::constant::Scalar<kest::core::f16>";
template <>
inline constexpr const char* kScalarClassName<f32> =
    "kest::core::constant::Scalar<kest::core::f32>";
template <>
inline constexpr const char* kScalarClassName<bool> = "kest::core::constant::Scalar<bool>";

}  // namespace detail

/// The bit pattern of a floating-point number (AFloat, f32 or f16): the identity under which the
/// manager interns floating-point values, so that +0 and -0 (and each NaN) are values of their own.
template <typename F>
auto BitsOf(F number) {
    using Bits = std::conditional_t<sizeof(number.value) == 8, uint64_t, uint32_t>;
    return std::bit_cast<Bits>(number.value);
}

/// One number or boolean of type `type`. T is AInt, AFloat, i32, u32, f16, f32 or bool.
template <typename T>
class Scalar final : public Castable<Scalar<T>, ScalarBase> {
    static_assert(detail::kScalarClassName<T> != nullptr, "no scalar value of this number type");

  public:
    KEST_CLASS_RECORD_NAMED(Scalar, detail::kScalarClassName<T>);
    using SkipsDestructor = Scalar;

    Scalar(const core::type::Type* t, T v) : value(v), type(t) {
        if constexpr (kIsFloat) {
            KEST_ASSERT(std::isfinite(v.value));
        }
    }
    ~Scalar() override = default;

    const core::type::Type* Type() const override { return type; }
    const Value* Index(uint64_t) const override { return nullptr; }
    uint64_t NumElements() const override { return 1; }
    bool AllZero() const override { return IsZero(); }
    bool AnyZero() const override { return IsZero(); }
    uint64_t Hash() const override { return kest::Hash(type, Raw()); }

    // Defined in scalar.cc, which instantiates the seven scalar classes. (No `extern template`
    // here: with it, GCC 12 devirtualises calls on a just-constructed scalar to the pure virtual.)
    const Value* Clone(CloneContext& ctx) const override;

    Value::Internal InternalValue() const override {
        if constexpr (std::is_same_v<T, bool>) {
            return AInt(value ? 1 : 0);
        } else if constexpr (kIsFloat) {
            return AFloat(value.value);
        } else {
            return AInt(value.value);
        }
    }

    // The value first: one of four bytes or fewer takes the room the object's header leaves
    // before the type, and the scalar is 8 bytes smaller.
    const T value;
    const core::type::Type* const type;

  private:
    static constexpr bool kIsFloat =
        std::is_same_v<T, f32> || std::is_same_v<T, f16> || std::is_same_v<T, AFloat>;

    // What the hash covers: the bits of a floating-point value, the number or bool otherwise.
    auto Raw() const {
        if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (kIsFloat) {
            return BitsOf(value);
        } else {
            return value.value;
        }
    }

    bool IsZero() const {
        if constexpr (std::is_same_v<T, bool>) {
            return !value;
        } else {
            return value.value == 0;
        }
    }
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_SCALAR_H_
