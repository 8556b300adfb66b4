// Device: the Direct3D 12 device: native queue and fence, serials, allocators and staging copies.

#include "vorn/native/d3d12/device_d3d12.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/d3d_interop.h"
#include "vorn/native/d3d/dxgi_format.h"
#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/native/d3d/fence_event.h"
#include "vorn/native/d3d/info_queue_messages_d3d.h"
#include "vorn/native/d3d/texture_d3d.h"
#include "vorn/native/d3d12/backend_d3d12.h"
#include "vorn/native/d3d12/bind_group_d3d12.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_allocator_manager.h"
#include "vorn/native/d3d12/command_buffer_d3d12.h"
#include "vorn/native/d3d12/compute_pipeline_d3d12.h"
#include "vorn/native/d3d12/copy_recording_d3d12.h"
#include "vorn/native/d3d12/fence_d3d12.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/d3d12/query_set_d3d12.h"
#include "vorn/native/d3d12/queue_d3d12.h"
#include "vorn/native/d3d12/render_pipeline_d3d12.h"
#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/d3d12/resource_allocator_manager.h"
#include "vorn/native/d3d12/sampler_d3d12.h"
#include "vorn/native/d3d12/sampler_heap_cache.h"
#include "vorn/native/d3d12/shader_module_d3d12.h"
#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"
#include "vorn/native/d3d12/shared_texture_memory_d3d12.h"
#include "vorn/native/d3d12/staging_descriptor_allocator.h"
#include "vorn/native/d3d12/swap_chain_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/d3d12/texture_view_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/error_data.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native::d3d12 {
namespace {

// Owns the native Direct3D 12 side of a device: its queue, fence, descriptor and memory
// allocators, and the one open command list that internal work is recorded into. Initialize builds
// these in dependency order, and DestroyImpl and the destructor take them down again. Work is
// recorded through GetPendingCommandContext, executed by SubmitPendingCommands or TickImpl, and
// numbered by serials that the fence advances. Objects the GPU may still use are held under the
// pending serial and let go when TickImpl sees that serial completed.
constexpr ExecutionSerial kAllSerials = std::numeric_limits<ExecutionSerial>::max();
// Bounds only what Initialize creates up front: blocks of 1 to 256 make 9 view allocators, and the
// sampler limit of 64 makes 7. Larger requests add allocators later, in StagingAllocatorFor.
constexpr uint32_t kViewBlockLimit = 256;
constexpr uint32_t kSamplerBlockLimit = 64;
constexpr uint32_t kStagingHeapSize = 1024;
constexpr uint32_t kAttachmentHeapSize = 64;
// With a cap of 65536 the highest index is 16, so a list never grows past 17 allocators.
constexpr uint32_t kLargestStagingBlock = 1u << 16;
// Also the length of the longest single copy in ClearBufferToZero, which splits larger clears into
// parts of this size.
constexpr uint64_t kZeroBufferSize = 4 * 1024 * 1024;

// The allocator of blocks of the smallest power of two at least `count`, growing the list with
// larger ones when a count goes past it.
LockedStagingDescriptorAllocator* StagingAllocatorFor(
    Device* device,
    std::vector<std::unique_ptr<LockedStagingDescriptorAllocator>>* allocators,
    std::mutex* mutex,
    uint32_t count,
    D3D12_DESCRIPTOR_HEAP_TYPE type) {
    // No layout comes near the upper bound, which keeps the block sizes below in range.
    if (count == 0 || count > kLargestStagingBlock) {
        // Callers must be ready for null. Refusing 0 also protects the next step, where count - 1
        // would wrap to the largest 32-bit value.
        return nullptr;
    }
    // The bit width of count - 1 is the exponent of the rounded-up power of two. A count of 1
    // gives index 0 and block 1, 4 gives index 2 and block 4, and 5 gives index 3 and block 8.
    size_t index = static_cast<size_t>(std::bit_width(count - 1));
    // Guards the list, not the allocators in it, which carry a mutex of their own. View and
    // sampler lists are both used under the same mutex.
    std::lock_guard<std::mutex> lock(*mutex);
    while (allocators->size() <= index) {
        // Position i must hold blocks of 2 to the power i, so missing sizes are filled in one by
        // one even when only the last is wanted. The heap size is raised to the block size where
        // needed: a block of 2048 would not fit a heap of 1024.
        uint32_t block = uint32_t{1} << allocators->size();
        allocators->push_back(std::make_unique<LockedStagingDescriptorAllocator>(
            device, block, std::max(block, kStagingHeapSize), type));
    }
    // The pointer outlives the lock: growing the list moves the unique_ptrs but not the allocators
    // they own, and entries are removed only in the destructor.
    return (*allocators)[index].get();
}

PhysicalDevice* PhysicalDeviceOf(const DeviceBase* device) {
    return static_cast<PhysicalDevice*>(device->GetPhysicalDevice());
}

}  // namespace

