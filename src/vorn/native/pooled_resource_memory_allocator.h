// PooledResourceMemoryAllocator: a heap allocator that keeps released heaps for reuse.

#ifndef SRC_VORN_NATIVE_POOLED_RESOURCE_MEMORY_ALLOCATOR_H_
#define SRC_VORN_NATIVE_POOLED_RESOURCE_MEMORY_ALLOCATOR_H_

#include <deque>
#include <memory>

#include "vorn/native/resource_heap_allocator.h"

namespace vorn::native {

/// Serves one heap size: a released heap goes to the front of the pool and is the first handed
/// out again. Owners call `DestroyPool` before destroying it; heaps still pooled then are
/// deleted without reaching the underlying allocator.
class PooledResourceMemoryAllocator : public ResourceHeapAllocator {
  public:
    explicit PooledResourceMemoryAllocator(ResourceHeapAllocator* heap_allocator);
    ~PooledResourceMemoryAllocator() override;

    ResultOrError<std::unique_ptr<ResourceHeapBase>> AllocateResourceHeap(uint64_t size) override;
    void DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) override;

    /// Hands every pooled heap back to the underlying allocator, front to back.
    void DestroyPool();
    uint64_t GetPoolSizeForTesting() const { return pool_.size(); }

  private:
    ResourceHeapAllocator* heap_allocator_;
    std::deque<std::unique_ptr<ResourceHeapBase>> pool_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_POOLED_RESOURCE_MEMORY_ALLOCATOR_H_
