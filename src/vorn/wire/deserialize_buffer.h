// A read cursor over received bytes.
#ifndef SRC_VORN_WIRE_DESERIALIZE_BUFFER_H_
#define SRC_VORN_WIRE_DESERIALIZE_BUFFER_H_

#include <cstddef>

#include "vorn/wire/serialize_buffer.h"
#include "vorn/wire/wire_result.h"

namespace vorn::wire {

class DeserializeBuffer {
  public:
    DeserializeBuffer(const char* data, size_t size) : current_(data), end_(data + size) {}

    // Takes `size` bytes, rounded up to 8, and advances past them; fails when fewer are left.
    WireResult Read(size_t size, const char** out) {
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

    // Takes a block of `count` elements of `elementSize` bytes, rounded up to 8 as a whole.
    WireResult ReadArray(uint64_t count, size_t elementSize, const char** out) {
        if (elementSize != 0 && count > kMaxReservation / elementSize) [[unlikely]] {
            return WireResult::FatalError;
        }
        return Read(static_cast<size_t>(count) * elementSize, out);
    }

    size_t BytesLeft() const { return static_cast<size_t>(end_ - current_); }
    // Leaves nothing more to read: a receiving loop over the buffer ends after the command it
    // is carrying out.
    void Stop() { end_ = current_; }
    const char* Current() const { return current_; }

  private:
    const char* current_;
    const char* end_;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_DESERIALIZE_BUFFER_H_
