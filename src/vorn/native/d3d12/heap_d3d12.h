// Heap: the memory of Direct3D 12 resources that the residency manager tracks, and its allocation.

#ifndef SRC_VORN_NATIVE_D3D12_HEAP_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_HEAP_D3D12_H_

#include <cstdint>

#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/resource_heap.h"
#include "vorn/native/resource_memory_allocation.h"

namespace vorn::native::d3d12 {

/// A placed resources' heap, or the implicit heap of a committed resource (which has no
/// `ID3D12Heap`).
class Heap final : public ResourceHeapBase, public Pageable {
  public:
    Heap(ComPtr<ID3D12Pageable> pageable, MemorySegment segment, uint64_t size);
    ~Heap() override;

    /// Null for a committed resource.
    ID3D12Heap* GetD3D12Heap() const { return heap_.Get(); }

  private:
    ComPtr<ID3D12Heap> heap_;
};

/// The memory of one buffer or texture, with a reference to its resource.
class ResourceHeapAllocation final : public ResourceMemoryAllocation {
  public:
    ResourceHeapAllocation() = default;
    ResourceHeapAllocation(const AllocationInfo& info,
                           uint64_t offset,
                           ComPtr<ID3D12Resource> resource,
                           Heap* heap);
    ~ResourceHeapAllocation() override;
    ResourceHeapAllocation(const ResourceHeapAllocation&) = default;
    ResourceHeapAllocation& operator=(const ResourceHeapAllocation&) = default;

    void Invalidate() override;
    ID3D12Resource* GetD3D12Resource() const { return resource_.Get(); }
    Heap* GetHeap() const { return static_cast<Heap*>(GetResourceHeap()); }

  private:
    ComPtr<ID3D12Resource> resource_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_HEAP_D3D12_H_
