// Reading and writing the strings and blocks that follow wire records.
#include "vorn/wire/record_io.h"

namespace vorn::wire {

// Moves strings and blocks between caller memory and the wire: each function first takes its range
// from the cursor, which checks bounds, pads to 8 and advances, and only then copies. Lengths and
// counts are not part of these bytes; the caller supplies them, and must read the parts in the
// order they were written. Decoded data lands in the allocator's scratch memory, so it does not
// depend on the received bytes afterwards.
WireResult SerializeString(SerializeBuffer* buffer, const char* string, size_t length) {
    char* bytes;
    WIRE_TRY(buffer->Next(length, &bytes));
    if (length != 0) {
        std::memcpy(bytes, string, length);
    }
    return WireResult::Success;
}

WireResult DeserializeString(DeserializeBuffer* buffer,
                             DeserializeAllocator* allocator,
                             uint64_t length,
                             const char** out) {
    // Checked before the cast below, which could otherwise cut a 64-bit length short where size_t
    // is narrower.
    if (length > kMaxReservation) [[unlikely]] {
        return WireResult::FatalError;
    }
    const char* bytes;
    // A length of 8 takes 8 bytes here but 16 of scratch memory, because the terminator is added
    // only to the copy.
    WIRE_TRY(buffer->Read(static_cast<size_t>(length), &bytes));
    // The length fits the received range, so the copy and its terminator cannot overflow.
    char* copy = static_cast<char*>(allocator->GetSpace(AlignToWire(length + 1)));
    if (copy == nullptr) [[unlikely]] {
        return WireResult::FatalError;
    }
    if (length != 0) {
        std::memcpy(copy, bytes, length);
    }
    copy[length] = '\0';
    *out = copy;
    return WireResult::Success;
}

WireResult SerializeBlock(SerializeBuffer* buffer,
                          const void* data,
                          size_t count,
                          size_t elementSize) {
    char* bytes;
    // Three elements of 4 bytes reserve 16 bytes and fill 12; the padding is left as it was.
    WIRE_TRY(buffer->NextArray(count, elementSize, &bytes));
    if (count != 0) {
        std::memcpy(bytes, data, count * elementSize);
    }
    return WireResult::Success;
}

WireResult DeserializeBlock(DeserializeBuffer* buffer,
                            DeserializeAllocator* allocator,
                            uint64_t count,
                            size_t elementSize,
                            const void** out) {
    const char* bytes;
    WIRE_TRY(buffer->ReadArray(count, elementSize, &bytes));
    // Cannot wrap: ReadArray has already refused a count whose product would overflow.
    size_t size = static_cast<size_t>(count) * elementSize;
    void* copy = allocator->GetSpace(AlignToWire(size));
    if (copy == nullptr) [[unlikely]] {
        return WireResult::FatalError;
    }
    if (size != 0) {
        std::memcpy(copy, bytes, size);
    }
    *out = copy;
    return WireResult::Success;
}

}  // namespace vorn::wire