ResultOrError<Ref<DeviceBase>> Device::Create(AdapterBase* adapter,
                                              const WGPUDeviceDescriptor* descriptor,
                                              const TogglesState& device_toggles) {
    // If Initialize fails, the reference taken here is the one that lets the half-built device go,
    // so teardown has to cope with members that were never set.
    Ref<Device> device = AcquireRef(new Device(adapter, descriptor, device_toggles));
    VORN_TRY(device->Initialize(descriptor));
    return Ref<DeviceBase>(std::move(device));
}

Device::Device(AdapterBase* adapter,
               const WGPUDeviceDescriptor* descriptor,
               const TogglesState& device_toggles)
    : d3d::Device(adapter, descriptor, device_toggles) {}

// Destroy comes first because it still needs the members. After it, objects made from the native
// device go before the device itself, and the pending command list is released before the manager
// that supplied its allocator. Some of these were already reset by DestroyImpl, and resetting them
// again does nothing.
Device::~Device() {
    Destroy();
    sampler_heap_cache_.reset();
    view_shader_visible_allocator_.reset();
    sampler_shader_visible_allocator_.reset();
    depth_stencil_view_allocator_.reset();
    render_target_view_allocator_.reset();
    sampler_allocators_.clear();
    view_allocators_.clear();
    resource_allocator_manager_.reset();
    residency_manager_.reset();
    pending_commands_.Release();
    // The largest serial matches every entry, so this empties the list whatever the GPU has
    // completed.
    used_com_objects_.RemoveUpTo(kAllSerials);
    command_allocator_manager_.reset();
    command_queue_.Reset();
    d3d12_device_.Reset();
    fence_.ReleaseNativeFence();
}

