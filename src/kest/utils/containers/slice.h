// Slice: a checked view of contiguous elements, the bookkeeping every Vector keeps.

#ifndef SRC_KEST_UTILS_CONTAINERS_SLICE_H_
#define SRC_KEST_UTILS_CONTAINERS_SLICE_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <type_traits>

#include "kest/utils/ice/ice.h"

namespace kest {
namespace containers_detail {

/// Where a checked access lands after its check failed and there is no element to give instead.
/// Internal compiler errors do not stop the compiler, so the access must still return something
/// that can be read and written without touching memory outside any object. Each thread has its
/// own value, reset to a default-constructed one on every use, so one failure does not leak
/// state into the next.
template <typename T>
T& FailedAccessSentinel() {
    using Value = std::remove_const_t<T>;
    if constexpr (std::is_default_constructible_v<Value> && std::is_move_assignable_v<Value>) {
        static thread_local Value sentinel{};
        sentinel = Value{};
        return sentinel;
    } else {
        // A type without a default value leaves nothing safe to hand out.
        std::fputs("kest: checked access to an empty container of a type without a default value\n",
                   stderr);
        std::abort();
    }
}

}  // namespace containers_detail

/// A view of a run of elements: where they start, how many there are and how many fit in the
/// storage. A slice owns nothing; every kest::Vector keeps one as its bookkeeping.
///
/// A failed index check reports an internal compiler error and then gives the last element (or,
/// for an empty slice, a per-thread default value), so that code going on after the report never
/// reads or writes outside the elements.
template <typename T>
struct Slice {
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;

    /// The most elements a slice can count. Lengths take 32 bits: four billion elements would not
    /// fit in memory, and every vector, of which each syntax and semantic node holds a few, is 8
    /// bytes smaller than with 64.
    static constexpr uint64_t kMaxLength = UINT32_MAX;

    constexpr Slice() = default;

    /// A length or capacity beyond kMaxLength counts as kMaxLength, which keeps every access
    /// inside the elements.
    constexpr Slice(T* elements, uint64_t length, uint64_t capacity)
        : data(elements), len(Clamp(length)), cap(Clamp(capacity)) {}

    /// The first element; may be null when the slice is empty.
    T* data = nullptr;
    /// The number of elements.
    uint32_t len = 0;
    /// The number of elements that the storage at `data` can hold.
    uint32_t cap = 0;

    uint64_t Length() const { return len; }
    uint64_t Capacity() const { return cap; }
    bool IsEmpty() const { return len == 0; }

    T& operator[](size_t i) {
        KEST_ASSERT(i < Length());
        return i < len ? data[i] : Fallback();
    }

    const T& operator[](size_t i) const {
        KEST_ASSERT(i < Length());
        return i < len ? data[i] : Fallback();
    }

    T& Front() {
        KEST_ASSERT(!IsEmpty());
        return len ? data[0] : Fallback();
    }

    const T& Front() const {
        KEST_ASSERT(!IsEmpty());
        return len ? data[0] : Fallback();
    }

    T& Back() {
        KEST_ASSERT(!IsEmpty());
        return len ? data[len - 1] : Fallback();
    }

    const T& Back() const {
        KEST_ASSERT(!IsEmpty());
        return len ? data[len - 1] : Fallback();
    }

    T* begin() { return data; }
    T* end() { return data + len; }
    const T* begin() const { return data; }
    const T* end() const { return data + len; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  private:
    static constexpr uint32_t Clamp(uint64_t count) {
        return static_cast<uint32_t>(count < kMaxLength ? count : kMaxLength);
    }

    T& Fallback() const {
        return len ? data[len - 1] : containers_detail::FailedAccessSentinel<T>();
    }
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_SLICE_H_
