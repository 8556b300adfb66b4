// ShaderVisibleDescriptorAllocator: runs of descriptors in the shader-visible heap of one type,
// handed out per serial, with the heaps grown and then recycled.

#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"

#include <algorithm>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/queue.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Hands out runs of descriptors from one shader-visible heap at a time through a ring of offsets,
// and replaces the heap when the ring has no room. Create makes the first heap; after that a
// failed allocation leaves it to the caller to switch heaps and try again. Below the largest size
// a switch doubles the count and gives the old heap to the device to keep until its work
// completes. At the largest size the old heap is parked with the pending serial, and the oldest
// parked heap is taken back if its serial has completed. A successful switch raises the
// generation, by which IsSpanCurrent knows runs of earlier heaps.
struct HeapSizes {
    uint32_t minimum;
    uint32_t maximum;
};

HeapSizes SizesFor(const Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type) {
    bool small = device->IsToggleEnabled(Toggle::UseD3D12SmallShaderVisibleHeapForTesting);
    if (type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER) {
        return small ? HeapSizes{16, 16} : HeapSizes{256, 2048};
    }
    return small ? HeapSizes{32, 32} : HeapSizes{4096, 1000000};
}

}  // namespace

// The base is initialised before heap_, so it takes its own reference to the heap before the
// pointer is moved from.
ShaderVisibleHeap::ShaderVisibleHeap(ComPtr<ID3D12DescriptorHeap> heap, uint64_t size)
    : Pageable(ComPtr<ID3D12Pageable>(heap), MemorySegment::Local, size), heap_(std::move(heap)) {}

ResultOrError<std::unique_ptr<ShaderVisibleDescriptorAllocator>>
ShaderVisibleDescriptorAllocator::Create(Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heap_type) {
    std::unique_ptr<ShaderVisibleDescriptorAllocator> allocator(
        new ShaderVisibleDescriptorAllocator(device, heap_type));
    {
        std::lock_guard<std::mutex> lock(allocator->mutex);
        VORN_TRY(allocator->AllocateAndSwitchShaderVisibleHeap());
    }
    return allocator;
}

ShaderVisibleDescriptorAllocator::ShaderVisibleDescriptorAllocator(
    Device* device,
    D3D12_DESCRIPTOR_HEAP_TYPE heap_type)
    : heap_type_(heap_type),
      device_(device),
      descriptor_size_(device->GetD3D12Device()->GetDescriptorHandleIncrementSize(heap_type)),
      descriptor_count_(SizesFor(device, heap_type).minimum) {}

ShaderVisibleDescriptorAllocator::~ShaderVisibleDescriptorAllocator() = default;

uint32_t ShaderVisibleDescriptorAllocator::GetMaximumSize() const {
    return SizesFor(device_, heap_type_).maximum;
}

bool ShaderVisibleDescriptorAllocator::AllocateShaderVisibleDescriptors(
    uint32_t count,
    ExecutionSerial pending_serial,
    D3D12_CPU_DESCRIPTOR_HANDLE* cpu_handle,
    ShaderVisibleDescriptorSpan* span) {
    uint64_t start = ring_->Allocate(count, pending_serial);
    if (start == RingOffsetAllocator::kInvalidOffset) {
        return false;
    }
    ID3D12DescriptorHeap* heap = current_heap_->GetD3D12DescriptorHeap();
    // The ring counts in descriptors, so its offset is scaled to bytes here; the one byte offset
    // serves both the CPU and the GPU start of the heap.
    uint64_t offset = uint64_t{descriptor_size_} * start;
    *cpu_handle = {heap->GetCPUDescriptorHandleForHeapStart().ptr + offset};
    *span = ShaderVisibleDescriptorSpan({heap->GetGPUDescriptorHandleForHeapStart().ptr + offset},
                                        pending_serial, heap_generation_);
    return true;
}

MaybeError ShaderVisibleDescriptorAllocator::AllocateAndSwitchShaderVisibleHeap() {
    std::unique_ptr<ShaderVisibleHeap> reused;
    if (current_heap_ != nullptr) {
        // The heap in use stays locked in the residency manager from one switch to the next, so it
        // is unlocked here before it is put aside.
        device_->GetResidencyManager()->UnlockAllocation(current_heap_.get());
        if (descriptor_count_ < GetMaximumSize()) {
            device_->KeepUntilCompleted(ComPtr<IUnknown>(current_heap_->GetD3D12DescriptorHeap()));
            // A count of 524288 doubles to 1048576 and is cut to 1000000. From then on, or from
            // the start where minimum and maximum are equal, heaps are parked instead.
            descriptor_count_ = std::min(2 * descriptor_count_, GetMaximumSize());
        } else {
            pool_.emplace_back(device_->GetPendingCommandSerial(), std::move(current_heap_));
            // Heaps are parked at the back, so the front one has waited longest and is the one to
            // test. At most one is taken back in a switch.
            if (pool_.front().first <= device_->GetQueue()->GetCompletedSerial()) {
                reused = std::move(pool_.front().second);
                pool_.pop_front();
            }
        }
    }
    if (reused == nullptr) {
        VORN_TRY_ASSIGN(reused, AllocateHeap(descriptor_count_));
    }
    VORN_TRY(device_->GetResidencyManager()->LockAllocation(reused.get()));
    current_heap_ = std::move(reused);
    // The new ring starts empty, which suits a reused heap too, because the serial it was parked
    // with has completed.
    ring_ = std::make_unique<RingOffsetAllocator>(descriptor_count_);
    ++heap_generation_;
    return {};
}

ResultOrError<std::unique_ptr<ShaderVisibleHeap>> ShaderVisibleDescriptorAllocator::AllocateHeap(
    uint32_t count) const {
    uint64_t size = uint64_t{count} * descriptor_size_;
    VORN_TRY(device_->GetResidencyManager()->EnsureCanAllocate(size, MemorySegment::Local));
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = heap_type_;
    desc.NumDescriptors = count;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    desc.NodeMask = 0;
    ComPtr<ID3D12DescriptorHeap> heap;
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
        device_->GetD3D12Device()->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)),
        "ID3D12Device::CreateDescriptorHeap"));
    auto result = std::make_unique<ShaderVisibleHeap>(std::move(heap), size);
    device_->GetResidencyManager()->AppendToLRU(result.get());
    return result;
}

ID3D12DescriptorHeap* ShaderVisibleDescriptorAllocator::GetCurrentHeap() const {
    return current_heap_->GetD3D12DescriptorHeap();
}

bool ShaderVisibleDescriptorAllocator::IsSpanCurrent(
    const ShaderVisibleDescriptorSpan& span) const {
    // The serial matters even on an unchanged heap: once it has completed, Tick can free the run's
    // place in the ring for another run.
    return span.GetLastUsageSerial() == device_->GetPendingCommandSerial() &&
           span.GetHeapGeneration() == heap_generation_;
}

void ShaderVisibleDescriptorAllocator::Tick(ExecutionSerial completed) {
    ring_->Deallocate(completed);
}

}  // namespace vorn::native::d3d12
