// A write cursor over the bytes granted for one command.
#ifndef SRC_VORN_WIRE_SERIALIZE_BUFFER_H_
#define SRC_VORN_WIRE_SERIALIZE_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "vorn/wire/wire_result.h"

namespace vorn::wire {

// Every reservation in the stream is rounded up to a multiple of 8.
inline constexpr size_t kWireAlignment = 8;
// The largest size that can still be rounded up without overflowing.
inline constexpr size_t kMaxReservation = SIZE_MAX - (kWireAlignment - 1);

constexpr size_t AlignToWire(size_t size) {
    return (size + (kWireAlignment - 1)) & ~(kWireAlignment - 1);
}

class SerializeBuffer {
  public:
    SerializeBuffer(char* data, size_t size) : current_(data), end_(data + size) {}

    // Reserves `size` bytes, rounded up to 8, and advances past them.
    WireResult Next(size_t size, char** out) {
        if (size > kMaxReservation) [[unlikely]] {
            return WireResult::FatalError;
        }
        size_t rounded = AlignToWire(size);
        if (rounded > BytesLeft()) [[unlikely]] {
            return WireResult::FatalError;
        }
        *out = current_;
        current_ += rounded;
        return WireResult::Success;
    }

    // Reserves a block of `count` elements of `elementSize` bytes, rounded up to 8 as a whole.
    WireResult NextArray(size_t count, size_t elementSize, char** out) {
        if (elementSize != 0 && count > kMaxReservation / elementSize) [[unlikely]] {
            return WireResult::FatalError;
        }
        return Next(count * elementSize, out);
    }

    size_t BytesLeft() const { return static_cast<size_t>(end_ - current_); }
    char* Current() const { return current_; }

  private:
    char* current_;
    char* end_;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_SERIALIZE_BUFFER_H_