// The order matters. Queue and fence come first, then the allocators that are handed `this`, then
// the base class with its queue object, and only then steps that use serials or create buffers.
// Any failure returns at once and leaves the later members empty.
MaybeError Device::Initialize(const WGPUDeviceDescriptor* descriptor) {
    d3d12_device_ = PhysicalDeviceOf(this)->GetDevice();
    // A zeroed description asks for a direct queue of normal priority, the kind that accepts
    // graphics, compute and copy work alike.
    D3D12_COMMAND_QUEUE_DESC queue_desc = {};
    VORN_TRY(d3d::CheckHRESULTImpl(
        d3d12_device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&command_queue_)),
        "D3D12 create command queue"));
    // Without conversion, timestamps stay in the queue's own ticks and the period stays 1.
    if ((HasFeature(Feature::TimestampQuery) || HasFeature(Feature::TimestampQueryInsidePasses)) &&
        !IsToggleEnabled(Toggle::DisableTimestampQueryConversion)) {
        uint64_t frequency = 0;
        VORN_TRY(d3d::CheckHRESULTImpl(command_queue_->GetTimestampFrequency(&frequency),
                                       "D3D12 get timestamp frequency"));
        // A clock of no ticks per second would make the period infinite.
        if (frequency == 0) {
            return VORN_INTERNAL_ERROR(
                "D3D12 get timestamp frequency answered a frequency of 0 ticks per second.");
        }
        // The period is in nanoseconds per tick: a clock of 10,000,000 ticks per second gives 100.
        timestamp_period_ = 1e9f / static_cast<float>(frequency);
    }
    // A runtime without a sharing contract is no error: presents then tell nobody.
    if (FAILED(command_queue_.As(&sharing_contract_))) {
        sharing_contract_ = nullptr;
    }
    ComPtr<ID3D12Fence> fence;
    // The fence starts at 0, and the shared flag is what allows CreateSharedHandle to export it
    // below.
    VORN_TRY(d3d::CheckHRESULTImpl(
        d3d12_device_->CreateFence(0, D3D12_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence)),
        "D3D12 create fence"));
    fence_.SetNativeFence(std::move(fence));
    // Waits block on this event, so a device without one could not wait at all.
    VORN_TRY_ASSIGN(std::unique_ptr<d3d::FenceEvent> fence_event, d3d::FenceEvent::Create());
    fence_.SetWaitEvent(std::move(fence_event));
    HANDLE fence_handle = nullptr;
    VORN_TRY(d3d::CheckHRESULTImpl(d3d12_device_->CreateSharedHandle(
                                       fence_.Get(), nullptr, GENERIC_ALL, nullptr, &fence_handle),
                                   "D3D12 create fence handle"));
    SetFenceHandle(fence_handle);
    command_allocator_manager_ = std::make_unique<CommandAllocatorManager>(this);
    // Doubling from 1 puts blocks of 2 to the power i at index i, which StagingAllocatorFor relies
    // on when it looks up a size. Starting elsewhere or skipping a size would hand out blocks that
    // are too small or too large.
    for (uint32_t block = 1; block <= kViewBlockLimit; block *= 2) {
        view_allocators_.push_back(std::make_unique<LockedStagingDescriptorAllocator>(
            this, block, kStagingHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV));
    }
    for (uint32_t block = 1; block <= kSamplerBlockLimit; block *= 2) {
        sampler_allocators_.push_back(std::make_unique<LockedStagingDescriptorAllocator>(
            this, block, kStagingHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER));
    }
    // Render target and depth-stencil descriptors are handed out singly, so one allocator with
    // blocks of 1 is enough for each kind.
    render_target_view_allocator_ = std::make_unique<LockedStagingDescriptorAllocator>(
        this, 1, kAttachmentHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depth_stencil_view_allocator_ = std::make_unique<LockedStagingDescriptorAllocator>(
        this, 1, kAttachmentHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    sampler_heap_cache_ = std::make_unique<SamplerHeapCache>(this);
    residency_manager_ = std::make_unique<ResidencyManager>(this);
    resource_allocator_manager_ = std::make_unique<ResourceAllocatorManager>(this);
    VORN_TRY_ASSIGN(
        sampler_shader_visible_allocator_,
        ShaderVisibleDescriptorAllocator::Create(this, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER));
    VORN_TRY_ASSIGN(
        view_shader_visible_allocator_,
        ShaderVisibleDescriptorAllocator::Create(this, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV));

    // Indirect draws and dispatches would otherwise meet a missing signature when recorded.
    VORN_TRY(CreateCommandSignature(D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH,
                                    sizeof(D3D12_DISPATCH_ARGUMENTS),
                                    &dispatch_indirect_signature_));
    VORN_TRY(CreateCommandSignature(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, sizeof(D3D12_DRAW_ARGUMENTS),
                                    &draw_indirect_signature_));
    VORN_TRY(CreateCommandSignature(D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED,
                                    sizeof(D3D12_DRAW_INDEXED_ARGUMENTS),
                                    &draw_indexed_indirect_signature_));

    // NextSerial below passes GetQueue() to the fence, so the queue has to be handed to the base
    // class before it.
    VORN_TRY(DeviceBase::Initialize(Queue::Create(this, &descriptor->defaultQueue)));
    VORN_TRY(NextSerial());
    VORN_TRY(EnsureDXCIfRequired());
    // Creating a buffer asks this device for memory, so the resource allocator manager and the
    // base class must be ready by now.
    VORN_TRY(CreateZeroBuffer());
    SetLabelImpl();
    return {};
}

// Each signature reads one argument struct per command and changes no root arguments, which is why
// the root signature passed to D3D12 may be null. The stride is the distance between commands in
// the indirect buffer: 12 bytes for a dispatch, 16 for a draw and 20 for an indexed draw.
MaybeError Device::CreateCommandSignature(D3D12_INDIRECT_ARGUMENT_TYPE type,
                                          uint32_t stride,
                                          ComPtr<ID3D12CommandSignature>* signature) {
    D3D12_INDIRECT_ARGUMENT_DESC argument = {};
    argument.Type = type;
    D3D12_COMMAND_SIGNATURE_DESC desc = {};
    desc.ByteStride = stride;
    desc.NumArgumentDescs = 1;
    desc.pArgumentDescs = &argument;
    desc.NodeMask = 0;
    // GetAddressOf exposes the slot without releasing what it holds, so `signature` must come in
    // empty, as it does from Initialize.
    VORN_TRY(d3d::CheckHRESULTImpl(d3d12_device_->CreateCommandSignature(
                                       &desc, nullptr, IID_PPV_ARGS(signature->GetAddressOf())),
                                   "D3D12 create command signature"));
    return {};
}

// The compiler, library and validator belong to the backend and not to this device. A device that
// asks for DXC fails to initialize if one of them cannot be had; without the toggle nothing is
// loaded here.
MaybeError Device::EnsureDXCIfRequired() {
    if (IsToggleEnabled(Toggle::UseDXC)) {
        Backend* backend = PhysicalDeviceOf(this)->GetD3D12Backend();
        VORN_TRY(backend->EnsureDxcCompiler());
        VORN_TRY(backend->EnsureDxcLibrary());
        VORN_TRY(backend->EnsureDxcValidator());
    }
    return {};
}

// Only creates the buffer. Its zeros are recorded by the first ClearBufferToZero, so a device that
// never clears does not pay for the upload. CopyDst serves that one fill and CopySrc the clears
// after it.
MaybeError Device::CreateZeroBuffer() {
    WGPUBufferDescriptor descriptor = {};
    descriptor.label = "ZeroBuffer_Internal";
    descriptor.usage = WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst;
    descriptor.size = kZeroBufferSize;
    VORN_TRY_ASSIGN(Ref<BufferBase> buffer, Buffer::Create(this, &descriptor));
    zero_buffer_ = Ref<Buffer>(static_cast<Buffer*>(buffer.Get()));
    return {};
}

void Device::SetLabelImpl() {
    ApplyDebugName(this, d3d12_device_.Get(), "Vorn_Device", GetLabel());
}

// Records copies from the shared zero buffer into the open list of `context`; nothing has run when
// it returns. It needs zero_buffer_, which DestroyImpl drops, so it must not be called after that.
MaybeError Device::ClearBufferToZero(CommandRecordingContext* context,
                                     Buffer* destination,
                                     uint64_t offset,
                                     uint64_t size) {
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    if (!zero_buffer_->IsDataInitialized()) {
        // The upload memory is tied to the pending serial because the copy out of it runs only
        // when that work is executed.
        VORN_TRY_ASSIGN(
            UploadAllocation upload,
            GetDynamicUploader()->Allocate(kZeroBufferSize, GetPendingCommandSerial(), 4));
        std::memset(upload.mappedPointer, 0, kZeroBufferSize);
        zero_buffer_->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
        list->CopyBufferRegion(zero_buffer_->GetD3D12Resource(), 0,
                               static_cast<Buffer*>(upload.stagingBuffer)->GetD3D12Resource(),
                               upload.startOffset, kZeroBufferSize);
        // Set when the fill is recorded, not when it has run. Later clears rely on being executed
        // after it.
        zero_buffer_->SetIsDataInitialized();
    }
    // After a first fill the buffer is still a copy destination, so it has to change state before
    // it can be read. Both transitions stand outside the loop because its copies all need the same
    // two states.
    zero_buffer_->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
    destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
    while (size > 0) {
        // The source is read from 0 for each part and only the destination advances. A clear of 10
        // MiB becomes copies of 4, 4 and 2 MiB, and a size of 0 records no copy.
        uint64_t part = std::min(size, kZeroBufferSize);
        list->CopyBufferRegion(destination->GetD3D12Resource(), offset,
                               zero_buffer_->GetD3D12Resource(), 0, part);
        offset += part;
        size -= part;
    }
    return {};
}

// Only the destination is transitioned. The source must already be readable by copies, as buffers
// in an upload heap are. Uninitialized bytes of the destination are not dealt with either, so
// callers see to them first, as CopyFromStagingToBufferImpl does.
void Device::RecordStagingBufferCopy(CommandRecordingContext* context,
                                     Buffer* source,
                                     uint64_t source_offset,
                                     Buffer* destination,
                                     uint64_t destination_offset,
                                     uint64_t size) {
    destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
    context->GetCommandList()->CopyBufferRegion(destination->GetD3D12Resource(), destination_offset,
                                                source->GetD3D12Resource(), source_offset, size);
}

PlatformFunctions* Device::GetFunctions() const {
    return PhysicalDeviceOf(this)->GetD3D12Backend()->GetFunctions();
}

const DeviceInfo& Device::GetDeviceInfo() const {
    return PhysicalDeviceOf(this)->GetDeviceInfo();
}

// Opens the command list on first use and returns a pointer to the device's own member, which the
// caller does not own. Normal mode marks the list as needing submission; Passive leaves the mark
// as it is, so such work waits until something else calls for a submit.
ResultOrError<CommandRecordingContext*> Device::GetPendingCommandContext(SubmitMode mode) {
    if (!pending_commands_.IsOpen()) {
        VORN_TRY(pending_commands_.Open(d3d12_device_.Get(), command_allocator_manager_.get()));
    }
    if (mode == SubmitMode::Normal) {
        pending_commands_.SetNeedsSubmit();
    }
    return &pending_commands_;
}

// Returns null for a count of 0 or above 65536. The sampler version behaves the same.
LockedStagingDescriptorAllocator* Device::GetViewStagingDescriptorAllocator(uint32_t count) {
    return StagingAllocatorFor(this, &view_allocators_, &larger_allocators_mutex_, count,
                               D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
}

LockedStagingDescriptorAllocator* Device::GetSamplerStagingDescriptorAllocator(uint32_t count) {
    return StagingAllocatorFor(this, &sampler_allocators_, &larger_allocators_mutex_, count,
                               D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
}

// Covers work already given to the native queue, so it is called after a command list has been
// executed, as in TickImpl.
MaybeError Device::NextSerial() {
    return fence_.NextSerial(GetQueue(), command_queue_.Get(), GetPlatform());
}

MaybeError Device::WaitForSerial(ExecutionSerial serial) {
    return fence_.WaitForSerial(GetQueue(), serial);
}

ResultOrError<ExecutionSerial> Device::CheckAndUpdateCompletedSerials() {
    return fence_.CheckAndUpdateCompletedSerials(GetQueue(), d3d12_device_.Get());
}

MaybeError Device::CheckDebugLayerAndGenerateErrors() {
    if (!GetInstance()->IsBackendValidationEnabled()) {
        return {};
    }
    // Without the debug layer there is no info queue, and nothing it could have reported.
    ComPtr<ID3D12InfoQueue> info_queue;
    if (FAILED(d3d12_device_.As(&info_queue))) {
        return {};
    }
    // Counts only messages that pass the retrieval filter, so messages filtered out there cannot
    // raise an error.
    uint64_t count = info_queue->GetNumStoredMessagesAllowedByRetrievalFilter();
    if (count == 0) {
        return {};
    }
    std::unique_ptr<ErrorData> error =
        VORN_INTERNAL_ERROR("The D3D12 debug layer reported uncaught errors.");
    d3d::AppendInfoQueueMessages<D3D12_MESSAGE>(info_queue.Get(), "ID3D12InfoQueue", count,
                                                error.get());
    return error;
}

// Adds the same messages to an error that already exists instead of making a new one. The null
// check on the device is needed because an error can be reported while no native device is held,
// before Initialize sets it or after teardown.
void Device::AppendDebugLayerMessages(ErrorData* error) {
    if (!GetInstance()->IsBackendValidationEnabled() || d3d12_device_ == nullptr) {
        return;
    }
    ComPtr<ID3D12InfoQueue> info_queue;
    if (FAILED(d3d12_device_.As(&info_queue))) {
        return;
    }
    uint64_t count = info_queue->GetNumStoredMessagesAllowedByRetrievalFilter();
    if (count > 0) {
        d3d::AppendInfoQueueMessages<D3D12_MESSAGE>(info_queue.Get(), "ID3D12InfoQueue", count,
                                                    error);
    }
}

// Takes over the reference and holds it under the serial of the work still being recorded. With a
// pending serial of 7, the object is dropped by the first tick that sees serial 7 completed, so
// commands recorded up to now can still use it.
void Device::KeepUntilCompleted(ComPtr<IUnknown> object) {
    used_com_objects_.Enqueue(std::move(object), GetPendingCommandSerial());
}

// Commands recorded but not executed are dropped, not run. The serial is then advanced so that the
// last submitted one covers all executed work, and waiting for it leaves the queue idle.
MaybeError Device::WaitForIdleForDestruction() {
    pending_commands_.Release();
    VORN_TRY(NextSerial());
    VORN_TRY(WaitForSerial(GetQueue()->GetLastSubmittedSerial()));
    return {};
}

// Asks for the submit mark and not for an open list, so a list holding only passive work does not
// count as pending.
bool Device::HasPendingCommands() const {
    return pending_commands_.NeedsSubmit();
}

// Promotes passive work to work that must be submitted. With no list open there is nothing to
// flush, and marking it would ask for an empty submit.
void Device::ForceEventualFlushOfCommands() {
    if (pending_commands_.IsOpen()) {
        pending_commands_.SetNeedsSubmit();
    }
}

// Executes the list but does not advance the serial; TickImpl calls NextSerial itself after doing
// the same.
MaybeError Device::SubmitPendingCommands() {
    VORN_TRY(pending_commands_.ExecuteCommandList(this));
    return {};
}

// Reads the completed serial once, so each release below is judged against the same point in GPU
// progress. It uses the resource allocator manager without a check and so must not run after
// DestroyImpl.
MaybeError Device::TickImpl() {
    ExecutionSerial completed = GetQueue()->GetCompletedSerial();
    resource_allocator_manager_->Tick(completed);
    VORN_TRY(command_allocator_manager_->Tick(completed));
    // Each allocator is ticked under its own mutex, since other threads may be allocating from it
    // at the same time.
    for (ShaderVisibleDescriptorAllocator* allocator :
         {view_shader_visible_allocator_.get(), sampler_shader_visible_allocator_.get()}) {
        std::lock_guard<std::mutex> lock(allocator->mutex);
        allocator->Tick(completed);
    }
    for (LockedStagingDescriptorAllocator* allocator :
         {render_target_view_allocator_.get(), depth_stencil_view_allocator_.get()}) {
        std::lock_guard<std::mutex> lock(allocator->mutex);
        allocator->allocator.Tick(completed);
    }
    used_com_objects_.RemoveUpTo(completed);
    // Passive work alone is left open to collect more commands. The serial advances only when a
    // list was really executed, so idle ticks do not use up serials.
    if (pending_commands_.IsOpen() && pending_commands_.NeedsSubmit()) {
        VORN_TRY(pending_commands_.ExecuteCommandList(this));
        VORN_TRY(NextSerial());
    }
    // Comes last so that messages caused by this tick's own execution are reported by the same
    // tick.
    VORN_TRY(CheckDebugLayerAndGenerateErrors());
    return {};
}

// Expects the GPU to be idle, since objects are released without looking at serials;
// WaitForIdleForDestruction provides that state. The native device pointer is kept until the
// destructor.
void Device::DestroyImpl() {
    d3d::Device::DestroyImpl();
    // Dropped while the resource allocator manager still exists, so that the buffer's memory can
    // be returned through DeallocateMemory.
    zero_buffer_ = nullptr;
    pending_commands_.Release();
    fence_.ReleaseWaitEvent();
    // From here on the null pointer marks a destroyed device: AllocateMemory answers with a
    // device-lost error and DeallocateMemory does nothing.
    resource_allocator_manager_.reset();
    used_com_objects_.RemoveUpTo(kAllSerials);
    command_queue_.Reset();
}

ResultOrError<ResourceHeapAllocation> Device::AllocateMemory(D3D12_HEAP_TYPE heap_type,
                                                             const D3D12_RESOURCE_DESC& descriptor,
                                                             D3D12_RESOURCE_STATES initial_state,
                                                             uint32_t bytes_per_block,
                                                             bool force_committed) {
    if (resource_allocator_manager_ == nullptr) {
        return VORN_DEVICE_LOST_ERROR("The device is destroyed.");
    }
    return resource_allocator_manager_->AllocateMemory(heap_type, descriptor, initial_state,
                                                       bytes_per_block, force_committed);
}

// Resources may be released after the device is destroyed. The manager is gone by then, so there
// is nothing to give the allocation back to.
void Device::DeallocateMemory(ResourceHeapAllocation& allocation) {
    if (resource_allocator_manager_ != nullptr) {
        resource_allocator_manager_->Deallocate(allocation);
    }
}

ResultOrError<Ref<CommandBufferBase>> Device::CreateCommandBuffer(
    CommandEncoder* encoder,
    const WGPUCommandBufferDescriptor* descriptor) {
    return Ref<CommandBufferBase>(CommandBuffer::Create(encoder, descriptor));
}

// D3D12 requires row pitches in multiples of 256 bytes. RecordBufferTextureCopyWithResource
// depends on this when it advances by two images at a time.
uint32_t Device::GetCopyBytesPerRowAlignment() const {
    return D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
}

// Buffer-texture copies at any offset are split at the placement alignment.
uint64_t Device::GetCopyOffsetAlignment() const {
    return 1;
}

// The workgroup counts of an indirect dispatch lie in a GPU buffer and are unknown while
// recording, so a shader that reads them needs them copied to where it can. With no pipeline set
// the answer is no.
bool Device::NeedsNumWorkgroupsCopyForDispatchIndirect(const ComputePipelineBase* pipeline) const {
    return pipeline != nullptr &&
           static_cast<const ComputePipeline*>(pipeline)->UsesNumWorkgroups();
}

// HLSL vertex and instance ids do not include the first vertex or first instance of the draw, so a
// shader using them needs those values passed separately. A null pipeline again means no.
bool Device::NeedsDrawParametersCopyForDrawIndirect(const RenderPipelineBase* pipeline) const {
    return pipeline != nullptr &&
           static_cast<const RenderPipeline*>(pipeline)->UsesVertexOrInstanceIndex();
}

// Depth-stencil copies at other offsets go through a temporary buffer on adapters that need it.
uint64_t Device::GetDepthStencilCopyOffsetAlignment() const {
    if (IsToggleEnabled(
            Toggle::D3D12UseTempBufferInDepthStencilTextureAndBufferCopyWithNonZeroBufferOffset)) {
        return 512;
    }
    return DeviceBase::GetDepthStencilCopyOffsetAlignment();
}

float Device::GetTimestampPeriod() const {
    return timestamp_period_;
}

ResultOrError<Ref<BufferBase>> Device::CreateBufferImpl(const WGPUBufferDescriptor* descriptor) {
    return Buffer::Create(this, descriptor);
}

MaybeError Device::CopyFromStagingToBufferImpl(BufferBase* source,
                                               uint64_t source_offset,
                                               BufferBase* destination,
                                               uint64_t destination_offset,
                                               uint64_t size) {
    // Passive, because an upload has no visible effect until other work uses it; it goes out with
    // the next submit.
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    GetPendingCommandContext(SubmitMode::Passive));
    Buffer* destination_buffer = static_cast<Buffer*>(destination);
    // Must come before the copy is recorded: a lazy clear placed after it would wipe the bytes
    // just written. The result says whether a clear took place, which does not matter here.
    VORN_TRY_ASSIGN(bool cleared, destination_buffer->EnsureDataInitializedAsDestination(
                                      context, destination_offset, size));
    (void)cleared;
    RecordStagingBufferCopy(context, static_cast<Buffer*>(source), source_offset,
                            destination_buffer, destination_offset, size);
    return {};
}

MaybeError Device::CopyFromStagingToTextureImpl(const BufferBase* source,
                                                const WGPUTextureDataLayout& source_layout,
                                                const TextureCopy& destination,
                                                const WGPUExtent3D& copy_size) {
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    GetPendingCommandContext(SubmitMode::Passive));
    auto* texture = static_cast<Texture*>(destination.texture.Get());
    SubresourceRange range = GetSubresourcesAffectedByCopy(destination, copy_size);
    // A copy that covers the whole subresource replaces all old content, so marking it initialized
    // is enough. A partial one, say 64 by 32 texels of a 64 by 64 level, would leave the rest
    // undefined, so that content is initialized first.
    if (IsCompleteSubresourceCopiedTo(texture, copy_size, destination.mipLevel)) {
        texture->SetIsSubresourceContentInitialized(true, range);
    } else {
        VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
    }
    // Follows the initialization above, which may leave the subresources in another state, and
    // precedes the recording, which adds no barriers of its own.
    texture->TransitionNow(context, WGPUTextureUsage_CopyDst, range);
    RecordBufferTextureCopyWithResource(BufferTextureCopyDirection::B2T, context->GetCommandList(),
                                        static_cast<const Buffer*>(source)->GetD3D12Resource(),
                                        source_layout.offset, source_layout.bytesPerRow,
                                        source_layout.rowsPerImage, destination, copy_size);
    return {};
}

// This and the creation methods after it delegate to the backend class and widen its Ref to the
// base type that the frontend uses. Those that can fail pass the error on unchanged.
ResultOrError<Ref<BindGroupBase>> Device::CreateBindGroupImpl(
    const WGPUBindGroupDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<BindGroup> group, BindGroup::Create(this, descriptor));
    return Ref<BindGroupBase>(std::move(group));
}

