// ShaderVisibleDescriptorAllocator: runs of descriptors in the shader-visible heap of one type,
// handed out per serial, with the heaps grown and then recycled.

#ifndef SRC_VORN_NATIVE_D3D12_SHADER_VISIBLE_DESCRIPTOR_ALLOCATOR_H_
#define SRC_VORN_NATIVE_D3D12_SHADER_VISIBLE_DESCRIPTOR_ALLOCATOR_H_

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/ring_offset_allocator.h"

namespace vorn::native::d3d12 {

class Device;

/// A run of descriptors in a shader-visible heap, valid for the serial it was handed out for and
/// until the next heap switch.
class ShaderVisibleDescriptorSpan {
  public:
    ShaderVisibleDescriptorSpan() = default;
    ShaderVisibleDescriptorSpan(D3D12_GPU_DESCRIPTOR_HANDLE base,
                                ExecutionSerial serial,
                                uint64_t heap_generation)
        : base_(base), usage_serial_(serial), heap_generation_(heap_generation) {}

    D3D12_GPU_DESCRIPTOR_HANDLE GetBaseDescriptor() const { return base_; }
    ExecutionSerial GetLastUsageSerial() const { return usage_serial_; }
    uint64_t GetHeapGeneration() const { return heap_generation_; }

  private:
    D3D12_GPU_DESCRIPTOR_HANDLE base_ = {0};
    ExecutionSerial usage_serial_ = 0;
    uint64_t heap_generation_ = 0;
};

class ShaderVisibleHeap final : public Pageable {
  public:
    ShaderVisibleHeap(ComPtr<ID3D12DescriptorHeap> heap, uint64_t size);
    ID3D12DescriptorHeap* GetD3D12DescriptorHeap() const { return heap_.Get(); }

  private:
    ComPtr<ID3D12DescriptorHeap> heap_;
};

class ShaderVisibleDescriptorAllocator {
  public:
    /// The first heap is made at once.
    static ResultOrError<std::unique_ptr<ShaderVisibleDescriptorAllocator>> Create(
        Device* device,
        D3D12_DESCRIPTOR_HEAP_TYPE heap_type);
    ~ShaderVisibleDescriptorAllocator();

    /// False when the current heap has no room; the caller then switches heaps.
    bool AllocateShaderVisibleDescriptors(uint32_t count,
                                          ExecutionSerial pending_serial,
                                          D3D12_CPU_DESCRIPTOR_HANDLE* cpu_handle,
                                          ShaderVisibleDescriptorSpan* span);
    MaybeError AllocateAndSwitchShaderVisibleHeap();
    ID3D12DescriptorHeap* GetCurrentHeap() const;
    bool IsSpanCurrent(const ShaderVisibleDescriptorSpan& span) const;
    void Tick(ExecutionSerial completed);

    uint32_t GetDescriptorCountForTesting() const { return descriptor_count_; }
    uint64_t GetHeapGenerationForTesting() const { return heap_generation_; }
    size_t GetPoolSizeForTesting() const { return pool_.size(); }

    /// Its owner's lock for each call.
    std::mutex mutex;

  private:
    ShaderVisibleDescriptorAllocator(Device* device, D3D12_DESCRIPTOR_HEAP_TYPE heap_type);
    ResultOrError<std::unique_ptr<ShaderVisibleHeap>> AllocateHeap(uint32_t count) const;
    uint32_t GetMaximumSize() const;

    std::unique_ptr<ShaderVisibleHeap> current_heap_;
    std::unique_ptr<RingOffsetAllocator> ring_;
    std::list<std::pair<ExecutionSerial, std::unique_ptr<ShaderVisibleHeap>>> pool_;
    D3D12_DESCRIPTOR_HEAP_TYPE heap_type_;
    Device* device_;
    uint64_t heap_generation_ = 0;
    uint32_t descriptor_size_;
    uint32_t descriptor_count_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_SHADER_VISIBLE_DESCRIPTOR_ALLOCATOR_H_
