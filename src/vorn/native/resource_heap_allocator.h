// ResourceHeapAllocator: how a backend supplies heaps to the memory sub-allocators.

#ifndef SRC_VORN_NATIVE_RESOURCE_HEAP_ALLOCATOR_H_
#define SRC_VORN_NATIVE_RESOURCE_HEAP_ALLOCATOR_H_

#include <cstdint>
#include <memory>

#include "vorn/native/error.h"
#include "vorn/native/resource_heap.h"

namespace vorn::native {

class ResourceHeapAllocator {
  public:
    virtual ~ResourceHeapAllocator() = default;

    virtual ResultOrError<std::unique_ptr<ResourceHeapBase>> AllocateResourceHeap(
        uint64_t size) = 0;
    virtual void DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RESOURCE_HEAP_ALLOCATOR_H_
