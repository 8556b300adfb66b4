// TaggedPointer: a pointer with a few bits of its holder's in the low bits its alignment leaves.

#ifndef SRC_KEST_UTILS_MEMORY_TAGGED_POINTER_H_
#define SRC_KEST_UTILS_MEMORY_TAGGED_POINTER_H_

#include <cstdint>

namespace kest {

/// A pointer to a T aligned to at least 2^kBits bytes, and kBits bits of its holder's (flags, a
/// small count or enumerant) in the low bits that the alignment leaves clear, in one word: an
/// object that keeps one saves the field the bits would take and its padding. T may be
/// incomplete, so the alignment is the holder's promise; every pointer it stores must keep it.
/// The pointer and the bits are set and read apart, each leaving the other as it is.
template <typename T, uint32_t kBits>
class TaggedPointer {
  public:
    static_assert(kBits > 0 && kBits < 8, "a pointer's alignment leaves a few low bits");

    /// The holder's bits of the word.
    static constexpr uintptr_t kBitMask = (uintptr_t{1} << kBits) - 1;

    /// Null, with no bits set.
    constexpr TaggedPointer() = default;
    /// `pointer` with `bits`, which lie within kBitMask.
    TaggedPointer(T* pointer, uintptr_t bits)
        : word_(reinterpret_cast<uintptr_t>(pointer) | (bits & kBitMask)) {}

    T* Pointer() const { return reinterpret_cast<T*>(word_ & ~kBitMask); }
    uintptr_t Bits() const { return word_ & kBitMask; }

    /// Replaces the pointer, keeping the bits.
    void SetPointer(T* pointer) {
        word_ = (word_ & kBitMask) | reinterpret_cast<uintptr_t>(pointer);
    }
    /// Replaces the bits, keeping the pointer.
    void SetBits(uintptr_t bits) { word_ = (word_ & ~kBitMask) | (bits & kBitMask); }
    /// Sets, or clears, the bits of `mask`, leaving the others.
    void Set(uintptr_t mask) { word_ |= mask & kBitMask; }
    void Clear(uintptr_t mask) { word_ &= ~(mask & kBitMask); }
    /// Whether any bit of `mask` is set.
    bool Has(uintptr_t mask) const { return (word_ & mask & kBitMask) != 0; }

  private:
    uintptr_t word_ = 0;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_TAGGED_POINTER_H_