ResultOrError<Ref<BindGroupLayoutInternalBase>> Device::CreateBindGroupLayoutImpl(
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    return Ref<BindGroupLayoutInternalBase>(BindGroupLayout::Create(this, descriptor));
}

ResultOrError<Ref<PipelineLayoutBase>> Device::CreatePipelineLayoutImpl(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<PipelineLayout> layout, PipelineLayout::Create(this, descriptor));
    return Ref<PipelineLayoutBase>(std::move(layout));
}

ResultOrError<Ref<QuerySetBase>> Device::CreateQuerySetImpl(
    const WGPUQuerySetDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<QuerySet> query_set, QuerySet::Create(this, descriptor));
    return Ref<QuerySetBase>(std::move(query_set));
}

ResultOrError<Ref<SamplerBase>> Device::CreateSamplerImpl(const WGPUSamplerDescriptor* descriptor) {
    return Ref<SamplerBase>(Sampler::Create(this, descriptor));
}

ResultOrError<Ref<ShaderModuleBase>> Device::CreateShaderModuleImpl(
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    VORN_TRY_ASSIGN(Ref<ShaderModule> module,
                    ShaderModule::Create(this, descriptor, parse_result, compilation_messages));
    return Ref<ShaderModuleBase>(std::move(module));
}

ResultOrError<Ref<SwapChainBase>> Device::CreateSwapChainImpl(
    Surface* surface,
    SwapChainBase* previous,
    const WGPUSwapChainDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SwapChain> swap_chain,
                    SwapChain::Create(this, surface, previous, descriptor));
    return Ref<SwapChainBase>(std::move(swap_chain));
}

