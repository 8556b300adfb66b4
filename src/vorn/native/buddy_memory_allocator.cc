// BuddyMemoryAllocator: sub-allocations of fixed-size heaps made on demand over a buddy range.

#include "vorn/native/buddy_memory_allocator.h"

#include <bit>
#include <utility>

namespace vorn::native {

namespace {

// Serves allocations from a buddy range cut into slices of one heap each. Allocate rounds the size
// up to a power of two, takes a block from the buddy allocator and creates the heap of its slice
// if no other allocation uses it. Deallocate reverses this through the block offset stored in the
// allocation. The reference count of a slice decides when its heap is created and handed back.
uint64_t NextPowerOfTwo(uint64_t value) {
    return value < 2 ? 1 : std::bit_ceil(value);
}

}  // namespace

BuddyMemoryAllocator::BuddyMemoryAllocator(uint64_t maximum_system_size,
                                           uint64_t heap_size,
                                           ResourceHeapAllocator* heap_allocator)
    : heap_size_(heap_size), buddy_(maximum_system_size), heap_allocator_(heap_allocator) {
    // A range of 1024 with heaps of 256 has 4 slices, none of which has a heap yet.
    tracked_heaps_.resize(maximum_system_size >= heap_size ? maximum_system_size / heap_size : 0);
}

BuddyMemoryAllocator::~BuddyMemoryAllocator() = default;

ResultOrError<ResourceMemoryAllocation> BuddyMemoryAllocator::Allocate(uint64_t allocation_size,
                                                                       uint64_t alignment) {
    ResourceMemoryAllocation invalid;
    // Checked before rounding, because std::bit_ceil needs a result that fits its type.
    if (allocation_size == 0 || allocation_size > heap_size_) {
        return invalid;
    }
    const uint64_t size = NextPowerOfTwo(allocation_size);
    if (size > heap_size_) {
        return invalid;
    }
    const uint64_t block_offset = buddy_.Allocate(size, alignment);
    if (block_offset == BuddyAllocator::kInvalidOffset) {
        return invalid;
    }
    // A block starts on a multiple of its own size and is no larger than a heap, so it lies within
    // one slice. With heaps of 256, block offset 320 is in slice 1 at offset 64.
    const uint64_t index = GetHeapIndex(block_offset);
    if (index >= tracked_heaps_.size()) {
        // A range smaller than one heap has no slice to place the block in.
        buddy_.Deallocate(block_offset);
        return invalid;
    }
    TrackedHeap& tracked = tracked_heaps_[index];
    if (tracked.refcount == 0) {
        ResultOrError<std::unique_ptr<ResourceHeapBase>> heap =
            heap_allocator_->AllocateResourceHeap(heap_size_);
        if (heap.IsError()) {
            // The block goes back, so that a failed heap leaves no slice of the range lost.
            buddy_.Deallocate(block_offset);
            std::unique_ptr<ErrorData> error = heap.TakeError();
            error->AppendBacktrace(__FILE__, __func__, __LINE__);
            return error;
        }
        tracked.heap = heap.TakeValue();
    }
    // Counted only once the heap exists, so a failed creation leaves the slice at 0 and the next
    // request tries again.
    ++tracked.refcount;
    AllocationInfo info;
    info.blockOffset = block_offset;
    info.method = AllocationMethod::SubAllocated;
    return ResourceMemoryAllocation(info, block_offset % heap_size_, tracked.heap.get());
}

void BuddyMemoryAllocator::Deallocate(const ResourceMemoryAllocation& allocation) {
    const uint64_t block_offset = allocation.GetInfo().blockOffset;
    const uint64_t index = GetHeapIndex(block_offset);
    // Without the count test, freeing from an unused slice would wrap the unsigned count.
    if (index >= tracked_heaps_.size() || tracked_heaps_[index].refcount == 0) {
        return;
    }
    TrackedHeap& tracked = tracked_heaps_[index];
    if (--tracked.refcount == 0) {
        // The move leaves the slice without a heap, and with a count of 0 the next allocation
        // there creates a new one.
        heap_allocator_->DeallocateResourceHeap(std::move(tracked.heap));
    }
    buddy_.Deallocate(block_offset);
}

uint64_t BuddyMemoryAllocator::CountHeapsInUse() const {
    uint64_t count = 0;
    for (const TrackedHeap& tracked : tracked_heaps_) {
        count += tracked.refcount > 0 ? 1 : 0;
    }
    return count;
}

}  // namespace vorn::native
