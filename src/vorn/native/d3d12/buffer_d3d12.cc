// Buffer: a WebGPU buffer over one Direct3D 12 resource, its mapping, clears and state barriers.

#include "vorn/native/d3d12/buffer_d3d12.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vorn/native/chain_utils.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/queue.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Wraps a single committed, suballocated or host-memory resource, picks its heap from the WebGPU
// usage, and tracks its state across command lists. Create runs one of two initializers, after
// which resource_ and allocation_ refer to the same resource until DestroyImpl gives both up.
// Recording code calls PrepareUsageBarrier before a use, which compares last_state_ and
// last_used_serial_ with the pending serial to decide on a barrier. Mapping goes through
// MapInternal and UnmapImpl, which share mapped_data_, written_mapped_range_ and heap_locked_;
// ClearBuffer borrows the same pair for map-write buffers. Lazy initialization must come before a
// mapping or a partial write, so that neither meets uncleared bytes.
constexpr WGPUBufferUsageFlags kStorageUsages = WGPUBufferUsage_Storage | kInternalStorageUsage;

/// A buffer resource of `width` bytes with `flags`, open to unordered access when `usage` holds a
/// storage usage.
D3D12_RESOURCE_DESC BufferResourceDesc(uint64_t width,
                                       WGPUBufferUsageFlags usage,
                                       D3D12_RESOURCE_FLAGS flags) {
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    // Unordered access has to be allowed when the resource is created, as the flag cannot be added
    // later. Read-only storage alone does not need it, since it is bound as a shader resource.
    if ((usage & kStorageUsages) != 0) {
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    }
    return desc;
}

// Once the work pending at a host-mapped buffer's destruction is done, closes the heap over the
// application's memory and then hands the memory back, whatever the ending.
class HostMemoryReleaseTask final : public TrackTaskCallback {
  public:
    HostMemoryReleaseTask(platform::Platform* platform,
                          std::unique_ptr<Heap> heap,
                          WGPUCallback callback,
                          void* userdata)
        : TrackTaskCallback(platform),
          heap_(std::move(heap)),
          callback_(callback),
          userdata_(userdata) {}

  private:
    // The heap goes first: once the callback has run, the application may free the memory that the
    // heap lies over.
    void Release() {
        heap_.reset();
        callback_(userdata_);
    }
    void Finish() override { Release(); }
    void HandleShutDown() override { Release(); }
    void HandleDeviceLoss() override { Release(); }

    std::unique_ptr<Heap> heap_;
    WGPUCallback callback_;
    void* userdata_;
};

}  // namespace

// MapRead is tested first, so a usage with both map flags lands in a readback heap. ClearBuffer's
// mapped path excludes MapRead to match.
D3D12_HEAP_TYPE HeapTypeForUsage(WGPUBufferUsageFlags usage) {
    if ((usage & WGPUBufferUsage_MapRead) != 0) {
        return D3D12_HEAP_TYPE_READBACK;
    }
    if ((usage & WGPUBufferUsage_MapWrite) != 0) {
        return D3D12_HEAP_TYPE_UPLOAD;
    }
    return D3D12_HEAP_TYPE_DEFAULT;
}