ResultOrError<Ref<TextureBase>> Device::CreateTextureImpl(const WGPUTextureDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Texture> texture, Texture::Create(this, descriptor));
    return Ref<TextureBase>(std::move(texture));
}

ResultOrError<Ref<TextureViewBase>> Device::CreateTextureViewImpl(
    TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    return Ref<TextureViewBase>(TextureView::Create(texture, descriptor));
}

// The pipeline comes back uninitialized and is not ready for use. Its costly setup is a separate
// step, which InitializeComputePipelineAsyncImpl can run later.
ResultOrError<Ref<ComputePipelineBase>> Device::CreateUninitializedComputePipelineImpl(
    const WGPUComputePipelineDescriptor* descriptor) {
    return Ref<ComputePipelineBase>(ComputePipeline::Create(this, descriptor));
}

ResultOrError<Ref<RenderPipelineBase>> Device::CreateUninitializedRenderPipelineImpl(
    const WGPURenderPipelineDescriptor* descriptor) {
    return Ref<RenderPipelineBase>(RenderPipeline::Create(this, descriptor));
}

// The reference is moved into the asynchronous work, so the caller need not keep the pipeline
// alive for it. The outcome arrives through the callback, with `userdata` handed along.
void Device::InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                                WGPUCreateComputePipelineAsyncCallback callback,
                                                void* userdata) {
    ComputePipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

void Device::InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                               WGPUCreateRenderPipelineAsyncCallback callback,
                                               void* userdata) {
    RenderPipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

ResultOrError<Ref<d3d::Fence>> Device::CreateFence(const d3d::ExternalImageFenceDesc& descriptor) {
    VORN_TRY_ASSIGN(Ref<Fence> fence,
                    Fence::CreateFromHandle(d3d12_device_.Get(), descriptor.fenceHandle,
                                            descriptor.fenceValue));
    return Ref<d3d::Fence>(std::move(fence));
}

// The chain is unpacked and checked before the feature, so a malformed descriptor is reported as
// such even on a device without the feature. The handle is used only once all checks have passed.
ResultOrError<Ref<SharedTextureMemoryBase>> Device::ImportSharedTextureMemoryImpl(
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    VORN_TRY_ASSIGN(UnpackedSharedTextureMemoryDescriptorChain unpacked,
                    ValidateAndUnpackChain(descriptor));
    VORN_TRY(ValidateBranches<D3D12SharedTextureMemoryBranches>(unpacked));
    VORN_INVALID_IF(!HasFeature(Feature::SharedTextureMemoryDXGISharedHandle), "%s is not enabled.",
                    wgpu::FeatureName::SharedTextureMemoryDXGISharedHandle);
    VORN_TRY_ASSIGN(
        Ref<SharedTextureMemory> memory,
        SharedTextureMemory::Create(this, descriptor->label,
                                    unpacked.sharedTextureMemoryDXGISharedHandleDescriptor));
    return Ref<SharedTextureMemoryBase>(std::move(memory));
}

ResultOrError<Ref<SharedFenceBase>> Device::CreateSharedFence(
    const char* label,
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SharedFence> fence, SharedFence::Create(this, label, descriptor));
    return Ref<SharedFenceBase>(std::move(fence));
}

