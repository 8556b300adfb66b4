// ResourceAllocatorManager: the memory of every buffer and texture, placed in shared heaps or
// committed, held until the work that used it has completed.

#ifndef SRC_VORN_NATIVE_D3D12_RESOURCE_ALLOCATOR_MANAGER_H_
#define SRC_VORN_NATIVE_D3D12_RESOURCE_ALLOCATOR_MANAGER_H_

#include <array>
#include <cstdint>
#include <memory>

#include "vorn/common/serial_queue.h"
#include "vorn/native/buddy_memory_allocator.h"
#include "vorn/native/d3d12/heap_d3d12.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/pooled_resource_memory_allocator.h"
#include "vorn/native/resource_heap_allocator.h"

namespace vorn::native::d3d12 {

class Device;

enum class ResourceHeapCategory : uint32_t {
    ReadbackAny = 0,
    UploadAny = 1,
    DefaultAny = 2,
    ReadbackBuffers = 3,
    UploadBuffers = 4,
    DefaultBuffers = 5,
    DefaultPlainTextures = 6,
    DefaultAttachmentTextures = 7,
};
inline constexpr uint32_t kResourceHeapCategoryCount = 8;

ResourceHeapCategory CategoryFor(D3D12_RESOURCE_DIMENSION dimension,
                                 D3D12_HEAP_TYPE heap_type,
                                 D3D12_RESOURCE_FLAGS flags,
                                 uint32_t resource_heap_tier);

/// The array layers to add to a 2D array colour texture so that its linear layout is no smaller
/// than its tiled one; 0 when it needs none.
uint32_t ExtraArrayLayersForTiledLayout(const D3D12_RESOURCE_DESC& desc, uint32_t bytes_per_block);

/// Makes the heaps of one category.
class HeapAllocator final : public ResourceHeapAllocator {
  public:
    HeapAllocator(Device* device,
                  D3D12_HEAP_TYPE heap_type,
                  D3D12_HEAP_FLAGS heap_flags,
                  MemorySegment segment);
    ~HeapAllocator() override;

    ResultOrError<std::unique_ptr<ResourceHeapBase>> AllocateResourceHeap(uint64_t size) override;
    void DeallocateResourceHeap(std::unique_ptr<ResourceHeapBase> heap) override;

  private:
    Device* device_;
    D3D12_HEAP_TYPE heap_type_;
    D3D12_HEAP_FLAGS heap_flags_;
    MemorySegment segment_;
};

class ResourceAllocatorManager {
  public:
    explicit ResourceAllocatorManager(Device* device);
    ~ResourceAllocatorManager();

    /// `bytes_per_block` is a colour texture's texel block size, else 0.
    ResultOrError<ResourceHeapAllocation> AllocateMemory(D3D12_HEAP_TYPE heap_type,
                                                         const D3D12_RESOURCE_DESC& descriptor,
                                                         D3D12_RESOURCE_STATES initial_state,
                                                         uint32_t bytes_per_block,
                                                         bool force_committed);
    /// Leaves the allocation invalid; its memory is freed once the work pending now completes.
    void Deallocate(ResourceHeapAllocation& allocation);
    void Tick(ExecutionSerial completed);

    MemorySegment GetMemorySegment(D3D12_HEAP_TYPE heap_type) const;
    uint64_t CountPlacedHeapsInUseForTesting(ResourceHeapCategory category) const;
    uint64_t GetPoolSizeForTesting(ResourceHeapCategory category) const;

  private:
    ResultOrError<ResourceHeapAllocation> CreatePlacedResource(
        D3D12_HEAP_TYPE heap_type,
        const D3D12_RESOURCE_DESC& descriptor,
        const D3D12_CLEAR_VALUE* clear_value,
        D3D12_RESOURCE_STATES initial_state);
    ResultOrError<ResourceHeapAllocation> CreateCommittedResource(
        D3D12_HEAP_TYPE heap_type,
        const D3D12_RESOURCE_DESC& descriptor,
        const D3D12_CLEAR_VALUE* clear_value,
        D3D12_RESOURCE_STATES initial_state);

    Device* device_;
    uint32_t resource_heap_tier_;
    std::array<std::unique_ptr<HeapAllocator>, kResourceHeapCategoryCount> heap_allocators_;
    std::array<std::unique_ptr<PooledResourceMemoryAllocator>, kResourceHeapCategoryCount>
        pooled_heap_allocators_;
    std::array<std::unique_ptr<BuddyMemoryAllocator>, kResourceHeapCategoryCount> sub_allocators_;
    SerialQueue<ResourceHeapAllocation, ExecutionSerial> allocations_to_delete_;
    SerialQueue<std::unique_ptr<ResourceHeapBase>, ExecutionSerial> heaps_to_delete_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_RESOURCE_ALLOCATOR_MANAGER_H_
