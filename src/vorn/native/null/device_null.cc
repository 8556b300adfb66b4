// The null backend: a device that accepts every call and draws nothing.

#include "vorn/native/null/device_null.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/entry_point_compatibility.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/sampler.h"
#include "vorn/native/texture_view.h"

namespace vorn::native::null {

// Implements a backend without a GPU: buffers are zeroed host memory, while submitted command
// buffers are accepted and not executed. Backend discovers one PhysicalDevice, which creates a
// Device, which in turn makes the queue and all other objects. Staging copies into buffers wait in
// a list on the device until a tick or submit performs them and advances the queue's serial; queue
// writes reach memory at once. Buffer sizes count against a device-wide budget from creation until
// destruction. A mutex-guarded completion limit on the queue decides how far submitted serials are
// reported as completed and wakes threads waiting for them.
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance) {
    return std::make_unique<Backend>(instance);
}

// --- Backend -------------------------------------------------------------------------------------

Backend::Backend(InstanceBase* instance) : BackendConnection(instance, WGPUBackendType_Null) {}

Backend::~Backend() = default;

// The physical device is created on the first request that gets past the fallback check and then
// shared, so repeated discoveries return the same object until ClearPhysicalDevices is called.
std::vector<Ref<PhysicalDeviceBase>> Backend::DiscoverPhysicalDevices(
    const WGPURequestAdapterOptions& options) {
    // The null adapter is no software fallback.
    if (options.forceFallbackAdapter) {
        return {};
    }
    if (physical_device_ == nullptr) {
        physical_device_ = AcquireRef(new PhysicalDevice(GetInstance()));
    }
    return {Ref<PhysicalDeviceBase>(physical_device_)};
}

// Only the backend's own reference is dropped. References handed out earlier keep the old object
// alive, and the next discovery creates a new one.
void Backend::ClearPhysicalDevices() {
    physical_device_ = nullptr;
}

// Counts what has been discovered so far and does not start a discovery itself.
size_t Backend::GetPhysicalDeviceCountForTesting() const {
    return physical_device_ != nullptr ? 1 : 0;
}

// --- Physical device -----------------------------------------------------------------------------

PhysicalDevice::PhysicalDevice(InstanceBase* instance)
    : PhysicalDeviceBase(instance, WGPUBackendType_Null) {
    vendor_id_ = 0;
    device_id_ = 0;
    name_ = "Null backend";
    adapter_type_ = WGPUAdapterType_CPU;
    // Every hook of the null physical device succeeds.
    (void)Initialize().IsError();
}

PhysicalDevice::~PhysicalDevice() = default;

bool PhysicalDevice::SupportsExternalImages() const {
    return false;
}

bool PhysicalDevice::SupportsFeatureLevel(FeatureLevel level) const {
    return true;
}

void PhysicalDevice::SetupBackendAdapterToggles(TogglesState* adapter_toggles) const {}

void PhysicalDevice::SetupBackendDeviceToggles(TogglesState* device_toggles) const {}

ResultOrError<Ref<DeviceBase>> PhysicalDevice::CreateDeviceImpl(
    AdapterBase* adapter,
    const WGPUDeviceDescriptor* descriptor,
    const TogglesState& device_toggles) {
    return Device::Create(adapter, descriptor, device_toggles);
}

MaybeError PhysicalDevice::InitializeImpl() {
    return {};
}

// Casting each index to Feature relies on the enumerators running from zero to kFeatureCount - 1
// without gaps.
void PhysicalDevice::InitializeSupportedFeaturesImpl() {
    for (size_t index = 0; index < kFeatureCount; ++index) {
        EnableFeature(static_cast<Feature>(index));
    }
}

MaybeError PhysicalDevice::InitializeSupportedLimitsImpl(CombinedLimits* limits) {
    GetDefaultLimitsForSupportedFeatureLevel(&limits->v1);
    return {};
}