// Builds the union of the states the usages need. Vertex (0x1) with Index (0x2) gives 0x3, one
// combined read state that serves both uses without a barrier between them. Usages without a state
// of their own, such as the map flags, add nothing, so they alone give the common state.
D3D12_RESOURCE_STATES BufferUsageToResourceStates(WGPUBufferUsageFlags usage) {
    D3D12_RESOURCE_STATES states = D3D12_RESOURCE_STATE_COMMON;
    if ((usage & WGPUBufferUsage_CopySrc) != 0) {
        states |= D3D12_RESOURCE_STATE_COPY_SOURCE;
    }
    // Resolving queries writes its destination in the copy-destination state, so it shares the bit
    // with copies.
    if ((usage & (WGPUBufferUsage_CopyDst | WGPUBufferUsage_QueryResolve)) != 0) {
        states |= D3D12_RESOURCE_STATE_COPY_DEST;
    }
    if ((usage & (WGPUBufferUsage_Vertex | WGPUBufferUsage_Uniform)) != 0) {
        states |= D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
    }
    if ((usage & WGPUBufferUsage_Index) != 0) {
        states |= D3D12_RESOURCE_STATE_INDEX_BUFFER;
    }
    if ((usage & kStorageUsages) != 0) {
        states |= D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    // Either shader stage group may read the buffer, so both shader resource states are set.
    if ((usage & kReadOnlyStorageUsage) != 0) {
        states |= D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    if ((usage & WGPUBufferUsage_Indirect) != 0) {
        states |= D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT;
    }
    return states;
}

ResultOrError<Ref<BufferBase>> Buffer::Create(Device* device,
                                              const WGPUBufferDescriptor* descriptor) {
    Ref<Buffer> buffer = AcquireRef(new Buffer(device, descriptor));
    if (const auto* host_mapped = FindChainedStruct<WGPUBufferHostMappedPointer>(
            descriptor->nextInChain, WGPUSType_BufferHostMappedPointer)) {
        VORN_TRY(buffer->InitializeHostMapped(host_mapped));
    } else {
        VORN_TRY(buffer->Initialize(descriptor->mappedAtCreation));
    }
    return Ref<BufferBase>(std::move(buffer));
}

Buffer::Buffer(Device* device, const WGPUBufferDescriptor* descriptor)
    : BufferBase(device, descriptor) {}

// Covers what DestroyImpl did not take: a buffer whose initialization failed, or a host heap that
// was not handed to a release task.
Buffer::~Buffer() {
    host_mapped_heap_.reset();
    resource_.Reset();
}

// Rounds the size up, chooses heap and initial state, allocates, and then clears what must not be
// seen. The resource has to exist before the label and the clears, which use it.
MaybeError Buffer::Initialize(bool mapped_at_creation) {
    // An empty buffer still gets 4 bytes, because a resource of width 0 cannot be created.
    uint64_t size = std::max<uint64_t>(GetSize(), 4);
    // Constant buffer views cover multiples of 256 bytes, so a uniform buffer of 300 bytes is
    // allocated as 512.
    uint64_t alignment = (GetUsage() & WGPUBufferUsage_Uniform) != 0 ? 256 : 1;
    // Without this check the rounding below could wrap around and yield a tiny allocation for a
    // huge request.
    if (size > std::numeric_limits<uint64_t>::max() - alignment) {
        return VORN_OUT_OF_MEMORY_ERROR("Buffer allocation is too large");
    }
    SetAllocatedSize((size + alignment - 1) / alignment * alignment);

    D3D12_RESOURCE_DESC desc =
        BufferResourceDesc(GetAllocatedSize(), GetUsage(), D3D12_RESOURCE_FLAG_NONE);

    D3D12_HEAP_TYPE heap_type = HeapTypeForUsage(GetUsage());
    if (heap_type == D3D12_HEAP_TYPE_READBACK) {
        // Direct3D 12 keeps resources in readback heaps in the copy-destination state and those in
        // upload heaps in generic read. The flag makes PrepareUsageBarrier leave them alone.
        fixed_resource_state_ = true;
        last_state_ = D3D12_RESOURCE_STATE_COPY_DEST;
    } else if (heap_type == D3D12_HEAP_TYPE_UPLOAD) {
        fixed_resource_state_ = true;
        last_state_ = D3D12_RESOURCE_STATE_GENERIC_READ;
    }
    auto* device = static_cast<Device*>(GetDevice());
    VORN_TRY_ASSIGN(allocation_, device->AllocateMemory(heap_type, desc, last_state_, 0, false));
    resource_ = allocation_.GetD3D12Resource();
    SetLabelImpl();

    if (mapped_at_creation) {
        return {};
    }
    if (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
        VORN_TRY(ClearBuffer(context, 1));
    }
    if (device->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse)) {
        uint64_t padding = GetAllocatedSize() - GetSize();
        // A zero padding must not reach ClearBuffer, where size 0 means the whole allocation. For
        // the 300-byte uniform buffer, the 212 bytes from offset 300 are cleared, as shaders can
        // reach them through the view.
        if (padding != 0) {
            VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
            VORN_TRY(ClearBuffer(context, 0, GetSize(), padding));
        }
    }
    return {};
}

// Opens a heap over the application's pointer and places the buffer at its start. The dispose
// callback is stored only after every step that can fail, so a refused buffer never calls it and
// the memory stays with the application.
MaybeError Buffer::InitializeHostMapped(const WGPUBufferHostMappedPointer* host_mapped) {
    auto* device = static_cast<Device*>(GetDevice());
    ComPtr<ID3D12Device3> device3;
    VORN_TRY(d3d::CheckHRESULTImpl(device->GetD3D12Device()->QueryInterface(IID_PPV_ARGS(&device3)),
                                   "QueryInterface ID3D12Device3"));
    ComPtr<ID3D12Heap> heap;
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
        device3->OpenExistingHeapFromAddress(host_mapped->pointer, IID_PPV_ARGS(&heap)),
        "ID3D12Device3::OpenExistingHeapFromAddress"));
    uint64_t heap_size = heap->GetDesc().SizeInBytes;

    // Heaps opened from an address are shared across adapters, and a resource placed in one must
    // carry the matching flag.
    D3D12_RESOURCE_DESC desc =
        BufferResourceDesc(GetSize(), GetUsage(), D3D12_RESOURCE_FLAG_ALLOW_CROSS_ADAPTER);
    D3D12_RESOURCE_ALLOCATION_INFO info =
        device->GetD3D12Device()->GetResourceAllocationInfo(0, 1, &desc);
    // The runtime's allocation size counts, not the requested one: a resource needing 131072 bytes
    // is refused on a heap of 65536.
    VORN_INVALID_IF(heap_size < info.SizeInBytes,
                    "Resource required %u bytes, but heap is %u bytes.", info.SizeInBytes,
                    heap_size);
    // The zero test comes first because the remainder would otherwise divide by zero. A pointer
    // 4096 bytes past a 65536 boundary leaves a remainder of 4096 and is refused.
    VORN_INVALID_IF(info.Alignment == 0 ||
                        reinterpret_cast<uintptr_t>(host_mapped->pointer) % info.Alignment != 0,
                    "Host-mapped pointer (%p) did not satisfy required alignment (%u).",
                    host_mapped->pointer, info.Alignment);
    SetAllocatedSize(info.SizeInBytes);
    // Matches the state given to CreatePlacedResource below. fixed_resource_state_ stays false, so
    // barriers are tracked here even when the usage has a map flag.
    last_state_ = D3D12_RESOURCE_STATE_COMMON;

    // The application's memory stays resident for as long as the buffer lives.
    host_mapped_heap_ = std::make_unique<Heap>(
        ComPtr<ID3D12Pageable>(heap.Get()),
        device->GetDeviceInfo().isUma ? MemorySegment::Local : MemorySegment::NonLocal, GetSize());
    ResidencyManager* residency = device->GetResidencyManager();
    residency->AppendToLRU(host_mapped_heap_.get());
    VORN_TRY(residency->LockAllocation(host_mapped_heap_.get()));

    ComPtr<ID3D12Resource> resource;
    VORN_TRY(d3d::CheckOutOfMemoryHRESULTImpl(
        device->GetD3D12Device()->CreatePlacedResource(
            heap.Get(), 0, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&resource)),
        "ID3D12Device::CreatePlacedResource"));
    // The allocation carries no heap of its own, so the null checks in MapInternal and
    // PrepareUsageBarrier skip residency work for it; host_mapped_heap_ takes care of that
    // instead.
    AllocationInfo allocation_info;
    allocation_info.method = AllocationMethod::External;
    allocation_ = ResourceHeapAllocation(allocation_info, 0, resource, nullptr);
    resource_ = std::move(resource);
    dispose_callback_ = host_mapped->disposeCallback;
    dispose_userdata_ = host_mapped->userdata;
    SetLabelImpl();
    // The application's bytes are the contents, and a lazy clear would overwrite them.
    SetIsDataInitialized();
    return {};
}

