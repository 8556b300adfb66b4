// StagingDescriptorAllocator: blocks of CPU-only descriptors in fixed-size heaps made on demand.

#ifndef SRC_VORN_NATIVE_D3D12_STAGING_DESCRIPTOR_ALLOCATOR_H_
#define SRC_VORN_NATIVE_D3D12_STAGING_DESCRIPTOR_ALLOCATOR_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "vorn/common/serial_queue.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

/// A block of descriptors; a base of 0 is no block.
class StagingDescriptorBlock {
  public:
    StagingDescriptorBlock() = default;
    StagingDescriptorBlock(D3D12_CPU_DESCRIPTOR_HANDLE base, uint32_t heap_index)
        : base_(base), heap_index_(heap_index) {}

    /// The handle of the block's descriptor number `index`.
    D3D12_CPU_DESCRIPTOR_HANDLE OffsetFrom(uint32_t descriptor_size, uint32_t index) const {
        return {base_.ptr + uint64_t{descriptor_size} * index};
    }
    D3D12_CPU_DESCRIPTOR_HANDLE GetBaseDescriptor() const { return base_; }
    uint32_t GetHeapIndex() const { return heap_index_; }
    bool IsValid() const { return base_.ptr != 0; }
    void Invalidate() { base_.ptr = 0; }

  private:
    D3D12_CPU_DESCRIPTOR_HANDLE base_ = {0};
    uint32_t heap_index_ = 0xFFFFFFFF;
};

/// Hands out blocks of `descriptors_per_block` descriptors. Heaps stay until the allocator ends;
/// a freed block goes back to its heap. It has no lock: its owner pairs it with one.
class StagingDescriptorAllocator {
  public:
    StagingDescriptorAllocator(Device* device,
                               uint32_t descriptors_per_block,
                               uint32_t heap_size,
                               D3D12_DESCRIPTOR_HEAP_TYPE heap_type);
    ~StagingDescriptorAllocator();

    ResultOrError<StagingDescriptorBlock> AllocateCPUDescriptors();
    /// Freed by `Tick` once the work pending now has completed.
    ResultOrError<StagingDescriptorBlock> AllocateTransientCPUDescriptors();
    void Deallocate(StagingDescriptorBlock* block);
    uint32_t GetDescriptorSize() const { return descriptor_size_; }
    uint32_t GetDescriptorsPerBlock() const { return descriptors_per_block_; }
    void Tick(ExecutionSerial completed);

    size_t GetHeapCountForTesting() const { return pool_.size(); }

  private:
    struct HeapEntry {
        ComPtr<ID3D12DescriptorHeap> heap;
        std::vector<uint16_t> free_blocks;
    };

    MaybeError AllocateCPUHeap();

    std::vector<uint32_t> available_heaps_;
    std::vector<HeapEntry> pool_;
    Device* device_;
    uint32_t descriptors_per_block_;
    uint32_t descriptor_size_;
    uint32_t block_size_in_bytes_;
    uint32_t heap_size_;
    D3D12_DESCRIPTOR_HEAP_TYPE heap_type_;
    SerialQueue<StagingDescriptorBlock, ExecutionSerial> transient_blocks_;
};

/// An allocator with the mutex that its callers hold around each call.
struct LockedStagingDescriptorAllocator {
    LockedStagingDescriptorAllocator(Device* device,
                                     uint32_t descriptors_per_block,
                                     uint32_t heap_size,
                                     D3D12_DESCRIPTOR_HEAP_TYPE heap_type)
        : allocator(device, descriptors_per_block, heap_size, heap_type) {}

    std::mutex mutex;
    StagingDescriptorAllocator allocator;
};

/// One descriptor for the work being recorded now, taken under the allocator's mutex.
ResultOrError<D3D12_CPU_DESCRIPTOR_HANDLE> AllocateTransientDescriptor(
    LockedStagingDescriptorAllocator* allocator);

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_STAGING_DESCRIPTOR_ALLOCATOR_H_