// No combination of toggles rules out a feature, so everything enabled in
// InitializeSupportedFeaturesImpl stays available.
MaybeError PhysicalDevice::ValidateFeatureSupportedWithTogglesImpl(
    Feature feature,
    const TogglesState& toggles) const {
    return {};
}

// --- Device --------------------------------------------------------------------------------------

ResultOrError<Ref<DeviceBase>> Device::Create(AdapterBase* adapter,
                                              const WGPUDeviceDescriptor* descriptor,
                                              const TogglesState& device_toggles) {
    // The device comes first because the queue's constructor takes a pointer to it. The descriptor
    // must not be null, since its defaultQueue member is used for the queue.
    Ref<Device> device = AcquireRef(new Device(adapter, descriptor, device_toggles));
    Ref<QueueBase> queue = AcquireRef(new Queue(device.Get(), &descriptor->defaultQueue));
    // Initialize takes over the queue. If it fails, the early return drops the last local
    // reference to the device and no half-initialised device reaches the caller.
    VORN_TRY(device->Initialize(std::move(queue)));
    return Ref<DeviceBase>(std::move(device));
}

// Destroy is called here and not left to the base destructor, because by then the virtual call
// would no longer reach this class's DestroyImpl.
Device::~Device() {
    Destroy();
}

ResultOrError<Ref<CommandBufferBase>> Device::CreateCommandBuffer(
    CommandEncoder* encoder,
    const WGPUCommandBufferDescriptor* descriptor) {
    return Ref<CommandBufferBase>(AcquireRef(new CommandBuffer(encoder, descriptor)));
}

// An alignment of 1 accepts any row pitch, and the offset alignment below does the same for
// offsets.
uint32_t Device::GetCopyBytesPerRowAlignment() const {
    return 1;
}

uint64_t Device::GetCopyOffsetAlignment() const {
    return 1;
}

float Device::GetTimestampPeriod() const {
    return 1.0f;
}

ResultOrError<Ref<BindGroupBase>> Device::CreateBindGroupImpl(
    const WGPUBindGroupDescriptor* descriptor) {
    return Ref<BindGroupBase>(AcquireRef(new BindGroup(this, descriptor)));
}

ResultOrError<Ref<BindGroupLayoutInternalBase>> Device::CreateBindGroupLayoutImpl(
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    return Ref<BindGroupLayoutInternalBase>(AcquireRef(new BindGroupLayout(this, descriptor)));
}

ResultOrError<Ref<BufferBase>> Device::CreateBufferImpl(const WGPUBufferDescriptor* descriptor) {
    // The budget is charged before the allocation, so an oversized request is refused without
    // asking the system for memory. Each later failure in this function has to give the charge
    // back.
    VORN_TRY(IncrementMemoryUsage(descriptor->size));
    Buffer::Storage storage = Buffer::AllocateStorage(descriptor->size);
    // AllocateStorage returns null both for an empty buffer and for a failed allocation, and the
    // size tells them apart. A size of 0 charges nothing and goes on to create a buffer with null
    // storage.
    if (storage == nullptr && descriptor->size != 0) {
        ReleaseMemoryUsage(descriptor->size);
        return VORN_OUT_OF_MEMORY_ERROR("Out of memory.");
    }
    // From here on the buffer owns both the storage and the charge, which Buffer::DestroyImpl
    // returns.
    return Ref<BufferBase>(AcquireRef(new Buffer(this, descriptor, std::move(storage))));
}

ResultOrError<Ref<PipelineLayoutBase>> Device::CreatePipelineLayoutImpl(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    return AcquireRef(
        new PipelineLayoutBase(this, descriptor, PipelineLayoutBase::Tracking::Tracked));
}

ResultOrError<Ref<QuerySetBase>> Device::CreateQuerySetImpl(
    const WGPUQuerySetDescriptor* descriptor) {
    return Ref<QuerySetBase>(AcquireRef(new QuerySet(this, descriptor)));
}