void Buffer::SetLabelImpl() {
    ApplyDebugName(GetDevice(), resource_.Get(), "Vorn_Buffer", GetLabel());
}

// On true the caller must record the barrier, because last_state_ may already have moved on to the
// new state. For a copy into the buffer followed by a vertex read in the same list, the first call
// answers false, as the copy promotes it from common, and the second fills a transition from copy
// destination to vertex buffer.
bool Buffer::PrepareUsageBarrier(CommandRecordingContext* context,
                                 D3D12_RESOURCE_BARRIER* barrier,
                                 WGPUBufferUsageFlags usage) {
    TrackUsage();
    if (Heap* heap = allocation_.GetHeap(); heap != nullptr) {
        context->RecordHeapUse(heap, GetDevice()->GetPendingCommandSerial());
    }
    // Comes after the usage and heap tracking, which upload and readback buffers need as well.
    if (fixed_resource_state_) {
        return false;
    }
    D3D12_RESOURCE_STATES last = last_state_;
    D3D12_RESOURCE_STATES next = BufferUsageToResourceStates(usage);
    // A buffer decays to the common state when a list has executed, and is promoted implicitly
    // on its first use in the next one. The decay comes first: a use that the old state already
    // covered is still a promotion, which the uses after it in this list must see.
    ExecutionSerial pending = GetDevice()->GetPendingCommandSerial();
    // With last_used_serial_ at 4 and 5 pending, this is the first use in a new list and the state
    // counts as common. A second use at 5 keeps the state stored by the first.
    if (pending > last_used_serial_) {
        last_used_serial_ = pending;
        last = D3D12_RESOURCE_STATE_COMMON;
    }
    *barrier = {};
    barrier->Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    // Writes of one storage use must be visible to the next.
    if (last == D3D12_RESOURCE_STATE_UNORDERED_ACCESS &&
        next == D3D12_RESOURCE_STATE_UNORDERED_ACCESS) {
        // A transition needs two different states, so the ordering between two storage uses takes
        // a barrier of its own type.
        barrier->Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier->UAV.pResource = resource_.Get();
        return true;
    }
    // In the integer type: the complement of a state set is no state of the enumeration.
    if (last != D3D12_RESOURCE_STATE_COMMON &&
        (static_cast<uint32_t>(next) & ~static_cast<uint32_t>(last)) == 0) {
        // The old state already covers the new one: going from 0x3 to 0x1 leaves no missing bit.
        // last_state_ keeps the wider set, so a return to the other read needs no barrier either.
        return false;
    }
    last_state_ = next;
    if (last == D3D12_RESOURCE_STATE_COMMON) {
        // Buffers are promoted from common to whatever state the first use needs, so storing the
        // state is enough.
        return false;
    }
    barrier->Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier->Transition.pResource = resource_.Get();
    barrier->Transition.StateBefore = last;
    barrier->Transition.StateAfter = next;
    barrier->Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    return true;
}

