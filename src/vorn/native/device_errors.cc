// How a device routes errors: to its error scopes, its callbacks or its loss, and its log.

#include "vorn/native/device.h"

#include <bit>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "vorn/native/async_task_manager.h"
#include "vorn/native/callback_task_manager.h"
#include "vorn/native/formatters.h"
#include "vorn/native/queue.h"
#include "vorn/native/validation_utils_autogen.h"

namespace vorn::native {

namespace {

// Takes each error a device meets to whoever should hear of it: the loss path, an open error scope
// or the uncaptured error callback. Errors come in through ConsumedError and ConsumeError to
// HandleError, which may first turn an unexpected kind into a device loss. Application callbacks
// are queued as tasks holding copies of what they need, not called on the spot. The callback
// pointers and their userdata are shared state under callbacks_mutex_, and the setters change them
// only while the device is Alive. Log messages take the same queued route.
bool IsSingleKind(InternalErrorType type) {
    return std::has_single_bit(static_cast<uint32_t>(type));
}

// Stands in for a null callback in APIPopErrorScope, so the queued task can call its function
// pointer without a check.
void IgnorePoppedErrorScope(WGPUErrorType type, const char* message, void* userdata) {}

}  // namespace

// --- Errors --------------------------------------------------------------------------------------

void DeviceBase::HandleError(std::unique_ptr<ErrorData> error,
                             InternalErrorType additional_allowed,
                             WGPUDeviceLostReason lost_reason) {
    // Added first, so the debug layer's text is part of the message formatted further down,
    // whichever route the error takes.
    AppendDebugLayerMessages(error.get());
    // Validation and DeviceLost are accepted from every caller; any other kind must be named in
    // additional_allowed or it costs the device.
    InternalErrorType allowed =
        additional_allowed | InternalErrorType::Validation | InternalErrorType::DeviceLost;
    InternalErrorType type = error->GetType();

    if (type == InternalErrorType::DeviceLost) {
        // A destroyed device stays destroyed.
        if (GetState() != State::Destroyed) {
            // The state changes before any callback is queued, so the setters already refuse new
            // callbacks by the time the loss is reported.
            SetState(State::Disconnected);
            if (queue_ != nullptr) {
                queue_->AssumeCommandsComplete();
            }
        }
    } else if (!IsSingleKind(type) || (type & allowed) != type) {
        // Reached when the type has no bit or several bits set, or one bit outside the allowed
        // set. For example, an Internal error passed without Internal in additional_allowed lands
        // here and becomes a loss.
        error->AppendContext("handling unexpected error type %s when allowed errors are %s.", type,
                             allowed);
        // Only a live device has backend work to finish; a device that is already lost or
        // destroyed just reports the loss.
        if (GetState() == State::Alive) {
            // BeingDisconnected marks the device as no longer Alive while the queue is waited on
            // and ticked. Errors from those two steps are dropped on purpose through IsError,
            // since the device is going down anyway and handling them would enter this method
            // again.
            SetState(State::BeingDisconnected);
            if (queue_ != nullptr) {
                (void)queue_->WaitForIdleForDestruction().IsError();
            }
            (void)TickImpl().IsError();
            if (queue_ != nullptr) {
                queue_->AssumeCommandsComplete();
            }
            SetState(State::Disconnected);
        }
        // From here on the error is treated like a reported loss, so it never reaches the
        // uncaptured error callback.
        type = InternalErrorType::DeviceLost;
    }

    // Formatted only now, so that the text includes the context appended for an unexpected kind.
    std::string message = error->GetFormattedMessage();
    if (type == InternalErrorType::DeviceLost) {
        {
            std::lock_guard<std::mutex> lock(callbacks_mutex_);
            if (callbacks_.device_lost != nullptr && callback_task_manager_ != nullptr) {
                // Taking the callback out and leaving null means a second loss finds nothing to
                // call, so the application hears of a loss at most once per callback set.
                WGPUDeviceLostCallback callback = std::exchange(callbacks_.device_lost, nullptr);
                void* userdata = callbacks_.device_lost_userdata;
                callback_task_manager_->AddCallbackTask([callback, lost_reason, message, userdata] {
                    callback(lost_reason, message.c_str(), userdata);
                });
            }
        }
        if (queue_ != nullptr) {
            queue_->HandleDeviceLoss();
        }
        // Pending async tasks are waited for before the callback manager is told of the loss, so
        // callbacks they queue while finishing are already there when it is.
        if (async_task_manager_ != nullptr) {
            async_task_manager_->WaitAllPendingTasks();
        }
        if (CallbackTaskManager* manager = GetCallbackTaskManager()) {
            manager->HandleDeviceLoss();
        }
        // The result is ignored: a loss that no scope captures does not fall back to the
        // uncaptured error callback.
        error_scopes_.HandleError(WGPUErrorType_DeviceLost, message);
        return;
    }

    WGPUErrorType api_type = ToWGPUErrorType(type);
    // True means a scope took the error, and then the uncaptured error callback must not hear of
    // it as well.
    if (error_scopes_.HandleError(api_type, message)) {
        return;
    }
    std::lock_guard<std::mutex> lock(callbacks_mutex_);
    // Unlike the loss callback, this one stays set and runs for every uncaptured error. With no
    // callback set, the error is dropped here.
    if (callbacks_.uncaptured_error != nullptr && callback_task_manager_ != nullptr) {
        WGPUErrorCallback callback = callbacks_.uncaptured_error;
        void* userdata = callbacks_.uncaptured_error_userdata;
        callback_task_manager_->AddCallbackTask([callback, api_type, message, userdata] {
            callback(api_type, message.c_str(), userdata);
        });
    }
}

void DeviceBase::ConsumeError(std::unique_ptr<ErrorData> error,
                              InternalErrorType additional_allowed) {
    HandleError(std::move(error), additional_allowed);
}

// Returns true when there was an error, which has then been handled already, so the caller should
// only stop and not report it again.
bool DeviceBase::ConsumedError(MaybeError result) {
    if (result.IsError()) {
        ConsumeError(result.TakeError());
        return true;
    }
    return false;
}

// --- Error scopes --------------------------------------------------------------------------------

void DeviceBase::APIPushErrorScope(WGPUErrorFilter filter) {
    // An invalid filter opens no scope. A pop that was meant to match it therefore takes the next
    // outer scope, or reports that there is none.
    if (ConsumedError(ValidateErrorFilter(filter))) {
        return;
    }
    error_scopes_.Push(filter);
}

void DeviceBase::APIPopErrorScope(WGPUErrorCallback callback, void* userdata) {
    if (callback == nullptr) {
        callback = IgnorePoppedErrorScope;
    }
    WGPUErrorType type;
    std::string message;
    // On a device that is not Alive the scope stack is left as it is and each pop answers
    // DeviceLost, even if scopes are still open.
    if (GetState() != State::Alive) {
        type = WGPUErrorType_DeviceLost;
        message = "GPU device disconnected";
    } else if (error_scopes_.Empty()) {
        type = WGPUErrorType_Unknown;
        message = "No error scopes to pop";
    } else {
        ErrorScope scope = error_scopes_.Pop();
        type = scope.capturedType;
        message = std::move(scope.message);
    }
    QueueCallback(
        [callback, type, message, userdata] { callback(type, message.c_str(), userdata); });
}

// --- Callbacks and logging -----------------------------------------------------------------------

void DeviceBase::APISetUncapturedErrorCallback(WGPUErrorCallback callback, void* userdata) {
    // Flushed before the device lock is taken, because queued tasks may take that lock themselves,
    // as the async pipeline callbacks do.
    FlushCallbackTaskQueue();
    Mutex::ScopedLock lock = GetScopedLock();
    if (GetState() != State::Alive) {
        return;
    }
    std::lock_guard<std::mutex> callbacks_lock(callbacks_mutex_);
    // Both fields change under one lock, so HandleError cannot pair a new callback with the old
    // userdata.
    callbacks_.uncaptured_error = callback;
    callbacks_.uncaptured_error_userdata = userdata;
}

void DeviceBase::APISetDeviceLostCallback(WGPUDeviceLostCallback callback, void* userdata) {
    FlushCallbackTaskQueue();
    Mutex::ScopedLock lock = GetScopedLock();
    // After a loss this does nothing, so the callback that HandleError took out cannot be set
    // again and run a second time.
    if (GetState() != State::Alive) {
        return;
    }
    std::lock_guard<std::mutex> callbacks_lock(callbacks_mutex_);
    callbacks_.device_lost = callback;
    callbacks_.device_lost_userdata = userdata;
}

void DeviceBase::APISetLoggingCallback(WGPULoggingCallback callback, void* userdata) {
    FlushCallbackTaskQueue();
    Mutex::ScopedLock lock = GetScopedLock();
    if (GetState() != State::Alive) {
        return;
    }
    std::lock_guard<std::mutex> callbacks_lock(callbacks_mutex_);
    callbacks_.logging = callback;
    callbacks_.logging_userdata = userdata;
}

void DeviceBase::EmitLog(WGPULoggingType type, const char* message) {
    std::lock_guard<std::mutex> lock(callbacks_mutex_);
    if (callbacks_.logging == nullptr || callback_task_manager_ == nullptr) {
        return;
    }
    WGPULoggingCallback callback = callbacks_.logging;
    void* userdata = callbacks_.logging_userdata;
    // The text is copied because the task runs later, when the caller's pointer may be gone. A
    // null message is logged as an empty string.
    std::string text = message != nullptr ? message : "";
    callback_task_manager_->AddCallbackTask(
        [callback, type, text, userdata] { callback(type, text.c_str(), userdata); });
}

void DeviceBase::EmitLog(const char* message) {
    EmitLog(WGPULoggingType_Info, message);
}

void DeviceBase::EmitWarningOnce(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(warnings_mutex_);
        // insert reports false when the same text is already in the set. The text is remembered
        // even if no logging callback is set, so a callback set later does not receive it on a
        // repeat.
        if (!warnings_.insert(message).second) {
            return;
        }
    }
    EmitLog(WGPULoggingType_Warning, message.c_str());
}

void DeviceBase::EmitDeprecationWarning(const std::string& message) {
    // Counts every call, including those whose text is suppressed as a repeat: three calls with
    // one text add 3 but log once. Relaxed order is enough because no other data depends on the
    // count.
    deprecation_warning_count_.fetch_add(1, std::memory_order_relaxed);
    EmitWarningOnce(message);
}

}  // namespace vorn::native
