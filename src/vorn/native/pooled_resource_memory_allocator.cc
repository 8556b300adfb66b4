// PooledResourceMemoryAllocator: a heap allocator that keeps released heaps for reuse.

#include "vorn/native/pooled_resource_memory_allocator.h"

#include <utility>

namespace vorn::native {

PooledResourceMemoryAllocator::PooledResourceMemoryAllocator(ResourceHeapAllocator* heap_allocator)
    : heap_allocator_(heap_allocator) {}

PooledResourceMemoryAllocator::~PooledResourceMemoryAllocator() = default;

ResultOrError<std::unique_ptr<ResourceHeapBase>>
PooledResourceMemoryAllocator::AllocateResourceHeap(uint64_t size) {
    // The size plays no part when the pool has a heap to give, so every call on one pool must ask
    // for the same size.
    if (!pool_.empty()) {
        std::unique_ptr<ResourceHeapBase> heap = std::move(pool_.front());
        pool_.pop_front();
        // A null entry, which DeallocateResourceHeap stores like any other, is dropped here and
        // the request goes on to the underlying allocator.
        if (heap != nullptr) {
            return heap;
        }
    }
    VORN_TRY_ASSIGN(std::unique_ptr<ResourceHeapBase> heap,
                    heap_allocator_->AllocateResourceHeap(size));
    return heap;
}

void PooledResourceMemoryAllocator::DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) {
    pool_.push_front(std::move(heap));
}

void PooledResourceMemoryAllocator::DestroyPool() {
    for (std::unique_ptr<ResourceHeapBase>& heap : pool_) {
        heap_allocator_->DeallocateResourceHeap(std::move(heap));
    }
    // The moves above leave null pointers behind; clearing drops them, so a second call finds
    // nothing to hand back.
    pool_.clear();
}

}  // namespace vorn::native
