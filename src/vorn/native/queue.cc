// The frontend half of the device's queue: submission, writes and work-done tasks.

#include "vorn/native/queue.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "vorn/native/buffer.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/event_manager.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/platform/tracing.h"

namespace vorn::native {

namespace {

// Holds an object of the device until its serial completes; it reports nothing.
class KeepAliveTask : public TrackTaskCallback {
  public:
    KeepAliveTask(DeviceBase* device, Ref<RefCounted> object)
        : TrackTaskCallback(device->GetPlatform()), device_(device), object_(std::move(object)) {}

  private:
    void Finish() override { Drop(); }
    void HandleShutDown() override { Drop(); }
    void HandleDeviceLoss() override { Drop(); }

    // Callbacks run without the device lock, but ending an object of the device reaches its
    // backend, which the lock guards. The object keeps the device alive until it is dropped;
    // the lock keeps its mutex alive after that.
    void Drop() {
        if (object_ != nullptr) {
            Mutex::ScopedLockForDeletion lock = device_->GetScopedLockForDeletion();
            object_ = nullptr;
        }
    }

    DeviceBase* device_;
    Ref<RefCounted> object_;
};

// The callback form of the work-done notification.
class SubmittedWorkDone : public TrackTaskCallback {
  public:
    SubmittedWorkDone(platform::Platform* platform,
                      WGPUQueueWorkDoneCallback callback,
                      void* userdata)
        : TrackTaskCallback(platform), callback_(callback), userdata_(userdata) {}

  private:
    void Finish() override { Call(WGPUQueueWorkDoneStatus_Success); }
    void HandleShutDown() override { Call(WGPUQueueWorkDoneStatus_DeviceLost); }
    void HandleDeviceLoss() override { Call(WGPUQueueWorkDoneStatus_DeviceLost); }

    void Call(WGPUQueueWorkDoneStatus status) {
        if (WGPUQueueWorkDoneCallback callback = std::exchange(callback_, nullptr)) {
            callback(status, userdata_);
        }
    }

    WGPUQueueWorkDoneCallback callback_;
    void* userdata_;
};

// The future form of the work-done notification, waited for through its device.
class WorkDoneEvent : public EventManager::TrackedEvent {
  public:
    WorkDoneEvent(DeviceBase* device,
                  const WGPUQueueWorkDoneCallbackInfo& info,
                  SystemEventReceiver receiver,
                  std::optional<WGPUQueueWorkDoneStatus> early_status)
        : TrackedEvent(device, info.mode, std::move(receiver)),
          callback_(info.callback),
          userdata_(info.userdata),
          early_status_(early_status) {}

    ~WorkDoneEvent() override { EnsureComplete(EventManager::EventCompletionType::Shutdown); }

  private:
    bool MustWaitUsingDevice() const override { return true; }

    void Complete(EventManager::EventCompletionType type) override {
        WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Success;
        if (type == EventManager::EventCompletionType::Shutdown) {
            status = WGPUQueueWorkDoneStatus_Unknown;
        } else if (early_status_.has_value()) {
            status = *early_status_;
        }
        if (callback_ != nullptr) {
            callback_(status, userdata_);
        }
    }

    WGPUQueueWorkDoneCallback callback_;
    void* userdata_;
    std::optional<WGPUQueueWorkDoneStatus> early_status_;
};

// The queue that stands in for the device's after the application dropped the device.
class ErrorQueue : public QueueBase {
  public:
    ErrorQueue(DeviceBase* device, const char* label) : QueueBase(device, kError, label) {}

    void ForceEventualFlushOfCommands() override {}
    MaybeError WaitForIdleForDestruction() override { return {}; }
    bool HasPendingCommands() const override { return false; }

  private:
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override {
        return GetLastSubmittedSerial();
    }
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override {
        return {};
    }
};

}  // namespace

TrackTaskCallback::TrackTaskCallback(platform::Platform* platform) : platform_(platform) {}

QueueBase::QueueBase(DeviceBase* device, const WGPUQueueDescriptor* descriptor)
    : ApiObjectBase(device, descriptor != nullptr ? descriptor->label : nullptr) {}

QueueBase::QueueBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

QueueBase::~QueueBase() = default;

Ref<QueueBase> QueueBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ErrorQueue(device, label));
}

ObjectType QueueBase::GetType() const {
    return ObjectType::Queue;
}

void QueueBase::DestroyImpl() {}

// Submission ------------------------------------------------------------------------------------

void QueueBase::APISubmit(size_t command_count, CommandBufferBase* const* commands) {
    uint32_t count = static_cast<uint32_t>(command_count);
    MaybeError result = SubmitInternal(count, commands);
    // A command buffer serves one submit attempt, whatever its outcome.
    for (uint32_t i = 0; i < count; ++i) {
        commands[i]->Destroy();
    }
    if (result.IsError()) {
        std::unique_ptr<ErrorData> error = result.TakeError();
        if (error->GetType() == InternalErrorType::Validation) {
            std::string list = "[";
            for (uint32_t i = 0; i < count; ++i) {
                absl::StrAppendFormat(&list, "%s%s", i == 0 ? "" : ", ",
                                      static_cast<const CommandBufferBase*>(commands[i]));
            }
            list += "]";
            error->AppendContext(absl::StrFormat("calling %s.Submit(%s)", this, list));
        }
        GetDevice()->ConsumeError(std::move(error));
    }
}