// Has no error result: a failure is consumed by the device and comes back as null, which callers
// must check. The native texture and the fences are moved in, so the caller's own copies are given
// up either way.
Ref<d3d::Texture> Device::CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                                   ComPtr<IUnknown> native_texture,
                                                   std::vector<Ref<d3d::Fence>> wait_fences,
                                                   bool is_swap_chain_texture,
                                                   bool is_initialized) {
    Ref<Texture> texture;
    if (ConsumedError(Texture::CreateExternalImage(this, descriptor, std::move(native_texture),
                                                   std::move(wait_fences), is_swap_chain_texture,
                                                   is_initialized),
                      &texture, InternalErrorType::None, "calling %s.CreateD3DExternalTexture.",
                      this)) {
        return nullptr;
    }
    return texture;
}

ResultOrError<std::unique_ptr<d3d::ExternalImageDXGIImpl>> Device::CreateExternalImageDXGIImplImpl(
    const ExternalImageDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    VORN_INVALID_IF(descriptor->GetType() != ExternalImageType::DXGISharedHandle,
                    "descriptor is not an ExternalImageDescriptorDXGISharedHandle");
    // The cast holds only because the type was checked just before.
    HANDLE handle = static_cast<const d3d::SharedHandleImageDescriptor*>(descriptor)->sharedHandle;
    ComPtr<ID3D12Resource> resource;
    // Opening gives a new reference to the resource and does not take over the handle, which is
    // not closed here and stays with the caller.
    VORN_TRY(d3d::CheckHRESULTImpl(d3d12_device_->OpenSharedHandle(handle, IID_PPV_ARGS(&resource)),
                                   "D3D12 opening shared handle"));

    const WGPUTextureDescriptor* texture_descriptor = descriptor->cTextureDescriptor;
    VORN_INVALID_IF(texture_descriptor == nullptr, "The external image has no texture descriptor.");
    VORN_TRY(ValidateTextureDescriptor(this, texture_descriptor, true, std::nullopt));
    VORN_TRY_CONTEXT(d3d::ValidateTextureDescriptorCanBeWrapped(texture_descriptor),
                     "validating that a D3D12 external image can be wrapped with %s",
                     texture_descriptor);
    // The earlier checks look at the descriptor alone; this one compares it with the resource that
    // the handle really opened.
    VORN_TRY(Texture::ValidateTextureCanBeWrapped(resource.Get(), texture_descriptor));
    if (GetValidInternalFormat(texture_descriptor->format).IsMultiPlanar()) {
        VORN_TRY(Texture::ValidateVideoTextureCanBeShared(
            this, d3d::DXGITextureFormat(texture_descriptor->format)));
    }
    // The ComPtr made here adds a reference, so the resource lives on in the returned object after
    // the local one goes out of scope.
    return std::make_unique<d3d::ExternalImageDXGIImpl>(this, ComPtr<IUnknown>(resource),
                                                        texture_descriptor);
}

}  // namespace vorn::native::d3d12