ResultOrError<Ref<SamplerBase>> Device::CreateSamplerImpl(const WGPUSamplerDescriptor* descriptor) {
    return AcquireRef(new SamplerBase(this, descriptor, SamplerBase::Tracking::Tracked));
}

ResultOrError<Ref<ShaderModuleBase>> Device::CreateShaderModuleImpl(
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    // The module is held by a reference before it is initialised, so a failure in InitializeBase
    // releases it on the early return.
    Ref<ShaderModuleBase> module = AcquireRef(new ShaderModule(this, descriptor));
    // Internal compiler errors of the reflection reach no device here.
    VORN_TRY(RunShaderCompiler(nullptr, CompilerCallsFor::ShaderModule, [&] {
        return module->InitializeBase(parse_result, compilation_messages);
    }));
    return module;
}

ResultOrError<Ref<SwapChainBase>> Device::CreateSwapChainImpl(
    Surface* surface,
    SwapChainBase* previous,
    const WGPUSwapChainDescriptor* descriptor) {
    return SwapChain::Create(this, surface, previous, descriptor);
}

ResultOrError<Ref<TextureBase>> Device::CreateTextureImpl(const WGPUTextureDescriptor* descriptor) {
    return Ref<TextureBase>(AcquireRef(new Texture(this, descriptor)));
}

ResultOrError<Ref<TextureViewBase>> Device::CreateTextureViewImpl(
    TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    return TextureViewBase::Create(texture, descriptor);
}

ResultOrError<Ref<ComputePipelineBase>> Device::CreateUninitializedComputePipelineImpl(
    const WGPUComputePipelineDescriptor* descriptor) {
    return Ref<ComputePipelineBase>(AcquireRef(new ComputePipeline(this, descriptor)));
}

ResultOrError<Ref<RenderPipelineBase>> Device::CreateUninitializedRenderPipelineImpl(
    const WGPURenderPipelineDescriptor* descriptor) {
    return Ref<RenderPipelineBase>(AcquireRef(new RenderPipeline(this, descriptor)));
}

ResultOrError<WGPUTextureUsageFlags> Device::GetSupportedSurfaceUsageImpl(const Surface* surface) {
    return WGPUTextureUsageFlags{WGPUTextureUsage_RenderAttachment};
}

// A tick goes through the same path as a submit, so the submitted serial advances even when no
// copy is waiting.
MaybeError Device::TickImpl() {
    VORN_TRY(SubmitPendingOperations());
    return {};
}

// Copies still waiting are dropped without being performed, which also releases the references
// they hold on their destination buffers.
void Device::DestroyImpl() {
    DiscardPendingOperations();
}

MaybeError Device::CopyFromStagingToBufferImpl(BufferBase* source,
                                               uint64_t source_offset,
                                               BufferBase* destination,
                                               uint64_t destination_offset,
                                               uint64_t size) {
    if (IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse)) {
        // The storage was zeroed when it was allocated, so bytes outside the copied range already
        // read as zero and no lazy clear is needed. The mark is set when the copy is queued,
        // before its bytes arrive.
        destination->SetIsDataInitialized();
    }
    // The source is read when the operation runs, not here. The reference to the destination keeps
    // that buffer alive until then, and the cast holds because CreateBufferImpl creates this
    // device's buffers as Buffer.
    EnqueuePendingOperation(std::make_unique<CopyFromStagingToBufferOperation>(
        source, Ref<Buffer>(static_cast<Buffer*>(destination)), source_offset, destination_offset,
        size));
    return {};
}

// Reports success without reading the source. Nothing is queued, so the call does not make
// HasPendingCommands return true.
MaybeError Device::CopyFromStagingToTextureImpl(const BufferBase* source,
                                                const WGPUTextureDataLayout& source_layout,
                                                const TextureCopy& destination,
                                                const WGPUExtent3D& copy_size) {
    return {};
}

