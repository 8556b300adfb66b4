// The instance's futures: tracked events, their polling and waiting, and their completion.

#ifndef SRC_VORN_NATIVE_EVENT_MANAGER_H_
#define SRC_VORN_NATIVE_EVENT_MANAGER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/system_event.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;

/// A future's identifier; 0 is never issued.
using FutureID = uint64_t;

/// The events behind the instance's futures. An event is kept until it completes, by polling
/// (`ProcessPollEvents`, for events not limited to `WaitAny`), by waiting (`WaitAny`), or with the
/// instance's shutdown.
class EventManager : public NonCopyable {
  public:
    enum class EventCompletionType : uint32_t {
        Ready = 0,
        Shutdown = 1,
    };

    class TrackedEvent;
    /// One future being waited for: its identifier, its event, its place in the caller's array and
    /// whether its event is done.
    struct TrackedFutureWaitInfo {
        FutureID future_id;
        Ref<TrackedEvent> event;
        size_t index_in_infos;
        bool ready;
    };

    EventManager();
    ~EventManager();

    MaybeError Initialize(const WGPUInstanceDescriptor* descriptor);

    FutureID TrackEvent(Ref<TrackedEvent> event);
    /// Completes every ready event whose mode allows completion while events are processed.
    void ProcessPollEvents();
    WGPUWaitStatus WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeout_ns);
    /// Drops every tracked event; events dropped for the last time complete with Shutdown.
    void ShutDown();

    bool IsTimedWaitEnabled() const { return timed_wait_enabled_; }

  private:
    using EventMap = std::unordered_map<FutureID, Ref<TrackedEvent>>;
    struct TrackedEvents {
        std::mutex mutex;
        EventMap events;
    };

    static WGPUWaitStatus WaitImpl(std::vector<TrackedFutureWaitInfo>* entries,
                                   uint64_t timeout_ns);
    void RemoveAndComplete(const std::vector<TrackedFutureWaitInfo>& entries);

    bool timed_wait_enabled_ = false;
    size_t timed_wait_max_count_ = 64;
    std::atomic<FutureID> next_future_id_{1};
    std::mutex process_events_mutex_;
    // Present from construction to shutdown. Guarded by its own mutex; the optional itself is
    // changed only by ShutDown, under `shutdown_mutex_`.
    std::mutex shutdown_mutex_;
    std::optional<TrackedEvents> tracked_events_;
};

/// The event behind one future. It completes exactly once: when it is found done, or, when it is
/// destroyed without that, with Shutdown.
class EventManager::TrackedEvent : public RefCounted {
  public:
    /// `device` may be null.
    TrackedEvent(DeviceBase* device, WGPUCallbackMode mode, SystemEventReceiver receiver);

    /// Completes the event unless it has completed.
    void EnsureComplete(EventCompletionType type);
    /// For an event of mode AllowSpontaneous that is not tracked yet: completes it at once.
    void CompleteIfSpontaneous();

    const SystemEventReceiver& GetReceiver() const { return receiver_; }
    /// The device through which the event is waited for, or null when it waits on its receiver.
    DeviceBase* GetIfWaitsUsingDevice() const;
    WGPUCallbackMode GetCallbackMode() const { return mode_; }
    bool IsCompleted() const { return completed_.load(std::memory_order_acquire); }
    /// For an event waited for through its device whose work is done once the device's queue
    /// has completed a serial: that serial, which its device can block on.
    virtual std::optional<ExecutionSerial> GetCompletionSerial() const { return std::nullopt; }

  protected:
    /// Every kind calls `EnsureComplete(Shutdown)` in its own destructor, while it can still
    /// call its callback.
    ~TrackedEvent() override;

    virtual bool MustWaitUsingDevice() const = 0;
    /// Calls the application's callback with the status that fits the completion.
    virtual void Complete(EventCompletionType type) = 0;

  private:
    Ref<DeviceBase> device_;
    WGPUCallbackMode mode_;
    SystemEventReceiver receiver_;
    std::atomic<bool> completed_{false};
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_EVENT_MANAGER_H_
