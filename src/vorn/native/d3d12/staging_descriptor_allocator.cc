// StagingDescriptorAllocator: blocks of CPU-only descriptors in fixed-size heaps made on demand.

#include "vorn/native/d3d12/staging_descriptor_allocator.h"

#include <limits>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"

namespace vorn::native::d3d12 {

// Carves CPU descriptor heaps into equal blocks and recycles them through a free list per heap. An
// allocation takes a block from the last heap listed in available_heaps_, making a new heap first
// when the list is empty, and Deallocate puts a block back. Transient blocks also enter a queue
// under the pending command serial, and Tick frees them from there. A heap is listed in
// available_heaps_ only while it has a free block. The constructor rounds the heap size up to
// whole blocks, so 1000 descriptors in blocks of 256 become 1024.
StagingDescriptorAllocator::StagingDescriptorAllocator(Device* device,
                                                       uint32_t descriptors_per_block,
                                                       uint32_t heap_size,
                                                       D3D12_DESCRIPTOR_HEAP_TYPE heap_type)
    : device_(device),
      descriptors_per_block_(descriptors_per_block),
      descriptor_size_(device->GetD3D12Device()->GetDescriptorHandleIncrementSize(heap_type)),
      block_size_in_bytes_(descriptors_per_block * descriptor_size_),
      heap_size_((heap_size + descriptors_per_block - 1) / descriptors_per_block *
                 descriptors_per_block),
      heap_type_(heap_type) {}

StagingDescriptorAllocator::~StagingDescriptorAllocator() = default;

MaybeError StagingDescriptorAllocator::AllocateCPUHeap() {
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = heap_type_;
    desc.NumDescriptors = heap_size_;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    ComPtr<ID3D12DescriptorHeap> heap;
    // A failure returns here, before either vector has changed.
    VORN_TRY(d3d::CheckHRESULTImpl(
        device_->GetD3D12Device()->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)),
        "ID3D12Device::CreateDescriptorHeap"));
    HeapEntry entry = {.heap = std::move(heap), .free_blocks = {}};
    uint32_t blocks = heap_size_ / descriptors_per_block_;
    entry.free_blocks.reserve(blocks);
    for (uint32_t index = 0; index < blocks; ++index) {
        entry.free_blocks.push_back(static_cast<uint16_t>(index));
    }
    // The size is read before the push below, so it is the new entry's index in pool_.
    available_heaps_.push_back(static_cast<uint32_t>(pool_.size()));
    pool_.push_back(std::move(entry));
    return {};
}

ResultOrError<StagingDescriptorBlock> StagingDescriptorAllocator::AllocateCPUDescriptors() {
    if (available_heaps_.empty()) {
        VORN_TRY(AllocateCPUHeap());
    }
    uint32_t heap_index = available_heaps_.back();
    // Taken only after a heap may have been added, since growing pool_ can move its entries.
    HeapEntry& entry = pool_[heap_index];
    uint16_t block_index = entry.free_blocks.back();
    entry.free_blocks.pop_back();
    // The heap in use is the last one listed, so pop_back removes exactly the heap that just
    // became full.
    if (entry.free_blocks.empty()) {
        available_heaps_.pop_back();
    }
    D3D12_CPU_DESCRIPTOR_HANDLE base = entry.heap->GetCPUDescriptorHandleForHeapStart();
    base.ptr += uint64_t{block_index} * block_size_in_bytes_;
    return StagingDescriptorBlock(base, heap_index);
}

ResultOrError<StagingDescriptorBlock>
StagingDescriptorAllocator::AllocateTransientCPUDescriptors() {
    VORN_TRY_ASSIGN(StagingDescriptorBlock block, AllocateCPUDescriptors());
    // The queue keeps its own copy for Tick to free, so the caller must not also deallocate the
    // returned block.
    transient_blocks_.Enqueue(block, device_->GetPendingCommandSerial());
    return block;
}

void StagingDescriptorAllocator::Deallocate(StagingDescriptorBlock* block) {
    // A block that is no block, or not of this allocator, is left alone.
    if (!block->IsValid() || block->GetHeapIndex() >= pool_.size()) {
        return;
    }
    HeapEntry& entry = pool_[block->GetHeapIndex()];
    // Tested before the push below: an empty list means the heap was full and unlisted, while
    // listing it otherwise would enter it twice.
    if (entry.free_blocks.empty()) {
        available_heaps_.push_back(block->GetHeapIndex());
    }
    uint64_t start = entry.heap->GetCPUDescriptorHandleForHeapStart().ptr;
    // Reverses the address arithmetic of AllocateCPUDescriptors: with blocks of 8192 bytes, an
    // offset of 24576 gives index 3.
    uint64_t index = (block->GetBaseDescriptor().ptr - start) / block_size_in_bytes_;
    entry.free_blocks.push_back(static_cast<uint16_t>(index));
    block->Invalidate();
}

void StagingDescriptorAllocator::Tick(ExecutionSerial completed) {
    transient_blocks_.ReleaseUpTo(completed,
                                  [this](StagingDescriptorBlock& block) { Deallocate(&block); });
}

ResultOrError<D3D12_CPU_DESCRIPTOR_HANDLE> AllocateTransientDescriptor(
    LockedStagingDescriptorAllocator* allocator) {
    std::lock_guard<std::mutex> lock(allocator->mutex);
    VORN_TRY_ASSIGN(StagingDescriptorBlock block,
                    allocator->allocator.AllocateTransientCPUDescriptors());
    // Only the handle leaves; the block itself comes back through Tick.
    return block.GetBaseDescriptor();
}

}  // namespace vorn::native::d3d12
