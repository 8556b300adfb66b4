// UniqueVector: a vector that keeps each value once, in order of first insertion.

#ifndef SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_
#define SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/math/hash.h"

namespace kest {

/// A vector that keeps each value once, in the order of first insertion. Its set hashes with the
/// standard hash, for which the hash map, as for kest::Hasher, takes its own cheap hash of
/// integers, pointers and texts.
template <typename T, size_t N, typename HASH = StdHash<T>, typename EQUAL = std::equal_to<T>>
class UniqueVector {
  public:
    using value_type = T;

    UniqueVector() = default;

    /// Appends `value` unless it is already present; returns whether it was appended.
    bool Add(const T& value) {
        if (!set_.Add(value)) {
            return false;
        }
        vector_.Push(value);
        return true;
    }

    /// Removes the last value and returns it.
    T Pop() {
        set_.Remove(vector_.Back());
        return vector_.Pop();
    }

    bool Contains(const T& value) const { return set_.Contains(value); }

    uint64_t Length() const { return vector_.Length(); }
    bool IsEmpty() const { return vector_.IsEmpty(); }

    const T& operator[](size_t i) const { return vector_[i]; }
    const T& Front() const { return vector_.Front(); }
    const T& Back() const { return vector_.Back(); }

    /// The values in insertion order.
    operator VectorRef<T>() const { return vector_; }

    const T* begin() const { return vector_.begin(); }
    const T* end() const { return vector_.end(); }
    auto rbegin() const { return vector_.rbegin(); }
    auto rend() const { return vector_.rend(); }

  private:
    Vector<T, N> vector_;
    Hashset<T, N, HASH, EQUAL> set_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_
