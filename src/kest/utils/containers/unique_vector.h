// UniqueVector: a vector that keeps each value once, in order of first insertion.

#ifndef SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_
#define SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/math/hash.h"

namespace kest {

/// A vector that keeps each value once, in the order of first insertion. Nearly all of them are
/// short: a short one finds repeats by a scan and keeps nothing beside its values (a hash set
/// beside each list of a function's globals and builtins took four times the room of the
/// values). One that grows past kScanLength values makes a hash set once, so that a long one
/// stays linear to build. The set hashes with the standard hash, for which the hash map, as for
/// kest::Hasher, takes its own cheap hash of integers, pointers and texts.
template <typename T, size_t N, typename HASH = StdHash<T>, typename EQUAL = std::equal_to<T>>
class UniqueVector {
  public:
    using value_type = T;

    UniqueVector() = default;
    UniqueVector(const UniqueVector& other) : vector_(other.vector_) {
        if (other.set_ != nullptr) {
            set_ = std::make_unique<Set>(*other.set_);
        }
    }
    /// A vector moved from is left empty, even when its values lay in its own inline storage.
    UniqueVector(UniqueVector&& other)
        : vector_(std::move(other.vector_)), set_(std::move(other.set_)) {
        other.vector_.Clear();
    }
    UniqueVector& operator=(const UniqueVector& other) {
        if (this != &other) {
            vector_ = other.vector_;
            set_ = other.set_ != nullptr ? std::make_unique<Set>(*other.set_) : nullptr;
        }
        return *this;
    }
    UniqueVector& operator=(UniqueVector&& other) {
        if (this != &other) {
            vector_ = std::move(other.vector_);
            set_ = std::move(other.set_);
            other.vector_.Clear();
        }
        return *this;
    }

    /// Appends `value` unless it is already present; returns whether it was appended.
    bool Add(const T& value) {
        if (Contains(value)) {
            return false;
        }
        vector_.Push(value);
        if (set_ != nullptr) {
            set_->Add(value);
        } else if (vector_.Length() > kScanLength) [[unlikely]] {
            MakeSet();
        }
        return true;
    }

    /// Removes the last value and returns it.
    T Pop() {
        const T& last = vector_.Back();
        if (set_ != nullptr) {
            set_->Remove(last);
        }
        return vector_.Pop();
    }

    bool Contains(const T& value) const {
        if (set_ != nullptr) [[unlikely]] {
            return set_->Contains(value);
        }
        // A short vector keeps no set.
        for (const T& listed : vector_) {
            if (EQUAL{}(listed, value)) {
                return true;
            }
        }
        return false;
    }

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

    /// Fits the values' storage to their number once the vector is complete (see
    /// Vector::ShrinkToFit).
    void ShrinkToFit() { vector_.ShrinkToFit(); }

  private:
    using Set = Hashset<T, 0, HASH, EQUAL>;

    /// The longest vector that finds repeats by a scan.
    static constexpr uint64_t kScanLength = 16;

    [[gnu::noinline]] void MakeSet() {
        set_ = std::make_unique<Set>();
        set_->Reserve(vector_.Length());
        for (const T& listed : vector_) {
            set_->Add(listed);
        }
    }

    Vector<T, N> vector_;
    /// Made when the vector grows past kScanLength values.
    std::unique_ptr<Set> set_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_UNIQUE_VECTOR_H_