MaybeError Device::IncrementMemoryUsage(uint64_t bytes) {
    // In this order no sum can overflow.
    if (bytes > kMaxMemoryUsage || memory_usage_ > kMaxMemoryUsage - bytes) {
        return VORN_OUT_OF_MEMORY_ERROR("Out of memory.");
    }
    memory_usage_ += bytes;
    return {};
}

// Must be called with an amount that IncrementMemoryUsage accepted, and once for each such charge,
// since nothing here checks the subtraction.
void Device::ReleaseMemoryUsage(uint64_t bytes) {
    memory_usage_ -= bytes;
}

void Device::EnqueuePendingOperation(std::unique_ptr<PendingOperation> operation) {
    pending_operations_.push_back(std::move(operation));
}

void Device::DiscardPendingOperations() {
    pending_operations_.clear();
}

MaybeError Device::SubmitPendingOperations() {
    // The list is taken out before anything runs, so an operation queued in the meantime would
    // wait for the next submission and could not disturb the loop.
    std::vector<std::unique_ptr<PendingOperation>> operations = std::move(pending_operations_);
    pending_operations_.clear();
    // Operations run in the order they were queued, so where two copies write the same bytes the
    // later one wins.
    for (std::unique_ptr<PendingOperation>& operation : operations) {
        operation->Perform();
    }
    // Destroying the operations here lets go of their buffers before the serials are processed.
    operations.clear();
    // Completed serials are checked before the new one is counted. If the last submitted serial is
    // 4, the check can see at most 4, and only then does the counter move to 5. When the check
    // fails, the copies have been made but the serial stays put.
    VORN_TRY(GetQueue()->CheckPassedSerials());
    GetQueue()->IncrementSubmittedSerial();
    return {};
}

CopyFromStagingToBufferOperation::CopyFromStagingToBufferOperation(BufferBase* staging,
                                                                   Ref<Buffer> destination,
                                                                   uint64_t source_offset,
                                                                   uint64_t destination_offset,
                                                                   uint64_t size)
    : staging(staging),
      destination(std::move(destination)),
      sourceOffset(source_offset),
      destinationOffset(destination_offset),
      size(size) {}

CopyFromStagingToBufferOperation::~CopyFromStagingToBufferOperation() = default;

void CopyFromStagingToBufferOperation::Perform() {
    // The frontend checked the ranges when it asked for the copy.
    const uint8_t* source = static_cast<const uint8_t*>(staging->GetMappedPointer());
    // With a source offset of 16, a destination offset of 64 and a size of 32, bytes 16 to 47 of
    // the staging buffer land in bytes 64 to 95 of the destination.
    std::memcpy(destination->GetStorage() + destinationOffset, source + sourceOffset, size);
}

// --- Queue ---------------------------------------------------------------------------------------

Queue::Queue(Device* device, const WGPUQueueDescriptor* descriptor)
    : QueueBase(device, descriptor) {}

Queue::~Queue() = default;

// There is nothing to force, because each tick advances the submitted serial whether or not work
// is waiting.
void Queue::ForceEventualFlushOfCommands() {}

// Going idle means throwing the waiting copies away, not running them. Raising the limit to the
// largest serial then lets everything submitted count as completed and wakes any thread blocked in
// LimitWait.
MaybeError Queue::WaitForIdleForDestruction() {
    static_cast<Device*>(GetDevice())->DiscardPendingOperations();
    SetCompletionLimitForTesting(~ExecutionSerial{0});
    return {};
}

// The deferred staging copies are the commands this queue holds: a tick or a submit runs them.
bool Queue::HasPendingCommands() const {
    return static_cast<Device*>(GetDevice())->HasPendingOperations();
}

