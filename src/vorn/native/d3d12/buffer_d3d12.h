// Buffer: a WebGPU buffer over one Direct3D 12 resource, its mapping, clears and state barriers.

#ifndef SRC_VORN_NATIVE_D3D12_BUFFER_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BUFFER_D3D12_H_

#include <cstdint>
#include <memory>

#include "vorn/native/execution_queue.h"

#include "vorn/native/buffer.h"
#include "vorn/native/d3d12/heap_d3d12.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class CommandRecordingContext;
class Device;

/// Readback for map-read buffers, upload for map-write buffers, default for the others.
D3D12_HEAP_TYPE HeapTypeForUsage(WGPUBufferUsageFlags usage);
D3D12_RESOURCE_STATES BufferUsageToResourceStates(WGPUBufferUsageFlags usage);

class Buffer final : public BufferBase {
  public:
    static ResultOrError<Ref<BufferBase>> Create(Device* device,
                                                 const WGPUBufferDescriptor* descriptor);

    /// Null once the buffer is destroyed.
    ID3D12Resource* GetD3D12Resource() const { return resource_.Get(); }
    Heap* GetHeap() const { return allocation_.GetHeap(); }
    D3D12_RESOURCE_STATES GetLastStateForTesting() const { return last_state_; }

    /// Fills `size` bytes from `offset` (0: the whole allocation) with `clear_value`.
    MaybeError ClearBuffer(CommandRecordingContext* context,
                           uint8_t clear_value,
                           uint64_t offset = 0,
                           uint64_t size = 0);
    MaybeError EnsureDataInitialized(CommandRecordingContext* context);
    /// True when it cleared the buffer.
    ResultOrError<bool> EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                           uint64_t offset,
                                                           uint64_t size);
    /// Fills the barrier and answers true when the resource must change state for `usage`.
    bool PrepareUsageBarrier(CommandRecordingContext* context,
                             D3D12_RESOURCE_BARRIER* barrier,
                             WGPUBufferUsageFlags usage);
    /// Records the barrier, if one is needed, on the context's list at once.
    void TrackUsageAndTransitionNow(CommandRecordingContext* context, WGPUBufferUsageFlags usage);

    void* GetMappedPointer() override;

  private:
    Buffer(Device* device, const WGPUBufferDescriptor* descriptor);
    ~Buffer() override;

    MaybeError Initialize(bool mapped_at_creation);
    /// Over the application's host memory, which the buffer uses until its work is done and then
    /// hands back through the dispose callback.
    MaybeError InitializeHostMapped(const WGPUBufferHostMappedPointer* host_mapped);
    MaybeError MapInternal(bool is_write, size_t offset, size_t size, const char* context_text);
    MaybeError InitializeToZero(CommandRecordingContext* context);

    void DestroyImpl() override;
    void SetLabelImpl() override;
    bool IsCPUWritableAtCreation() const override;
    MaybeError MapAtCreationImpl() override;
    MaybeError MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) override;
    void UnmapImpl() override;

    ComPtr<ID3D12Resource> resource_;
    ResourceHeapAllocation allocation_;
    // The heap of a mapped buffer stays resident until it is unmapped.
    bool heap_locked_ = false;
    bool fixed_resource_state_ = false;
    D3D12_RESOURCE_STATES last_state_ = D3D12_RESOURCE_STATE_COMMON;
    // The pending serial of the last list that used the buffer; 0 before any, so that its first
    // use relies on the implicit promotion from the common state like every later list's does.
    ExecutionSerial last_used_serial_ = 0;
    D3D12_RANGE written_mapped_range_ = {0, 0};
    void* mapped_data_ = nullptr;
    // Only for buffers over host memory: the heap opened over it, locked resident for the
    // buffer's life, and what hands the memory back.
    std::unique_ptr<Heap> host_mapped_heap_;
    WGPUCallback dispose_callback_ = nullptr;
    void* dispose_userdata_ = nullptr;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BUFFER_D3D12_H_
