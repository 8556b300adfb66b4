// Reading and writing the fields of wire records, and the strings and arrays that follow them.
#ifndef SRC_VORN_WIRE_RECORD_IO_H_
#define SRC_VORN_WIRE_RECORD_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vorn/wire/deserialize_allocator.h"
#include "vorn/wire/deserialize_buffer.h"
#include "vorn/wire/serialize_buffer.h"
#include "vorn/wire/wire_result.h"

namespace vorn::wire {

// Fields are written and read one by one through memcpy: the bytes of a grant or of a received
// range need no particular alignment, and a sender leaves the padding between fields alone.
template <typename T>
inline void WriteField(char* at, const T& value) {
    std::memcpy(at, &value, sizeof(T));
}

// Reads one field out of received bytes.
template <typename T>
inline T ReadField(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Copies a whole record out of received bytes, so that every later check reads one stable copy.
template <typename T>
inline void ReadRecord(const char* at, T* record) {
    std::memcpy(record, at, sizeof(T));
}

// Scratch memory for `count` elements of T.
template <typename T>
WireResult AllocateArray(DeserializeAllocator* allocator, uint64_t count, T** out) {
    if (count > kMaxReservation / sizeof(T)) [[unlikely]] {
        return WireResult::FatalError;
    }
    void* space = allocator->GetSpace(AlignToWire(static_cast<size_t>(count) * sizeof(T)));
    if (space == nullptr) [[unlikely]] {
        return WireResult::FatalError;
    }
    *out = static_cast<T*>(space);
    return WireResult::Success;
}

// The length of a string the sender holds; a null string travels as an empty one.
inline size_t WireStrlen(const char* string) {
    return string != nullptr ? std::strlen(string) : 0;
}

// The bytes of a string, without terminator, padded to 8.
WireResult SerializeString(SerializeBuffer* buffer, const char* string, size_t length);

// A received string of `length` bytes, copied into scratch memory with a terminator.
WireResult DeserializeString(DeserializeBuffer* buffer,
                             DeserializeAllocator* allocator,
                             uint64_t length,
                             const char** out);

// `count` elements of `elementSize` bytes copied byte for byte.
WireResult SerializeBlock(SerializeBuffer* buffer,
                          const void* data,
                          size_t count,
                          size_t elementSize);

// A received block of `count` elements copied into scratch memory.
WireResult DeserializeBlock(DeserializeBuffer* buffer,
                            DeserializeAllocator* allocator,
                            uint64_t count,
                            size_t elementSize,
                            const void** out);

// The C enumerations reach 0x7FFFFFFF; a received value above that has no C++ value of the
// enumeration's type, so it cannot be decoded into one.
inline WireResult CheckEnumValue(uint32_t value) {
    return value <= 0x7FFFFFFFu ? WireResult::Success : WireResult::FatalError;
}

// Adds sizes, saturating instead of wrapping: a saturated size can never be granted.
inline size_t AddSize(size_t a, size_t b) {
    size_t sum = a + b;
    return sum < a ? SIZE_MAX : sum;
}

// The reservation of `count` elements of `elementSize` bytes, saturating.
inline size_t ArraySize(uint64_t count, size_t elementSize) {
    if (elementSize != 0 && count > kMaxReservation / elementSize) {
        return SIZE_MAX;
    }
    return AlignToWire(static_cast<size_t>(count) * elementSize);
}

// Upper bound of the nesting of chains (a chained structure whose own members carry chains). A
// received stream that nests deeper is refused.
inline constexpr uint32_t kMaxChainDepth = 8;

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_RECORD_IO_H_
