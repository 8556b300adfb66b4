// The frontend half of a device: its lifecycle, the tick and waits, loss, buffers and imports.

#include "vorn/native/device.h"
#include "vorn/native/chain_utils.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/common/log.h"
#include "vorn/native/adapter.h"
#include "vorn/native/async_task_manager.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/buffer.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/device_caches.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/queue.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/shared_fence.h"
#include "vorn/native/shared_texture_memory.h"
#include "vorn/native/stream/stream.h"
#include "vorn/native/system_event.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/validation_utils_autogen.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"
#include "vorn/platform/worker_thread.h"

namespace vorn::native {

namespace {

// The version of the implementation that cache keys begin with. Change it whenever results
// cached by earlier builds must not be used again.
constexpr char kVersionIdentifier[] = "5b3f0d9e2c7a41e68f1d0b9c3a5e7f2146d8c0ab";
// sizeof counts the terminating null, so 40 characters give 41. A replacement identifier of
// another length stops the build here, and BuildCacheKey drops the null again when it streams the
// identifier.
static_assert(sizeof(kVersionIdentifier) == 41, "the version identifier has 40 characters");

// What replaces the application's callbacks once it has dropped the device.
void WarnUncapturedErrorAfterRelease(WGPUErrorType type, const char* message, void* userdata) {
    // The message may be null, and streaming a null character pointer is undefined, so an empty
    // text stands in for it. The userdata is ignored, because it still belongs to the
    // application's old callback.
    WarningLog() << "Uncaptured error after last external device reference dropped.\n"
                 << (message != nullptr ? message : "");
}

void WarnDeviceLostAfterRelease(WGPUDeviceLostReason reason, const char* message, void* userdata) {
    WarningLog() << "Device lost after last external device reference dropped.\n"
                 << (message != nullptr ? message : "");
}

}  // namespace

// --- Lifecycle -----------------------------------------------------------------------------------

DeviceBase::DeviceBase(AdapterBase* adapter,
                       const WGPUDeviceDescriptor* descriptor,
                       const TogglesState& device_toggles)
    : adapter_(adapter), toggles_(device_toggles) {
    callbacks_.device_lost = descriptor->deviceLostCallback;
    callbacks_.device_lost_userdata = descriptor->deviceLostUserdata;

    // Features and toggles must be settled before the end of the constructor, where BuildCacheKey
    // streams both into the key.
    for (size_t i = 0; i < descriptor->requiredFeatureCount; ++i) {
        enabled_features_.EnableFeature(descriptor->requiredFeatures[i]);
    }

    FeatureLevel level = adapter->GetFeatureLevel();
    // Both branches go by the adapter's feature level; a descriptor without required limits gets
    // the defaults of that level alone.
    if (descriptor->requiredLimits != nullptr) {
        limits_.v1 = ReifyDefaultLimits(descriptor->requiredLimits->limits, level);
    } else {
        GetDefaultLimits(&limits_.v1, level);
    }
    const CombinedLimits& supported = adapter->GetPhysicalDevice()->GetLimits();
    // The subgroup sizes are taken from the physical device, whatever limits the descriptor asks
    // for.
    limits_.experimentalSubgroupLimits.minSubgroupSize =
        supported.experimentalSubgroupLimits.minSubgroupSize;
    limits_.experimentalSubgroupLimits.maxSubgroupSize =
        supported.experimentalSubgroupLimits.maxSubgroupSize;

    if (descriptor->label != nullptr && descriptor->label[0] != '\0') {
        label_ = descriptor->label;
    }
    // The device handed over here is only partly built: toggles, features, limits and label are
    // set, but there is no queue, cache key or cache yet, and the backend's subclass is not
    // constructed.
    format_table_ = BuildFormatTable(this);
    BuildCacheKey(descriptor);
}

DeviceBase::~DeviceBase() {
    // Drops the queue while the other members still exist; left to the implicit member
    // destruction, it would go at a point set by the declaration order.
    queue_ = nullptr;
}

// Streams everything that tells one device's cached results from another's into cache_key_:
// implementation version, adapter, features, toggles and the application's isolation key. The
// order and the set of the streamed values are part of the key, so changing either makes entries
// stored under earlier keys unreachable.
void DeviceBase::BuildCacheKey(const WGPUDeviceDescriptor* descriptor) {
    WGPUAdapterProperties properties = {};
    adapter_->APIGetProperties(&properties);
    const auto* cache_descriptor = FindChainedStruct<WGPUVornCacheDeviceDescriptor>(
        descriptor->nextInChain, WGPUSType_VornCacheDeviceDescriptor);
    // A missing cache descriptor and a null isolation key are streamed alike, so both lead to the
    // same key.
    const char* isolation_key = "";
    if (cache_descriptor != nullptr && cache_descriptor->isolationKey != nullptr) {
        isolation_key = cache_descriptor->isolationKey;
    }
    std::string_view version(kVersionIdentifier, sizeof(kVersionIdentifier) - 1);
    // Reduced to a bool so that any nonzero value gives the same key.
    bool compatibility_mode = properties.compatibilityMode != 0;
    std::array<uint64_t, 2> toggles = toggles_.GetEnabledBitWords();
    // The cache descriptor streams as a present pointer to its one member.
    bool cache_descriptor_present = true;
    stream::StreamIn(&cache_key_, version, properties.vendorID, properties.vendorName,
                     properties.architecture, properties.deviceID, properties.name,
                     properties.driverDescription, properties.adapterType, properties.backendType,
                     compatibility_mode, enabled_features_.GetBits(), toggles,
                     cache_descriptor_present, isolation_key);
    // Frees what APIGetProperties filled in, so it has to come after the last use of the strings
    // in properties.
    FreeAdapterPropertiesMembers(properties);
}

// Brings the device from BeingCreated to Alive. The managers and stores come first because
// CreateInternalObjects and, on failure, Destroy work with them. An error from
// CreateInternalObjects leaves the state at Alive with the device not added to the instance, so a
// following Destroy takes the full path.
MaybeError DeviceBase::Initialize(Ref<QueueBase> queue) {
    queue_ = std::move(queue);
    BuildWGSLExtensionAllowList();

    caches_ = std::make_unique<Caches>();
    {
        // callbacks_mutex_ guards both callbacks_ and callback_task_manager_. It is separate from
        // the device lock, so a callback can be queued without holding that one.
        std::lock_guard<std::mutex> lock(callbacks_mutex_);
        callback_task_manager_ = AcquireRef(new CallbackTaskManager());
    }
    internal_pipeline_store_ = std::make_unique<InternalPipelineStore>(this);
    dynamic_uploader_ = std::make_unique<DynamicUploader>(this);
    worker_task_pool_ = GetPlatform()->CreateWorkerTaskPool();
    // The task manager gets a raw pointer to the pool, so the pool is created before it and must
    // outlive it.
    async_task_manager_ = std::make_unique<AsyncTaskManager>(worker_task_pool_.get());

    SetState(State::Alive);
    VORN_TRY(CreateInternalObjects());

    // Without this feature mutex_ stays null, and GetScopedLock then passes a null pointer. The
    // mutex is made after the internal objects, so those are created without a device lock.
    if (HasFeature(Feature::ImplicitDeviceSynchronization)) {
        mutex_ = AcquireRef(new Mutex());
    }
    // Comes last, so that the instance lists only devices whose initialization succeeded.
    // OnLastExternalRelease takes the device out again.
    GetInstance()->AddDevice(this);
    return {};
}

MaybeError DeviceBase::CreateInternalObjects() {
    WGPUBindGroupLayoutDescriptor empty_layout = {};
    VORN_TRY_ASSIGN(empty_bind_group_layout_, GetOrCreateBindGroupLayout(&empty_layout, 0));
    WGPUPipelineLayoutDescriptor empty_pipeline_layout = {};
    VORN_TRY_ASSIGN(empty_pipeline_layout_, GetOrCreatePipelineLayout(&empty_pipeline_layout));

    // The shader is kept in internal_pipeline_store_, which Initialize must therefore have created
    // before this call.
    if (IsToggleEnabled(Toggle::UsePlaceholderFragmentInVertexOnlyPipeline)) {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = "\n                @fragment fn fs_empty_main() {}\n            ";
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        VORN_TRY_ASSIGN(internal_pipeline_store_->placeholderFragmentShader,
                        CreateShaderModule(&descriptor));
    }
    return {};
}

// Takes the device to Destroyed from any state; a second call does nothing. An Alive device goes
// through every step. A Disconnected one skips the wait for the queue. One still BeingCreated may
// lack its managers, so it skips the callbacks, the tasks and the objects, and only releases its
// members and runs DestroyImpl. The loss callback is queued here, not run: a later flush calls it.
void DeviceBase::Destroy() {
    State state = GetState();
    if (state == State::Destroyed) {
        return;
    }
    if (state != State::BeingCreated) {
        {
            std::lock_guard<std::mutex> lock(callbacks_mutex_);
            if (callbacks_.device_lost != nullptr) {
                // Taking the pointer out means this callback is queued at most once. The task
                // captures the two values rather than the device, so it still works after the
                // members have been replaced.
                WGPUDeviceLostCallback callback = std::exchange(callbacks_.device_lost, nullptr);
                void* userdata = callbacks_.device_lost_userdata;
                // The member is used directly because callbacks_mutex_ is already held:
                // GetCallbackTaskManager would lock the same std::mutex again and deadlock.
                callback_task_manager_->AddCallbackTask([callback, userdata] {
                    callback(WGPUDeviceLostReason_Destroyed, "Device was destroyed.", userdata);
                });
            }
        }
        // The worker tasks are waited for before the callbacks are shut down and before any object
        // is destroyed, so that no pending task still runs against either.
        async_task_manager_->WaitAllPendingTasks();
        GetCallbackTaskManager()->HandleShutDown();
    }
    if (state == State::Alive && queue_ != nullptr) {
        // Destruction completes whatever the wait reports.
        (void)queue_->WaitForIdleForDestruction().IsError();
        queue_->AssumeCommandsComplete();
    }
    if (state != State::BeingCreated) {
        // Objects go before the last ticks, so that work their destruction leaves to the queue or
        // the backend still gets its turn.
        DestroyObjects();
        if (queue_ != nullptr) {
            queue_->Tick(queue_->GetCompletedSerial());
        }
        (void)TickImpl().IsError();
    }
    // From here on Tick returns early because the state is not Alive. It has to, since it uses
    // dynamic_uploader_ unchecked and the next line clears it.
    SetState(State::Disconnected);

    dynamic_uploader_ = nullptr;
    empty_bind_group_layout_ = nullptr;
    empty_pipeline_layout_ = nullptr;
    internal_pipeline_store_ = nullptr;
    external_texture_placeholder_view_ = nullptr;
    if (queue_ != nullptr) {
        // This also serves a device that was already lost or never became alive, for which the
        // call further up was skipped. The queue itself stays set until OnLastExternalRelease or
        // the destructor drops it.
        queue_->AssumeCommandsComplete();
    }
    DestroyImpl();
    // The caches stay until the device itself goes: objects that outlive its destruction, such
    // as attachment states that encoders still hold, leave them when they end.
    SetState(State::Destroyed);
}

void DeviceBase::APIDestroy() {
    Destroy();
}

void DeviceBase::DestroyObjects() {
    // The order matters: for example, pipelines go before their pipeline layouts, those before
    // bind group layouts, and bind groups before the textures, samplers and buffers they refer to.
    // An object type left out of this list is not destroyed with the device.
    static constexpr ObjectType kOrder[] = {
        ObjectType::ComputePassEncoder,
        ObjectType::RenderPassEncoder,
        ObjectType::RenderBundleEncoder,
        ObjectType::RenderBundle,
        ObjectType::CommandEncoder,
        ObjectType::CommandBuffer,
        ObjectType::RenderPipeline,
        ObjectType::ComputePipeline,
        ObjectType::PipelineLayout,
        ObjectType::SwapChain,
        ObjectType::BindGroup,
        ObjectType::BindGroupLayout,
        ObjectType::ShaderModule,
        ObjectType::SharedTextureMemory,
        ObjectType::SharedFence,
        ObjectType::ExternalTexture,
        ObjectType::Texture,
        ObjectType::QuerySet,
        ObjectType::Sampler,
        ObjectType::Buffer,
    };
    for (ObjectType type : kOrder) {
        GetObjectTrackingList(type)->Destroy();
    }
}

// Runs in three stages: destroy under the device lock, run the queued callbacks without it, then
// detach from the instance under it again. The callbacks are application code that may call back
// into the device, so they must not run while the lock is held.
void DeviceBase::OnLastExternalRelease() {
    {
        Mutex::ScopedLock lock = GetScopedLock();
        Destroy();
    }
    // Callbacks may queue further callbacks.
    do {
        // Flushes at least once, which delivers the loss callback queued by Destroy. If that
        // callback queues another, the queue is not empty and a second round runs; the loop ends
        // after a round that leaves nothing behind.
        FlushCallbackTaskQueue();
    } while (!GetCallbackTaskManager()->IsEmpty());

    Mutex::ScopedLock lock = GetScopedLock();
    queue_ = nullptr;
    InstanceBase* instance = GetInstance();
    instance->RemoveDevice(this);
    // Taken after the device lock, the same order as when Destroy runs under that lock. Taking the
    // two the other way round elsewhere could deadlock. Held to the end, it makes the new
    // callbacks and the new manager appear together.
    std::lock_guard<std::mutex> callbacks_lock(callbacks_mutex_);
    callbacks_.uncaptured_error = WarnUncapturedErrorAfterRelease;
    callbacks_.device_lost = WarnDeviceLostAfterRelease;
    // Callbacks queued from now on run from the instance's event processing.
    callback_task_manager_ = instance->GetCallbackTaskManager();
}

// --- The tick, waits and callbacks ---------------------------------------------------------------

MaybeError DeviceBase::Tick() {
    // The state check also protects the lines below, since Destroy clears the uploader once the
    // device is no longer Alive.
    if (GetState() != State::Alive || queue_ == nullptr || !queue_->HasOutstandingWork()) {
        return {};
    }
    // Must come first: it updates the completed serial by which the uploader frees its memory and
    // the queue runs its finished tasks. An error here or in TickImpl skips the remaining steps.
    VORN_TRY(queue_->CheckPassedSerials());
    VORN_TRY(TickImpl());
    dynamic_uploader_->Deallocate(queue_->GetCompletedSerial());
    queue_->Tick(queue_->GetCompletedSerial());
    return {};
}

// Returns true while there is more to wait for, so an application can call it in a loop until it
// returns false. A tick that fails also returns false. The device lock is held for the tick and
// for the final check, but not while callbacks run.
bool DeviceBase::APITick() {
    // Callbacks run in here may drop the application's references to the device.
    Ref<DeviceBase> self(this);
    bool failed;
    {
        Mutex::ScopedLock lock = GetScopedLock();
        failed = ConsumedError(Tick());
    }
    FlushCallbackTaskQueue();
    if (failed) {
        return false;
    }
    // Everything is read afresh under the lock, because the callbacks just run may have destroyed
    // the device or queued more work.
    Mutex::ScopedLock lock = GetScopedLock();
    bool tasks_pending =
        (async_task_manager_ != nullptr && async_task_manager_->HasPendingTasks()) ||
        !GetCallbackTaskManager()->IsEmpty();
    // A device that is not Alive has no queue work worth waiting for, so only tasks and callbacks
    // count.
    if (GetState() != State::Alive) {
        return tasks_pending;
    }
    bool busy = tasks_pending || (queue_ != nullptr && queue_->HasPendingCommands());
    const unsigned char* trace_flag = VORN_TRACE_CATEGORY_FLAG(GetPlatform(), kGeneral);
    // The event arguments are built only when the category is being traced. The traced value is
    // the inverse of the result: 1 when idle, 0 when busy.
    if (*trace_flag != 0) {
        const char* argument_names[] = {"isDeviceIdle"};
        const unsigned char argument_types[] = {1};
        const uint64_t argument_values[] = {busy ? 0u : 1u};
        platform::tracing::AddTraceEvent(GetPlatform(), platform::tracing::kPhaseInstant,
                                         trace_flag, "DeviceBase::APITick::IsDeviceIdle", 0, 1,
                                         argument_names, argument_types, argument_values, 0);
    }
    return busy;
}

// Copies the reference under the lock and flushes after releasing it. The copy keeps the manager
// alive if OnLastExternalRelease swaps it meanwhile, and a callback that calls QueueCallback can
// take the mutex without deadlock.
void DeviceBase::FlushCallbackTaskQueue() {
    Ref<CallbackTaskManager> manager;
    {
        std::lock_guard<std::mutex> lock(callbacks_mutex_);
        manager = callback_task_manager_;
    }
    if (manager != nullptr) {
        manager->Flush();
    }
}

// The lock covers only the read. The returned pointer is not an owning one, so the manager must be
// kept alive by the device or the instance while it is used.
CallbackTaskManager* DeviceBase::GetCallbackTaskManager() {
    std::lock_guard<std::mutex> lock(callbacks_mutex_);
    return callback_task_manager_.Get();
}

void DeviceBase::QueueCallback(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(callbacks_mutex_);
    // Before Initialize has created a manager, the function is dropped without being run.
    if (callback_task_manager_ != nullptr) {
        callback_task_manager_->AddCallbackTask(std::move(function));
    }
}

Mutex::ScopedLock DeviceBase::GetScopedLock() {
    return Mutex::ScopedLock(mutex_.Get());
}

Mutex::ScopedLockForDeletion DeviceBase::GetScopedLockForDeletion() {
    // Passes the reference itself where GetScopedLock passes a raw pointer, since the mutex has to
    // outlast the device that is deleted under it.
    return Mutex::ScopedLockForDeletion(mutex_);
}

// Waits until at least one event is done, marks the done ones ready and returns true, or returns
// false once the timeout has passed. Each round looks at the events under the device lock, then
// blocks without it. It takes the lock itself, so the caller should not hold it.
bool DeviceBase::WaitForEventsImpl(std::span<EventManager::TrackedFutureWaitInfo> events,
                                   uint64_t timeout_ns) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // A timeout beyond what the clock can count never passes.
    const auto longest =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - start);
    // Guards the addition below against overflow. The count is a signed 64-bit value at most, so
    // the largest uint64_t timeout always lands here and means waiting without end.
    const bool forever = timeout_ns >= static_cast<uint64_t>(longest.count());
    const Clock::time_point deadline =
        forever ? Clock::time_point::max() : start + std::chrono::nanoseconds(timeout_ns);
    auto remaining_ns = [&]() -> uint64_t {
        if (forever) {
            return std::numeric_limits<uint64_t>::max();
        }
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        // Past the deadline the difference is negative, and cast to unsigned it would become an
        // enormous wait. With a 5 ms timeout, 3 ms gone leaves 2'000'000 and 6 ms gone leaves 0.
        return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
    };
    // Events of submitted work are done once the queue has completed their serial; the others
    // (requests that failed) have receivers signalled from the start.
    std::vector<std::pair<const SystemEventReceiver*, bool*>> receivers;
    // Collected once for all rounds. The pairs point into the entries of events, so that span must
    // stay in place until the wait returns.
    for (EventManager::TrackedFutureWaitInfo& entry : events) {
        if (!entry.event->GetCompletionSerial().has_value()) {
            receivers.emplace_back(&entry.event->GetReceiver(), &entry.ready);
        }
    }
    while (true) {
        std::unique_ptr<SerialWait> wait;
        uint64_t remaining = 0;
        {
            Mutex::ScopedLock lock = GetScopedLock();
            // A tick submits the work that the events wait for when it is still recorded only,
            // and learns which serials passed. It looks at the serials before it submits, so look
            // again after it.
            if (!ConsumedError(Tick()) && GetState() == State::Alive && queue_ != nullptr &&
                queue_->GetLastSubmittedSerial() > queue_->GetCompletedSerial()) {
                if (!ConsumedError(queue_->CheckPassedSerials())) {
                    queue_->Tick(queue_->GetCompletedSerial());
                }
            }
            // A device that is lost or gone runs no more work: its work counts as done.
            const bool working = GetState() == State::Alive && queue_ != nullptr;
            const ExecutionSerial completed = working ? queue_->GetCompletedSerial() : 0;
            bool any_ready = false;
            // Any event done is enough; otherwise block on the earliest serial of the events.
            std::optional<ExecutionSerial> earliest;
            for (EventManager::TrackedFutureWaitInfo& entry : events) {
                std::optional<ExecutionSerial> serial = entry.event->GetCompletionSerial();
                if (serial.has_value()) {
                    // With events at serials 7 and 9 and 7 completed, the first is ready and the
                    // second is not, and the wait ends. With only 6 completed neither is ready,
                    // and 7 becomes the earliest to block on.
                    entry.ready = !working || *serial <= completed;
                    any_ready |= entry.ready;
                    if (!earliest.has_value() || *serial < *earliest) {
                        earliest = serial;
                    }
                }
            }
            // The receivers are polled first, with no waiting, so that their ready flags are
            // brought up to date even when an event of submitted work is already done.
            if (WaitAnySystemEvent(receivers, 0) || any_ready) {
                return true;
            }
            // The time is checked only after the events, so a timeout of 0 still gets one full
            // look and an event done right at the deadline is still reported.
            remaining = remaining_ns();
            if (remaining == 0) {
                return false;
            }
            // A serial not yet submitted has nothing to block on, so it is left to the short
            // polling below. The queue is not null here: without one, every event that has a
            // serial was marked ready and the function has returned.
            if (earliest.has_value() && *earliest <= queue_->GetLastSubmittedSerial()) {
                wait = queue_->PrepareSerialWait(*earliest);
            }
        }
        if (wait != nullptr) {
            // Blocked in the backend without the device lock, so that other threads go on using
            // the device; the events are then looked at again under the lock.
            ResultOrError<bool> waited = wait->Wait(remaining);
            // The wait's result value is not used, since the next round checks the serials itself.
            // The wait object is released before the device lock is taken again to report an
            // error.
            wait = nullptr;
            if (waited.IsError()) {
                Mutex::ScopedLock lock = GetScopedLock();
                ConsumedError(MaybeError(waited.TakeError()));
            }
            continue;
        }
        // Nothing to block on in the backend: look again at least every millisecond.
        if (WaitAnySystemEvent(receivers, std::min<uint64_t>(remaining, 1'000'000))) {
            return true;
        }
    }
}

