// Unaligned loads of a text's bytes, and the comparison of short texts built on them.

#ifndef SRC_KEST_UTILS_MEMORY_BYTES_H_
#define SRC_KEST_UTILS_MEMORY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kest {

/// Eight bytes of `bytes`, least significant first, whatever their alignment.
inline uint64_t Load64(const char* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

/// Four bytes of `bytes`, least significant first, whatever their alignment.
inline uint32_t Load32(const char* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

/// Whether the `size` bytes at `a` and at `b` are the same, compared eight at a time and, for the
/// rest, in loads that overlap what was compared and read no byte beyond. No call is made, so
/// that the lookups that inline this keep to the registers a call clobbers.
inline bool SameBytes(const char* a, const char* b, size_t size) {
    if (size >= 8) {
        for (size_t i = 0; i + 8 < size; i += 8) {
            if (Load64(a + i) != Load64(b + i)) {
                return false;
            }
        }
        return Load64(a + size - 8) == Load64(b + size - 8);
    }
    if (size >= 4) {
        return Load32(a) == Load32(b) && Load32(a + size - 4) == Load32(b + size - 4);
    }
    // The first, middle and last bytes are all of them.
    return size == 0 ||
           (a[0] == b[0] && a[size >> 1] == b[size >> 1] && a[size - 1] == b[size - 1]);
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_MEMORY_BYTES_H_
