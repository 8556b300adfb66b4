// The compiler's one hashing rule: FNV-1a byte hashes, StdHash, Hasher and hash combining.

#ifndef SRC_KEST_UTILS_MATH_HASH_H_
#define SRC_KEST_UTILS_MATH_HASH_H_

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// The one hashing rule of the compiler. Hash-table keys, interned types and constant values all
// hash through these functions, so that equal values hash equally wherever they are hashed.
//
// A type hashes itself by a member `uint64_t HashCode() const` (or by a specialisation of
// kest::Hasher); everything else hashes by its bytes with 64-bit FNV-1a.

namespace kest {

template <typename T, size_t N>
class Vector;

template <typename T>
class VectorRef;

/// 64-bit FNV-1a.
inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

/// The starting hash of kest::Hash over two or more values.
inline constexpr uint64_t kHashSeed = 102931;

/// The byte hash (64-bit FNV-1a) of `size` bytes at `data`.
inline uint64_t HashBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < size; i++) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

/// The byte hash of the characters of `text`, usable at compile time.
constexpr uint64_t HashString(std::string_view text) {
    uint64_t hash = kFnvOffsetBasis;
    for (char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash;
}

/// The byte hash of the `sizeof(value)` bytes of an integer, least significant byte first.
template <typename INT>
constexpr uint64_t HashIntegerBytes(INT value) {
    using Unsigned = std::make_unsigned_t<INT>;
    const auto bits = static_cast<uint64_t>(static_cast<Unsigned>(value));
    uint64_t hash = kFnvOffsetBasis;
    // Unrolled: integer keys are hashed on every hash-table lookup.
    [&]<size_t... BYTE>(std::index_sequence<BYTE...>) {
        ((hash = (hash ^ ((bits >> (8 * BYTE)) & 0xff)) * kFnvPrime), ...);
    }
    (std::make_index_sequence<sizeof(INT)>());
    return hash;
}

template <typename T>
concept HasHashCode = requires(const T& value) {
    { value.HashCode() } -> std::convertible_to<uint64_t>;
};

template <typename T>
struct Hasher;

template <typename... VALUES>
constexpr uint64_t HashCombine(uint64_t hash, const VALUES&... values);

template <typename FIRST, typename... REST>
constexpr uint64_t Hash(const FIRST& first, const REST&... rest);

/// The standard hash of a value: its bytes for scalars (negative zero as positive zero), its
/// characters for text, its own HashCode() where it has one. Pointers hash their address without
/// further mixing; kest::Hasher adds that step.
template <typename T>
struct StdHash {
    static_assert(!std::is_array_v<T>, "hash a text as std::string_view, or a pointer explicitly");

    constexpr uint64_t operator()(const T& value) const {
        if constexpr (HasHashCode<T>) {
            return static_cast<uint64_t>(value.HashCode());
        } else if constexpr (std::is_same_v<T, bool>) {
            return HashIntegerBytes<uint8_t>(value ? 1 : 0);
        } else if constexpr (std::is_integral_v<T>) {
            return HashIntegerBytes(value);
        } else if constexpr (std::is_enum_v<T>) {
            return HashIntegerBytes(static_cast<std::underlying_type_t<T>>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            static_assert(sizeof(T) == 4 || sizeof(T) == 8);
            using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            // +0 and -0 compare equal, so they must hash alike.
            return HashIntegerBytes(value == T(0) ? Bits{0} : std::bit_cast<Bits>(value));
        } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
            auto address = reinterpret_cast<uintptr_t>(static_cast<const void*>(value));
            return HashIntegerBytes(static_cast<uint64_t>(address));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return HashString(std::string_view(value));
        } else {
            static_assert(sizeof(T) == 0, "this type has no hash: give it a HashCode() member");
            return 0;
        }
    }
};

/// Pairs and tuples hash as kest::Hash of their members in order.
template <typename A, typename B>
struct StdHash<std::pair<A, B>> {
    constexpr uint64_t operator()(const std::pair<A, B>& value) const {
        return Hash(value.first, value.second);
    }
};

template <typename... MEMBERS>
struct StdHash<std::tuple<MEMBERS...>> {
    constexpr uint64_t operator()(const std::tuple<MEMBERS...>& value) const {
        if constexpr (sizeof...(MEMBERS) == 0) {
            return kHashSeed;
        } else {
            return std::apply([](const auto&... members) { return Hash(members...); }, value);
        }
    }
};

namespace hash_detail {

/// Folds one element of a vector into `hash`: a pair or tuple folds its members one by one.
template <typename T>
constexpr uint64_t CombineElement(uint64_t hash, const T& element) {
    return HashCombine(hash, element);
}

template <typename A, typename B>
constexpr uint64_t CombineElement(uint64_t hash, const std::pair<A, B>& element) {
    return HashCombine(hash, element.first, element.second);
}

template <typename... MEMBERS>
constexpr uint64_t CombineElement(uint64_t hash, const std::tuple<MEMBERS...>& element) {
    return std::apply([hash](const auto&... members) { return HashCombine(hash, members...); },
                      element);
}

template <typename SEQUENCE>
uint64_t HashSequence(const SEQUENCE& sequence) {
    uint64_t hash = HashIntegerBytes(static_cast<uint64_t>(sequence.Length()));
    for (const auto& element : sequence) {
        hash = CombineElement(hash, element);
    }
    return hash;
}

}  // namespace hash_detail

/// A vector hashes its element count, then folds in every element in order.
template <typename T, size_t N>
struct StdHash<Vector<T, N>> {
    uint64_t operator()(const Vector<T, N>& vector) const {
        return hash_detail::HashSequence(vector);
    }
};

template <typename T>
struct StdHash<VectorRef<T>> {
    uint64_t operator()(const VectorRef<T>& vector) const {
        return hash_detail::HashSequence(vector);
    }
};

/// The default hasher of the hash containers: the standard hash, with one more mixing step for
/// pointers, whose low bits are mostly alignment zeros.
template <typename T>
struct Hasher {
    constexpr uint64_t operator()(const T& value) const {
        uint64_t hash = StdHash<T>{}(value);
        if constexpr (std::is_pointer_v<T>) {
            hash ^= hash >> 4;
        }
        return hash;
    }
};

/// Folds each value, in order, into `hash`.
template <typename... VALUES>
constexpr uint64_t HashCombine(uint64_t hash, const VALUES&... values) {
    ((hash ^=
      Hasher<std::remove_cvref_t<VALUES>>{}(values) + (0x9e3779b97f4a7c16ull ^ (hash >> 2))),
     ...);
    return hash;
}

/// The hash of one value is its Hasher hash; of two or more, their combination from kHashSeed.
template <typename FIRST, typename... REST>
constexpr uint64_t Hash(const FIRST& first, const REST&... rest) {
    if constexpr (sizeof...(REST) == 0) {
        return Hasher<std::remove_cvref_t<FIRST>>{}(first);
    } else {
        return HashCombine(kHashSeed, first, rest...);
    }
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_MATH_HASH_H_