MaybeError QueueBase::SubmitInternal(uint32_t command_count, CommandBufferBase* const* commands) {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRACE_EVENT0(device->GetPlatform(), kGeneral, "Queue::Submit");
    if (device->IsValidationEnabled()) {
        VORN_TRY(ValidateSubmit(command_count, commands));
    }
    VORN_TRY(SubmitImpl(command_count, commands));
    VORN_TRY(device->Tick());
    return {};
}

MaybeError QueueBase::ValidateSubmit(uint32_t command_count,
                                     CommandBufferBase* const* commands) const {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateObject(this));
    for (uint32_t i = 0; i < command_count; ++i) {
        VORN_TRY(device->ValidateObject(commands[i]));
        VORN_TRY(commands[i]->ValidateCanUseInSubmitNow());
    }
    return {};
}

// Writes ----------------------------------------------------------------------------------------

void QueueBase::APIWriteBuffer(BufferBase* buffer,
                               uint64_t buffer_offset,
                               const void* data,
                               size_t size) {
    uint64_t size64 = size;
    GetDevice()->ConsumedError(WriteBuffer(buffer, buffer_offset, data, size),
                               InternalErrorType::None,
                               "calling %s.WriteBuffer(%s, (%d bytes), data, (%d bytes))", this,
                               static_cast<const BufferBase*>(buffer), buffer_offset, size64);
}

MaybeError QueueBase::WriteBuffer(BufferBase* buffer,
                                  uint64_t buffer_offset,
                                  const void* data,
                                  size_t size) {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    VORN_TRY(device->ValidateObject(buffer));
    VORN_INVALID_IF(buffer_offset % 4 != 0, "BufferOffset (%u) is not a multiple of 4.",
                    buffer_offset);
    VORN_INVALID_IF(size % 4 != 0, "Size (%u) is not a multiple of 4.", size);
    uint64_t buffer_size = buffer->GetSize();
    VORN_INVALID_IF(buffer_offset > buffer_size || size > buffer_size - buffer_offset,
                    "Write range (bufferOffset: %u, size: %u) does not fit in %s size (%u).",
                    buffer_offset, size, static_cast<const BufferBase*>(buffer), buffer_size);
    VORN_INVALID_IF((buffer->GetUsage() & WGPUBufferUsage_CopyDst) == 0,
                    "Usage (%s) of %s does not include %s.",
                    static_cast<wgpu::BufferUsage>(buffer->GetUsage()),
                    static_cast<const BufferBase*>(buffer), wgpu::BufferUsage::CopyDst);
    VORN_TRY(buffer->ValidateCanUseOnQueueNow());
    VORN_TRY(WriteBufferImpl(buffer, buffer_offset, data, size));
    return {};
}

MaybeError QueueBase::WriteBufferImpl(BufferBase* buffer,
                                      uint64_t buffer_offset,
                                      const void* data,
                                      size_t size) {
    if (size == 0) {
        return {};
    }
    DeviceBase* device = GetDevice();
    WGPUBufferDescriptor staging_descriptor = {};
    staging_descriptor.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
    staging_descriptor.size = size;
    staging_descriptor.mappedAtCreation = true;
    VORN_TRY_ASSIGN(Ref<BufferBase> staging, device->CreateBuffer(&staging_descriptor));
    std::memcpy(staging->APIGetMappedRange(0, size), data, size);
    staging->APIUnmap();
    VORN_TRY(device->CopyFromStagingToBuffer(staging.Get(), 0, buffer, buffer_offset, size));
    KeepAliveUntilPendingWorkCompletes(std::move(staging));
    return {};
}

void QueueBase::APIWriteTexture(const WGPUImageCopyTexture* destination,
                                const void* data,
                                size_t data_size,
                                const WGPUTextureDataLayout* data_layout,
                                const WGPUExtent3D* write_size) {
    GetDevice()->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR("wgpuQueueWriteTexture"));
}

void QueueBase::APICopyTextureForBrowser(const WGPUImageCopyTexture* source,
                                         const WGPUImageCopyTexture* destination,
                                         const WGPUExtent3D* copy_size,
                                         const WGPUCopyTextureForBrowserOptions* options) {
    GetDevice()->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR("wgpuQueueCopyTextureForBrowser"));
}

void QueueBase::APICopyExternalTextureForBrowser(const WGPUImageCopyExternalTexture* source,
                                                 const WGPUImageCopyTexture* destination,
                                                 const WGPUExtent3D* copy_size,
                                                 const WGPUCopyTextureForBrowserOptions* options) {
    GetDevice()->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR("wgpuQueueCopyExternalTextureForBrowser"));
}

// Work done -------------------------------------------------------------------------------------