// --- Loss and injected errors --------------------------------------------------------------------

void DeviceBase::APIInjectError(WGPUErrorType type, const char* message) {
    if (ConsumedError(ValidateErrorType(type))) {
        return;
    }
    if (type == WGPUErrorType_Validation || type == WGPUErrorType_OutOfMemory) {
        // Listing OutOfMemory as an allowed type lets an injected out-of-memory error reach the
        // application as an ordinary error instead of losing the device.
        HandleError(VORN_MAKE_ERROR(FromWGPUErrorType(type), message != nullptr ? message : ""),
                    InternalErrorType::OutOfMemory);
        return;
    }
    HandleError(VORN_VALIDATION_ERROR("Invalid injected error, must be Validation or OutOfMemory"));
}

void DeviceBase::APIForceLoss(WGPUDeviceLostReason reason, const char* message) {
    if (GetState() != State::Alive) {
        return;
    }
    // An internal error with no further type allowed is what HandleError treats as a loss, here
    // with the caller's reason. A device that is not Alive has returned above.
    HandleError(VORN_MAKE_ERROR(InternalErrorType::Internal, message != nullptr ? message : ""),
                InternalErrorType::None, reason);
}

// --- Buffers, staging copies and imported memory -------------------------------------------------

BufferBase* DeviceBase::APICreateBuffer(const WGPUBufferDescriptor* descriptor) {
    Ref<BufferBase> result;
    // On failure the error is reported to the device and the caller still gets an object, an error
    // buffer, never null. Detach hands the reference over to the caller.
    if (ConsumedError(CreateBuffer(descriptor), &result, InternalErrorType::OutOfMemory,
                      "calling %s.CreateBuffer(%s).", this, descriptor)) {
        return BufferBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

BufferBase* DeviceBase::APICreateErrorBuffer(const WGPUBufferDescriptor* descriptor) {
    // Works on a copy without the chain, so that validation judges only the plain buffer
    // descriptor. The chain is still read from the original further down.
    WGPUBufferDescriptor unchained = *descriptor;
    unchained.nextInChain = nullptr;
    MaybeError validation = ValidateBufferDescriptor(this, &unchained);
    // Cleared only after validation has judged the real size; the error buffer is then made with
    // size 0.
    unchained.size = 0;
    if (validation.IsError()) {
        std::unique_ptr<ErrorData> error = validation.TakeError();
        error->AppendContext("calling %s.CreateBuffer(%s).", this, descriptor);
        HandleError(std::move(error), InternalErrorType::OutOfMemory);
    } else if (const auto* info =
                   FindChainedStruct<WGPUVornBufferDescriptorErrorInfoFromWireClient>(
                       descriptor->nextInChain,
                       WGPUSType_VornBufferDescriptorErrorInfoFromWireClient);
               info != nullptr && info->outOfMemory) {
        // Reached only when the descriptor is valid, so a validation error takes precedence and a
        // call reports at most one error.
        HandleError(VORN_OUT_OF_MEMORY_ERROR("Failed to allocate memory for buffer mapping"),
                    InternalErrorType::OutOfMemory);
    }
    return BufferBase::MakeError(this, &unchained).Detach();
}

ResultOrError<Ref<BufferBase>> DeviceBase::CreateBuffer(const WGPUBufferDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY(ValidateBufferDescriptor(this, descriptor));
    }
    VORN_TRY_ASSIGN(Ref<BufferBase> buffer, CreateBufferImpl(descriptor));
    if (descriptor->mappedAtCreation) {
        // If mapping fails, the error is returned and the local reference to the new buffer is
        // dropped with it.
        VORN_TRY(buffer->MapAtCreation());
    }
    return buffer;
}

MaybeError DeviceBase::CopyFromStagingToBuffer(BufferBase* source,
                                               uint64_t source_offset,
                                               BufferBase* destination,
                                               uint64_t destination_offset,
                                               uint64_t size) {
    VORN_TRY(
        CopyFromStagingToBufferImpl(source, source_offset, destination, destination_offset, size));
    // Tick frees staging memory only once the serial using it has completed. When the uploader
    // asks for a flush, the recorded commands are made to go out, so that this can happen without
    // waiting for the application to submit.
    if (dynamic_uploader_->ShouldFlush()) {
        queue_->ForceEventualFlushOfCommands();
    }
    return {};
}

MaybeError DeviceBase::CopyFromStagingToTexture(const BufferBase* source,
                                                const WGPUTextureDataLayout& source_layout,
                                                const TextureCopy& destination,
                                                const WGPUExtent3D& copy_size) {
    // The aspect must be exactly depth or exactly stencil to take a blit path; a copy naming both
    // together goes to the backend.
    bool depth = destination.aspect == Aspect::Depth;
    bool stencil = destination.aspect == Aspect::Stencil;
    if (depth && IsToggleEnabled(Toggle::UseBlitForBufferToDepthTextureCopy)) {
        VORN_TRY_CONTEXT(
            BlitStagingBufferToDepth(this, source, source_layout, destination, copy_size),
            "copying from staging buffer to depth aspect of %s using blit "
            "workaround.",
            destination.texture.Get());
        return {};
    }
    if (stencil && IsToggleEnabled(Toggle::UseBlitForBufferToStencilTextureCopy)) {
        VORN_TRY_CONTEXT(
            BlitStagingBufferToStencil(this, source, source_layout, destination, copy_size),
            "copying from staging buffer to stencil aspect of %s using blit "
            "workaround.",
            destination.texture.Get());
        return {};
    }
    VORN_TRY(CopyFromStagingToTextureImpl(source, source_layout, destination, copy_size));
    if (dynamic_uploader_->ShouldFlush()) {
        queue_->ForceEventualFlushOfCommands();
    }
    return {};
}

SharedTextureMemoryBase* DeviceBase::APIImportSharedTextureMemory(
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    Ref<SharedTextureMemoryBase> result;
    // Unlike buffer creation, no additional error type is allowed here, so an out-of-memory error
    // from an import is not passed on as an ordinary one.
    if (ConsumedError(ImportSharedTextureMemory(descriptor), &result, InternalErrorType::None,
                      "calling %s.ImportSharedTextureMemory(%s).", this, descriptor)) {
        return SharedTextureMemoryBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

SharedFenceBase* DeviceBase::APIImportSharedFence(const WGPUSharedFenceDescriptor* descriptor) {
    Ref<SharedFenceBase> result;
    if (ConsumedError(ImportSharedFence(descriptor), &result, InternalErrorType::None,
                      "calling %s.ImportSharedFence(%s).", this, descriptor)) {
        return SharedFenceBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

ResultOrError<Ref<SharedTextureMemoryBase>> DeviceBase::ImportSharedTextureMemory(
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    // The backend's import runs only on a device that is alive; otherwise the caller of the entry
    // point gets an error object.
    VORN_TRY(ValidateIsAlive());
    return ImportSharedTextureMemoryImpl(descriptor);
}

ResultOrError<Ref<SharedFenceBase>> DeviceBase::ImportSharedFence(
    const WGPUSharedFenceDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    return ImportSharedFenceImpl(descriptor);
}

// Shared texture memory and fences come from other APIs. A backend that imports neither answers
// with an internal error, which the import entry points do not let through: the device is lost.
ResultOrError<Ref<SharedTextureMemoryBase>> DeviceBase::ImportSharedTextureMemoryImpl(
    const WGPUSharedTextureMemoryDescriptor* descriptor) {
    return VORN_INTERNAL_ERROR("Unimplemented: %s", "Not implemented");
}

ResultOrError<Ref<SharedFenceBase>> DeviceBase::ImportSharedFenceImpl(
    const WGPUSharedFenceDescriptor* descriptor) {
    return VORN_INTERNAL_ERROR("Unimplemented: %s", "Not implemented");
}

}  // namespace vorn::native
