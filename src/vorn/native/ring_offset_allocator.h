// RingOffsetAllocator: offsets in a fixed ring of bytes, released by the serial that used them.

#ifndef SRC_VORN_NATIVE_RING_OFFSET_ALLOCATOR_H_
#define SRC_VORN_NATIVE_RING_OFFSET_ALLOCATOR_H_

#include <cstdint>

#include "vorn/common/serial_queue.h"
#include "vorn/native/execution_queue.h"

namespace vorn::native {

/// Hands out offsets of a ring of `maximum_size` bytes. Allocations go forward from the end of
/// the used region and wrap to 0 when they do not fit before the end; the used region shrinks
/// from its start as the serials of its allocations complete.
class RingOffsetAllocator {
  public:
    /// What `Allocate` gives when the request does not fit.
    static constexpr uint64_t kInvalidOffset = ~uint64_t{0};

    explicit RingOffsetAllocator(uint64_t maximum_size);

    /// `alignment` is a power of two.
    uint64_t Allocate(uint64_t size, ExecutionSerial serial, uint64_t alignment = 1);
    /// Releases every allocation of a serial up to `completed`.
    void Deallocate(ExecutionSerial completed);

    uint64_t GetSize() const { return maximum_size_; }
    uint64_t GetUsedSize() const { return used_size_; }
    bool Empty() const { return requests_.Empty(); }

  private:
    struct Request {
        uint64_t end_offset;
        // Bytes counted as used, those skipped before the allocation included.
        uint64_t size;
    };

    SerialQueue<Request, ExecutionSerial> requests_;
    uint64_t used_end_offset_ = 0;
    uint64_t used_start_offset_ = 0;
    uint64_t maximum_size_;
    uint64_t used_size_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RING_OFFSET_ALLOCATOR_H_