void QueueBase::APIOnSubmittedWorkDone(uint64_t signal_value,
                                       WGPUQueueWorkDoneCallback callback,
                                       void* userdata) {
    DeviceBase* device = GetDevice();
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_DeviceLost;
    auto validate = [&]() -> MaybeError {
        VORN_TRY(device->ValidateIsAlive());
        status = WGPUQueueWorkDoneStatus_Error;
        VORN_TRY(device->ValidateObject(this));
        VORN_INVALID_IF(signal_value != 0, "SignalValue (%u) is not 0.", signal_value);
        return {};
    };
    if (device->ConsumedError(validate())) {
        if (callback != nullptr) {
            device->GetCallbackTaskManager()->AddCallbackTask(callback, status, userdata);
        }
        return;
    }
    auto task = std::make_unique<SubmittedWorkDone>(device->GetPlatform(), callback, userdata);
    ForceEventualFlushOfCommands();
    TrackTask(std::move(task), GetWorkDoneSerial());
}

WGPUFuture QueueBase::APIOnSubmittedWorkDoneF(const WGPUQueueWorkDoneCallbackInfo& callback_info) {
    DeviceBase* device = GetDevice();
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_DeviceLost;
    auto validate = [&]() -> MaybeError {
        VORN_TRY(device->ValidateIsAlive());
        status = WGPUQueueWorkDoneStatus_Error;
        VORN_TRY(device->ValidateObject(this));
        return {};
    };
    Ref<EventManager::TrackedEvent> event;
    if (device->ConsumedError(validate())) {
        // A lost device has no work left to wait for.
        WGPUQueueWorkDoneStatus early =
            status == WGPUQueueWorkDoneStatus_DeviceLost ? WGPUQueueWorkDoneStatus_Success : status;
        event = AcquireRef(new WorkDoneEvent(device, callback_info,
                                             SystemEventReceiver::CreateAlreadySignaled(), early));
        event->CompleteIfSpontaneous();
    } else {
        event = AcquireRef(
            new WorkDoneEvent(device, callback_info, CreateWorkDoneEventReceiver(), std::nullopt));
    }
    FutureID id = device->GetInstance()->GetEventManager()->TrackEvent(std::move(event));
    return WGPUFuture{id};
}

SystemEventReceiver QueueBase::CreateWorkDoneEventReceiver() {
    auto [sender, receiver] = CreateSystemEventPipe();
    ExecutionSerial serial = GetWorkDoneSerial();
    if (serial <= GetCompletedSerial()) {
        std::move(sender).Signal();
    } else {
        ForceEventualFlushOfCommands();
        work_done_senders_[serial].push_back(std::move(sender));
    }
    return std::move(receiver);
}

// Tasks -----------------------------------------------------------------------------------------

void QueueBase::TrackTask(std::unique_ptr<TrackTaskCallback> task, ExecutionSerial serial) {
    if (GetLastSubmittedSerial() < serial) {
        ForceEventualFlushOfCommands();
    }
    if (GetCompletedSerial() < serial) {
        tasks_in_flight_[serial].push_back(std::move(task));
        return;
    }
    task->SetFinishedSerial(GetCompletedSerial());
    GetDevice()->GetCallbackTaskManager()->AddCallbackTask(std::move(task));
}

void QueueBase::KeepAliveUntilPendingWorkCompletes(Ref<RefCounted> object) {
    TrackTask(std::make_unique<KeepAliveTask>(GetDevice(), std::move(object)),
              GetPendingCommandSerial());
}

void QueueBase::Tick(ExecutionSerial finished) {
    VORN_TRACE_EVENT0(GetDevice()->GetPlatform(), kGeneral, "Queue::Tick");
    CallbackTaskManager* manager = GetDevice()->GetCallbackTaskManager();
    while (!tasks_in_flight_.empty() && tasks_in_flight_.begin()->first <= finished) {
        std::vector<std::unique_ptr<TrackTaskCallback>> tasks =
            std::move(tasks_in_flight_.begin()->second);
        tasks_in_flight_.erase(tasks_in_flight_.begin());
        for (std::unique_ptr<TrackTaskCallback>& task : tasks) {
            task->SetFinishedSerial(finished);
            manager->AddCallbackTask(std::move(task));
        }
    }
    while (!work_done_senders_.empty() && work_done_senders_.begin()->first <= finished) {
        for (SystemEventPipeSender& sender : work_done_senders_.begin()->second) {
            std::move(sender).Signal();
        }
        work_done_senders_.erase(work_done_senders_.begin());
    }
}

void QueueBase::HandleDeviceLoss() {
    CallbackTaskManager* manager = GetDevice()->GetCallbackTaskManager();
    for (auto& [serial, tasks] : tasks_in_flight_) {
        for (std::unique_ptr<TrackTaskCallback>& task : tasks) {
            task->OnDeviceLoss();
            manager->AddCallbackTask(std::move(task));
        }
    }
    tasks_in_flight_.clear();
    // The lost device's work counts as done.
    for (auto& [serial, senders] : work_done_senders_) {
        for (SystemEventPipeSender& sender : senders) {
            std::move(sender).Signal();
        }
    }
    work_done_senders_.clear();
}

}  // namespace vorn::native