ResultOrError<ExecutionSerial> Queue::CheckAndUpdateCompletedSerials() {
    std::lock_guard<std::mutex> lock(completion_mutex_);
    // With 7 as the last submitted serial and a limit of 5, the result is 5. Once the limit is 7
    // or more, everything submitted counts as completed. The lock is needed because another thread
    // may be changing the limit.
    return std::min(GetLastSubmittedSerial(), completion_limit_);
}

// Blocks until the completion limit reaches its serial.
class Queue::LimitWait final : public SerialWait {
  public:
    LimitWait(Queue* queue, ExecutionSerial serial) : queue_(queue), serial_(serial) {}

    // Gives true once the limit has reached the serial and false if the timeout ends first. The
    // limit alone is tested, not whether the serial was ever submitted.
    ResultOrError<bool> Wait(uint64_t timeout_ns) override {
        std::unique_lock<std::mutex> lock(queue_->completion_mutex_);
        // The count goes up under the mutex, which is not released until the wait below begins or
        // finishes. A test that reads the new count therefore knows that this thread is already
        // waiting or has its answer.
        ++queue_->serial_waits_;
        auto reached = [this] { return queue_->completion_limit_ >= serial_; };
        using Clock = std::chrono::steady_clock;
        // This is the longest wait that still ends within the clock's range. A timed wait adds the
        // timeout to the current time, and that sum would overflow for larger values.
        auto longest = std::chrono::duration_cast<std::chrono::nanoseconds>(
            Clock::time_point::max() - Clock::now());
        // The largest 64-bit timeout, for example, lands here and becomes a wait without a
        // deadline. It would not even fit the signed nanosecond count used below.
        if (timeout_ns >= static_cast<uint64_t>(longest.count())) {
            queue_->completion_raised_.wait(lock, reached);
            return true;
        }
        // The predicate is tested before sleeping and again after each wake-up, so a timeout of 0
        // simply polls, and a spurious wake-up is not taken for success.
        return queue_->completion_raised_.wait_for(lock, std::chrono::nanoseconds(timeout_ns),
                                                   reached);
    }

  private:
    // Kept alive: the device lets go of its queue when the application lets go of the device.
    Ref<Queue> queue_;
    ExecutionSerial serial_;
};

// Creating the wait neither blocks nor takes the mutex. Blocking starts when Wait is called, and
// the object holds its own reference to the queue until it is destroyed.
std::unique_ptr<SerialWait> Queue::PrepareSerialWait(ExecutionSerial serial) {
    return std::make_unique<LimitWait>(this, serial);
}

void Queue::SetCompletionLimitForTesting(ExecutionSerial serial) {
    std::lock_guard<std::mutex> lock(completion_mutex_);
    completion_limit_ = serial;
    // All waiters are woken because they may be waiting for different serials. Each one compares
    // the new limit with its own and goes back to sleep if it is too low.
    completion_raised_.notify_all();
}

uint64_t Queue::GetSerialWaitCountForTesting() {
    std::lock_guard<std::mutex> lock(completion_mutex_);
    return serial_waits_;
}

// The command buffers are not looked at. A submit performs the waiting staging copies and advances
// the serial, which is what lets work tied to that serial complete.
MaybeError Queue::SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) {
    VORN_TRY(static_cast<Device*>(GetDevice())->SubmitPendingOperations());
    return {};
}

// The bytes are copied before the call returns, so the caller may reuse data straight away and no
// pending operation is created.
MaybeError Queue::WriteBufferImpl(BufferBase* buffer,
                                  uint64_t buffer_offset,
                                  const void* data,
                                  size_t size) {
    // An empty buffer has null storage, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (size != 0) {
        std::memcpy(static_cast<Buffer*>(buffer)->GetStorage() + buffer_offset, data, size);
    }
    return {};
}

// --- Objects -------------------------------------------------------------------------------------

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

// The storage comes from calloc, so it has to go back through free and not through the default
// delete of unique_ptr.
void Buffer::FreeStorage::operator()(uint8_t* storage) const {
    std::free(storage);
}

