// Heap: the memory of Direct3D 12 resources that the residency manager tracks, and its allocation.

#include "vorn/native/d3d12/heap_d3d12.h"

#include <utility>

namespace vorn::native::d3d12 {

Heap::Heap(ComPtr<ID3D12Pageable> pageable, MemorySegment segment, uint64_t size)
    : Pageable(pageable, segment, size) {
    // A committed resource answers no heap interface.
    if (FAILED(pageable.As(&heap_))) {
        heap_.Reset();
    }
}

Heap::~Heap() = default;

ResourceHeapAllocation::ResourceHeapAllocation(const AllocationInfo& info,
                                               uint64_t offset,
                                               ComPtr<ID3D12Resource> resource,
                                               Heap* heap)
    : ResourceMemoryAllocation(info, offset, heap), resource_(std::move(resource)) {}

ResourceHeapAllocation::~ResourceHeapAllocation() = default;

void ResourceHeapAllocation::Invalidate() {
    ResourceMemoryAllocation::Invalidate();
    resource_.Reset();
}

}  // namespace vorn::native::d3d12
