// RingOffsetAllocator: offsets in a fixed ring of bytes, released by the serial that used them.

#include "vorn/native/ring_offset_allocator.h"

namespace vorn::native {

RingOffsetAllocator::RingOffsetAllocator(uint64_t maximum_size) : maximum_size_(maximum_size) {}

uint64_t RingOffsetAllocator::Allocate(uint64_t size, ExecutionSerial serial, uint64_t alignment) {
    if (used_size_ >= maximum_size_ || maximum_size_ - used_size_ < size) {
        return kInvalidOffset;
    }
    // Neither sum can wrap: both terms are at most the ring's size, which is far below 2^63.
    const uint64_t start = (used_end_offset_ + alignment - 1) & ~(alignment - 1);
    const uint64_t end = start + size;

    if (used_start_offset_ > used_end_offset_) {
        // The used region wraps: the free bytes lie between its end and its start.
        if (end > used_start_offset_) {
            return kInvalidOffset;
        }
    } else if (end > maximum_size_) {
        // Wrap to the front, counting the bytes left at the end as used.
        if (used_start_offset_ < size) {
            return kInvalidOffset;
        }
        const uint64_t skipped = maximum_size_ - used_end_offset_;
        used_size_ += skipped + size;
        requests_.Enqueue(Request{size, skipped + size}, serial);
        used_end_offset_ = size;
        return 0;
    }
    used_size_ += end - used_end_offset_;
    requests_.Enqueue(Request{end, end - used_end_offset_}, serial);
    used_end_offset_ = end;
    return start;
}

void RingOffsetAllocator::Deallocate(ExecutionSerial completed) {
    requests_.ReleaseUpTo(completed, [this](const Request& request) {
        used_size_ -= request.size;
        used_start_offset_ = request.end_offset;
    });
}

}  // namespace vorn::native