void Buffer::TrackUsageAndTransitionNow(CommandRecordingContext* context,
                                        WGPUBufferUsageFlags usage) {
    // May stay unfilled when the call answers false, so it is read only on true.
    D3D12_RESOURCE_BARRIER barrier;
    if (PrepareUsageBarrier(context, &barrier, usage)) {
        context->GetCommandList()->ResourceBarrier(1, &barrier);
    }
}

// Locks the heap resident before mapping, at most once per mapping, since heap_locked_ guards the
// single unlock made later. Map returns the address of the resource's first byte whatever the
// range, so users of mapped_data_ add the offset themselves.
MaybeError Buffer::MapInternal(bool is_write,
                               size_t offset,
                               size_t size,
                               const char* context_text) {
    D3D12_RANGE range = {offset, offset + size};
    if (!heap_locked_ && allocation_.GetHeap() != nullptr) {
        auto* device = static_cast<Device*>(GetDevice());
        VORN_TRY(device->GetResidencyManager()->LockAllocation(allocation_.GetHeap()));
        heap_locked_ = true;
    }
    VORN_TRY(d3d::CheckHRESULTImpl(resource_->Map(0, &range, &mapped_data_), context_text));
    // A read mapping leaves the range empty, which tells Unmap that the CPU wrote nothing.
    if (is_write) {
        written_mapped_range_ = range;
    }
    return {};
}

void* Buffer::GetMappedPointer() {
    return mapped_data_;
}

bool Buffer::IsCPUWritableAtCreation() const {
    return (GetUsage() & WGPUBufferUsage_MapWrite) != 0;
}

// Maps the allocated size rather than the requested one, so the padding is within the written
// range too.
MaybeError Buffer::MapAtCreationImpl() {
    VORN_TRY(
        MapInternal(true, 0, static_cast<size_t>(GetAllocatedSize()), "D3D12 map at creation"));
    return {};
}

MaybeError Buffer::MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) {
    // Must precede the mapping: for a map-write buffer the clear maps and unmaps the resource
    // itself, which would reset mapped_data_ under the caller.
    if (NeedsInitialization()) {
        VORN_TRY_ASSIGN(CommandRecordingContext * context,
                        static_cast<Device*>(GetDevice())->GetPendingCommandContext());
        VORN_TRY(EnsureDataInitialized(context));
    }
    VORN_TRY(MapInternal((mode & WGPUMapMode_Write) != 0, offset, size, "D3D12 map async"));
    return {};
}

void Buffer::UnmapImpl() {
    if (mapped_data_ != nullptr) {
        resource_->Unmap(0, &written_mapped_range_);
    }
    // Reset so that a later read mapping does not report this mapping's writes again.
    written_mapped_range_ = {0, 0};
    mapped_data_ = nullptr;
    if (heap_locked_) {
        static_cast<Device*>(GetDevice())
            ->GetResidencyManager()
            ->UnlockAllocation(allocation_.GetHeap());
        heap_locked_ = false;
    }
}

