// BuddyMemoryAllocator: sub-allocations of fixed-size heaps made on demand over a buddy range.

#ifndef SRC_VORN_NATIVE_BUDDY_MEMORY_ALLOCATOR_H_
#define SRC_VORN_NATIVE_BUDDY_MEMORY_ALLOCATOR_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/native/buddy_allocator.h"
#include "vorn/native/error.h"
#include "vorn/native/resource_heap_allocator.h"
#include "vorn/native/resource_memory_allocation.h"

namespace vorn::native {

/// Maps a buddy range of `maximum_system_size` bytes onto heaps of `heap_size` bytes (both
/// powers of two) that the heap allocator creates when a slice is first used and takes back when
/// its last allocation goes.
class BuddyMemoryAllocator {
  public:
    BuddyMemoryAllocator(uint64_t maximum_system_size,
                         uint64_t heap_size,
                         ResourceHeapAllocator* heap_allocator);
    ~BuddyMemoryAllocator();

    /// An allocation with the method `Invalid` when the request does not fit this allocator;
    /// an error only when the heap allocator fails.
    ResultOrError<ResourceMemoryAllocation> Allocate(uint64_t allocation_size, uint64_t alignment);
    void Deallocate(const ResourceMemoryAllocation& allocation);

    uint64_t GetHeapSize() const { return heap_size_; }
    uint64_t GetHeapIndex(uint64_t block_offset) const { return block_offset / heap_size_; }
    uint64_t CountHeapsInUse() const;

  private:
    struct TrackedHeap {
        uint64_t refcount = 0;
        std::unique_ptr<ResourceHeapBase> heap;
    };

    uint64_t heap_size_;
    BuddyAllocator buddy_;
    ResourceHeapAllocator* heap_allocator_;
    std::vector<TrackedHeap> tracked_heaps_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BUDDY_MEMORY_ALLOCATOR_H_
