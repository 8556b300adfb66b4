// EnumSet: a set of enumeration values kept as bits of one 64-bit mask.

#ifndef SRC_KEST_UTILS_CONTAINERS_ENUM_SET_H_
#define SRC_KEST_UTILS_CONTAINERS_ENUM_SET_H_

#include <bit>
#include <cstdint>
#include <type_traits>

#include "kest/utils/text/string_stream.h"

namespace kest {

/// A set of values of the enumeration E, kept in one 64-bit mask: value v is a member when bit v
/// is set. E's values must be below 64; a value beyond that can be neither added nor found.
template <typename E>
class EnumSet {
    static_assert(std::is_enum_v<E>, "EnumSet holds values of an enumeration");

  public:
    /// Visits the members in increasing order of value.
    class Iterator {
      public:
        E operator*() const { return static_cast<E>(std::countr_zero(remaining_)); }
        Iterator& operator++() {
            remaining_ &= remaining_ - 1;
            return *this;
        }
        bool operator==(const Iterator& other) const { return remaining_ == other.remaining_; }
        bool operator!=(const Iterator& other) const { return remaining_ != other.remaining_; }

      private:
        friend class EnumSet;
        explicit Iterator(uint64_t remaining) : remaining_(remaining) {}
        uint64_t remaining_;
    };

    /// The empty set.
    constexpr EnumSet() = default;

    /// The set of the given values.
    template <typename... VALUES>
    requires(sizeof...(VALUES) > 0 &&
             (std::is_same_v<VALUES, E> && ...)) constexpr EnumSet(VALUES... values)
        : mask_((Bit(values) | ...)) {}

    /// The set whose mask is `mask`.
    static constexpr EnumSet FromMask(uint64_t mask) {
        EnumSet set;
        set.mask_ = mask;
        return set;
    }

    /// The set of every value below `end`: of an enumeration that ends with a count, every
    /// value when `end` is the count.
    static constexpr EnumSet Below(E end) {
        const auto number = static_cast<std::underlying_type_t<E>>(end);
        if (number <= 0) {
            return EnumSet();
        }
        if (static_cast<uint64_t>(number) >= 64) {
            return FromMask(~uint64_t{0});
        }
        return FromMask((uint64_t{1} << static_cast<uint64_t>(number)) - 1);
    }

    constexpr EnumSet& Add(E value) {
        mask_ |= Bit(value);
        return *this;
    }
    constexpr EnumSet& Add(EnumSet other) {
        mask_ |= other.mask_;
        return *this;
    }
    constexpr EnumSet& Remove(E value) {
        mask_ &= ~Bit(value);
        return *this;
    }
    constexpr EnumSet& Remove(EnumSet other) {
        mask_ &= ~other.mask_;
        return *this;
    }
    /// Adds `value` when `member` holds, removes it otherwise.
    constexpr EnumSet& Set(E value, bool member) { return member ? Add(value) : Remove(value); }

    constexpr bool Contains(E value) const { return (mask_ & Bit(value)) != 0; }
    constexpr bool ContainsAll(EnumSet other) const { return (mask_ & other.mask_) == other.mask_; }
    constexpr bool ContainsAny(EnumSet other) const { return (mask_ & other.mask_) != 0; }

    constexpr bool IsEmpty() const { return mask_ == 0; }
    constexpr uint64_t Mask() const { return mask_; }

    /// Union.
    constexpr EnumSet operator+(EnumSet other) const { return FromMask(mask_ | other.mask_); }
    constexpr EnumSet operator+(E value) const { return FromMask(mask_ | Bit(value)); }
    /// Difference.
    constexpr EnumSet operator-(EnumSet other) const { return FromMask(mask_ & ~other.mask_); }
    constexpr EnumSet operator-(E value) const { return FromMask(mask_ & ~Bit(value)); }
    /// Intersection.
    constexpr EnumSet operator&(EnumSet other) const { return FromMask(mask_ & other.mask_); }

    constexpr bool operator==(EnumSet other) const { return mask_ == other.mask_; }
    constexpr bool operator!=(EnumSet other) const { return mask_ != other.mask_; }

    Iterator begin() const { return Iterator(mask_); }
    Iterator end() const { return Iterator(0); }

  private:
    static constexpr uint64_t Bit(E value) {
        const auto number = static_cast<std::underlying_type_t<E>>(value);
        if constexpr (std::is_signed_v<decltype(number)>) {
            if (number < 0) {
                return 0;
            }
        }
        if (static_cast<uint64_t>(number) >= 64) {
            return 0;
        }
        return uint64_t{1} << static_cast<uint64_t>(number);
    }

    uint64_t mask_ = 0;
};

/// Writes the members' names in increasing order of value, as "{Return, Next}"; the empty set as
/// "{}". Each member is written with E's own stream operator.
template <typename E>
StringStream& operator<<(StringStream& out, EnumSet<E> set) {
    out << "{";
    bool first = true;
    for (E value : set) {
        if (!first) {
            out << ", ";
        }
        first = false;
        out << value;
    }
    return out << "}";
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_ENUM_SET_H_