Buffer::Storage Buffer::AllocateStorage(uint64_t size) {
    // Where size_t has 32 bits, the cast below would cut a size of 4294967312 down to 16 and
    // allocate far too little, so such sizes are refused first.
    if (size == 0 || size > SIZE_MAX) {
        return nullptr;
    }
    // Zeroed pages come from the system untouched, so large buffers cost nothing until used.
    return Storage(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
}

Buffer::Buffer(Device* device, const WGPUBufferDescriptor* descriptor, Storage storage)
    : BufferBase(device, descriptor), storage_(std::move(storage)) {
    // The allocation has no padding, so the allocated size is the requested one.
    SetAllocatedSize(GetSize());
}

Buffer::~Buffer() = default;

// Returns the charge made in CreateBufferImpl. The bytes themselves stay in storage_ until the
// object is deleted, so a queued copy that still holds a reference has memory to write to.
void Buffer::DestroyImpl() {
    BufferBase::DestroyImpl();
    static_cast<Device*>(GetDevice())->ReleaseMemoryUsage(GetSize());
}

// Points to the start of the whole buffer, not to a mapped range, so callers add their own offset.
// It is null for an empty buffer.
void* Buffer::GetMappedPointer() {
    return storage_.get();
}

bool Buffer::IsCPUWritableAtCreation() const {
    return (GetUsage() & (WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) != 0;
}

MaybeError Buffer::MapAtCreationImpl() {
    return {};
}

// The bytes are on the host already; the request completes when the queue reaches the buffer's
// last use.
MaybeError Buffer::MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) {
    return {};
}

// The mapped pointer is the storage itself, so whatever was written through it is already in place
// and needs no copying back.
void Buffer::UnmapImpl() {}

Texture::Texture(Device* device, const WGPUTextureDescriptor* descriptor)
    : TextureBase(device, descriptor) {}

// The byte size is rounded up to whole 64-bit words, which also gives the storage their alignment.
// A size of 20 becomes 27 / 8 = 3 words, or 24 bytes, and 16 stays at exactly 2 words.
BindGroupDataHolder::BindGroupDataHolder(size_t size)
    : storage_(std::make_unique<uint64_t[]>((size + 7) / 8)) {}

BindGroupDataHolder::~BindGroupDataHolder() = default;

namespace {

// The size has to be known before either base of BindGroup is constructed, so it is read from the
// descriptor's layout handle and not from the finished bind group.
size_t BindingDataSizeOf(const WGPUBindGroupDescriptor* descriptor) {
    const auto* layout = reinterpret_cast<const BindGroupLayoutBase*>(descriptor->layout);
    return layout->GetInternalBindGroupLayout()->GetBindingDataSize();
}

}  // namespace

// The holder must come before BindGroupBase in the class's list of bases, since that order decides
// construction. Otherwise the base would receive a pointer to storage that does not exist yet.
BindGroup::BindGroup(Device* device, const WGPUBindGroupDescriptor* descriptor)
    : BindGroupDataHolder(BindingDataSizeOf(descriptor)),
      BindGroupBase(device, descriptor, GetBindingDataStorage()) {}

// The base releases its bindings before the holder frees their storage.
BindGroup::~BindGroup() = default;

BindGroupLayout::BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor)
    : BindGroupLayoutInternalBase(device, descriptor, Tracking::Tracked) {}

QuerySet::QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor)
    : QuerySetBase(device, descriptor) {}

ShaderModule::ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor)
    : ShaderModuleBase(device, descriptor, Tracking::Tracked) {}

ComputePipeline::ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor)
    : ComputePipelineBase(device, descriptor) {}

