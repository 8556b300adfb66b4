// BitVector: a growable sequence of bits kept in 64-bit words.
#ifndef SRC_KEST_UTILS_CONTAINERS_BIT_VECTOR_H_
#define SRC_KEST_UTILS_CONTAINERS_BIT_VECTOR_H_

#include <cstddef>
#include <cstdint>

#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest {

/// A sequence of bits, 64 to a word; the first N words live inside the object. Reading or
/// writing a bit past the end is an internal compiler error that reads false or writes nothing.
template <size_t N = 1>
class BitVector {
  public:
    /// The number of bits.
    size_t Length() const { return length_; }

    /// Makes the vector `length` bits long; bits added are clear, bits kept keep their value.
    void Resize(size_t length) {
        const size_t words = (length + 63) / 64;
        if (length < length_ && words > 0) {
            // Clear the bits dropped from the last kept word, so that growing again finds them
            // clear.
            const size_t tail = length % 64;
            if (tail != 0) {
                words_[words - 1] &= (uint64_t{1} << tail) - 1;
            }
        }
        words_.Resize(words);
        length_ = length;
    }

    /// True when bit `index` is set.
    bool Get(size_t index) const {
        if (index >= length_) [[unlikely]] {
            KEST_ICE << "KEST_ASSERT(index < Length())";
            return false;
        }
        return (words_[index / 64] >> (index % 64)) & 1;
    }

    /// True when every bit is set, as it is for an empty vector.
    bool AllSet() const {
        const size_t full_words = length_ / 64;
        for (size_t i = 0; i < full_words; i++) {
            if (words_[i] != ~uint64_t{0}) {
                return false;
            }
        }
        // The bits of the last word past the end are always clear.
        const size_t tail = length_ % 64;
        return tail == 0 || words_[full_words] == (uint64_t{1} << tail) - 1;
    }

    /// Sets bit `index` when it lies within the vector and is clear; true when it did. No
    /// internal error: the caller reports what a false means. Inline for the walks that mark
    /// hundreds of thousands of nodes.
    bool SetIfClear(size_t index) {
        if (index >= length_) {
            return false;
        }
        uint64_t& word = words_.begin()[index / 64];
        const uint64_t bit = uint64_t{1} << (index % 64);
        if ((word & bit) != 0) {
            return false;
        }
        word |= bit;
        return true;
    }

    /// Sets bit `index` to `value`.
    void Set(size_t index, bool value = true) {
        if (index >= length_) [[unlikely]] {
            KEST_ICE << "KEST_ASSERT(index < Length())";
            return;
        }
        const uint64_t mask = uint64_t{1} << (index % 64);
        if (value) {
            words_[index / 64] |= mask;
        } else {
            words_[index / 64] &= ~mask;
        }
    }

  private:
    Vector<uint64_t, N> words_;
    size_t length_ = 0;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_CONTAINERS_BIT_VECTOR_H_
