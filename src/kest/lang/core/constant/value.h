// constant::Value: the immutable, interned compile-time value of an expression.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_VALUE_H_
#define SRC_KEST_LANG_CORE_CONSTANT_VALUE_H_

#include <cstdint>
#include <type_traits>
#include <variant>

#include "kest/lang/core/constant/clone_context.h"
#include "kest/lang/core/constant/node.h"
#include "kest/lang/core/number.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::core::constant {

/// The compile-time value of an expression: a scalar, a splat or a composite. Values are
/// immutable and unique per manager, so equal values of one manager are one object.
class Value : public Castable<Value, Node> {
  public:
    KEST_CLASS_RECORD(kest::core::constant::Value);

    /// The value of a scalar as it takes part in comparisons and conversions.
    using Internal = std::variant<std::monostate, AInt, AFloat>;

    Value();
    ~Value() override;

    virtual const core::type::Type* Type() const = 0;

    /// Element `i`, or null when there is none (always for a scalar).
    virtual const Value* Index(uint64_t i) const = 0;

    virtual uint64_t NumElements() const = 0;

    /// True when every leaf of the value is zero.
    virtual bool AllZero() const = 0;

    /// True when some leaf of the value is zero.
    virtual bool AnyZero() const = 0;

    /// Consistent with `Equal`: equal values hash alike.
    virtual uint64_t Hash() const = 0;

    /// The equivalent value made in the destination manager of `ctx`.
    virtual const Value* Clone(CloneContext& ctx) const = 0;

    /// A scalar's value widened to AInt or AFloat; nothing for composites and splats.
    virtual Internal InternalValue() const = 0;

    /// Deep equality: same type and equal elements, whatever the shapes. Floating-point scalars
    /// are equal when their bits are, so +0 and -0 differ; this is the identity of interning.
    bool Equal(const Value* other) const;

    /// As `Equal`, for a non-null `other` already known to hash alike (the interning table
    /// compares stored hashes first): the hashes are not computed again.
    bool EqualWithSameHash(const Value* other) const;

    /// The scalar value converted to T; zero for composites and splats.
    template <typename T>
    T ValueAs() const {
        return std::visit(
            [](auto internal) -> T {
                if constexpr (std::is_same_v<decltype(internal), std::monostate>) {
                    return T(0);
                } else {
                    return T(core::detail::ClampingCast<typename RawOf<T>::type>(internal.value));
                }
            },
            InternalValue());
    }

  private:
    template <typename T>
    struct RawOf {
        using type = T;
    };
    template <typename T>
    struct RawOf<Number<T>> {
        using type = typename Number<T>::type;
    };
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_VALUE_H_