// Nothing is compiled for execution. The shader is processed just far enough to check its
// workgroup size, so that a bad size still fails pipeline creation.
MaybeError ComputePipeline::Initialize() {
    const ProgrammableStage& stage = GetStage(SingleShaderStage::Compute);
    kest::ast::transform::Manager manager;
    kest::ast::transform::DataMap inputs;
    // The transform and its configuration are added together or not at all. A stage without
    // overrides goes through the manager with no transform registered.
    if (!stage.metadata->overrides.empty()) {
        manager.Add<kest::ast::transform::SubstituteOverride>();
        inputs.Add<kest::ast::transform::SubstituteOverride::Config>(
            BuildSubstituteOverridesTransformConfig(stage));
    }
    // Internal compiler errors reach no device here.
    VORN_TRY_ASSIGN(std::unique_ptr<kest::Program> program, RunShaderCompiler(nullptr, [&] {
                        return RunTransforms(&manager, *stage.module->GetProgram(), inputs, nullptr,
                                             nullptr);
                    }));
    const LimitsForCompilationRequest limits =
        LimitsForCompilationRequest::Create(GetDevice()->GetLimits().v1);
    // The check runs on the transformed program because WGSL lets a workgroup size depend on an
    // override: @workgroup_size(x) has no fixed value until x is substituted. The resulting size
    // is dropped and only a possible error matters.
    VORN_TRY_ASSIGN(WGPUExtent3D workgroup_size, RunShaderCompiler(nullptr, [&] {
                        return ValidateComputeStageWorkgroupSize(*program, stage.entryPoint,
                                                                 limits);
                    }));
    (void)workgroup_size;
    return {};
}

RenderPipeline::RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor)
    : RenderPipelineBase(device, descriptor) {}

// Unlike the compute pipeline, a render pipeline has no further check to make here and succeeds.
MaybeError RenderPipeline::Initialize() {
    return {};
}

// --- Swap chain ----------------------------------------------------------------------------------

SwapChain::SwapChain(Device* device, Surface* surface, const WGPUSwapChainDescriptor* descriptor)
    : SwapChainBase(device, surface, descriptor) {}

SwapChain::~SwapChain() {
    texture_ = nullptr;
}

ResultOrError<Ref<SwapChainBase>> SwapChain::Create(Device* device,
                                                    Surface* surface,
                                                    SwapChainBase* previous,
                                                    const WGPUSwapChainDescriptor* descriptor) {
    // The swap chain is held by a reference before Initialize can fail, so a rejected predecessor
    // leads to an error and the new object is released.
    Ref<SwapChain> swap_chain = AcquireRef(new SwapChain(device, surface, descriptor));
    VORN_TRY(swap_chain->Initialize(previous));
    return Ref<SwapChainBase>(std::move(swap_chain));
}

// A null predecessor is accepted, as is one from this backend. Nothing is taken over from it.
MaybeError SwapChain::Initialize(SwapChainBase* previous) {
    VORN_INVALID_IF(previous != nullptr && previous->GetBackendType() != WGPUBackendType_Null,
                    "null::SwapChain cannot switch between APIs");
    return {};
}

// Each call creates a fresh texture. The swap chain keeps one reference, so that it can destroy
// the texture on present or detach, and the caller gets another.
ResultOrError<Ref<TextureBase>> SwapChain::GetCurrentTextureImpl() {
    WGPUTextureDescriptor descriptor = GetTextureDescriptor();
    texture_ = AcquireRef(new Texture(static_cast<Device*>(GetDevice()), &descriptor));
    return Ref<TextureBase>(texture_);
}

// Needs a texture from GetCurrentTextureImpl, as the pointer is used unchecked. Destroying the
// texture before dropping it matters because the application may still hold a reference, which
// then refers to a destroyed texture.
MaybeError SwapChain::PresentImpl() {
    texture_->APIDestroy();
    texture_ = nullptr;
    return {};
}

void SwapChain::DetachFromSurfaceImpl() {
    // A detach can come before any texture was requested or after a present has cleared it, so
    // null is normal here, unlike in PresentImpl.
    if (texture_ != nullptr) {
        texture_->APIDestroy();
        texture_ = nullptr;
    }
}

}  // namespace vorn::native::null