// Safe to reach with no resource, as after a failed initialization. References to the resource and
// the heap are passed on to the device and the queue, which hold them until the pending serial
// completes.
void Buffer::DestroyImpl() {
    // What the CPU wrote into a buffer destroyed while mapped is discarded.
    written_mapped_range_ = {0, 0};
    BufferBase::DestroyImpl();
    if (resource_ != nullptr) {
        // Work already recorded may still read or write the resource.
        auto* device = static_cast<Device*>(GetDevice());
        // The unlock needs the heap from allocation_, so it comes before the deallocation.
        if (heap_locked_) {
            device->GetResidencyManager()->UnlockAllocation(allocation_.GetHeap());
            heap_locked_ = false;
        }
        // Takes a reference of its own, so the reset on the next step does not end the resource
        // while recorded work uses it.
        device->KeepUntilCompleted(ComPtr<IUnknown>(resource_));
        resource_.Reset();
        device->DeallocateMemory(allocation_);
    }
    if (dispose_callback_ != nullptr) {
        auto* device = static_cast<Device*>(GetDevice());
        device->GetQueue()->TrackTask(std::make_unique<HostMemoryReleaseTask>(
                                          device->GetPlatform(), std::move(host_mapped_heap_),
                                          dispose_callback_, dispose_userdata_),
                                      device->GetPendingCommandSerial());
        // Cleared so that the memory is handed back only once.
        dispose_callback_ = nullptr;
    }
}

// Takes one of three routes: a CPU fill through a mapping for map-write buffers, the device's zero
// clear for value 0, or a copy from filled staging memory for other values. Only the first takes
// effect at once; it ends in UnmapImpl, so the buffer must not be mapped when it is called.
MaybeError Buffer::ClearBuffer(CommandRecordingContext* context,
                               uint8_t clear_value,
                               uint64_t offset,
                               uint64_t size) {
    if (size == 0) {
        size = GetAllocatedSize();
    }
    if ((GetUsage() & WGPUBufferUsage_MapWrite) != 0 &&
        (GetUsage() & WGPUBufferUsage_MapRead) == 0) {
        VORN_TRY(MapInternal(true, static_cast<size_t>(offset), static_cast<size_t>(size),
                             "D3D12 map at clear buffer"));
        // mapped_data_ points at the resource's start: clearing 212 bytes at offset 300 writes
        // bytes 300 to 511.
        std::memset(static_cast<uint8_t*>(mapped_data_) + offset, clear_value,
                    static_cast<size_t>(size));
        UnmapImpl();
        return {};
    }
    auto* device = static_cast<Device*>(GetDevice());
    if (clear_value == 0) {
        VORN_TRY(device->ClearBufferToZero(context, this, offset, size));
        return {};
    }
    VORN_TRY_ASSIGN(UploadAllocation upload, device->GetDynamicUploader()->Allocate(
                                                 size, device->GetPendingCommandSerial(), 4));
    std::memset(upload.mappedPointer, clear_value, static_cast<size_t>(size));
    device->RecordStagingBufferCopy(context, static_cast<Buffer*>(upload.stagingBuffer),
                                    upload.startOffset, this, offset, size);
    return {};
}

MaybeError Buffer::InitializeToZero(CommandRecordingContext* context) {
    VORN_TRY(ClearBuffer(context, 0));
    // Set only after the clear succeeded, so a failure leaves the buffer still marked as needing
    // it.
    SetIsDataInitialized();
    GetDevice()->IncrementLazyClearCount();
    return {};
}

MaybeError Buffer::EnsureDataInitialized(CommandRecordingContext* context) {
    if (NeedsInitialization()) {
        VORN_TRY(InitializeToZero(context));
    }
    return {};
}

ResultOrError<bool> Buffer::EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                               uint64_t offset,
                                                               uint64_t size) {
    if (!NeedsInitialization()) {
        return false;
    }
    // A write over the full range replaces every byte, so clearing first would be wasted. The
    // buffer is marked initialized before that write happens, so the caller must go on to record
    // it. A write of 16 bytes into a 64-byte buffer takes the clear below, or the other 48 would
    // stay undefined.
    if (IsFullBufferRange(offset, size)) {
        SetIsDataInitialized();
        return false;
    }
    VORN_TRY(InitializeToZero(context));
    return true;
}

}  // namespace vorn::native::d3d12
