// The instance's futures: tracked events, their polling and waiting, and their completion.

#include "vorn/native/event_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/native/device.h"

namespace vorn::native {

// Hands out future ids and keeps the event behind each one until it is completed or dropped.
// Polling and waiting share one path: they copy references out of the map under the locks, let
// WaitImpl mark the ready entries without the map locks, then call RemoveAndComplete to untrack
// and complete those. Where both map locks are needed, `shutdown_mutex_` is taken before the mutex
// inside `tracked_events_`. Callbacks run with neither held, so they can call back into the
// manager. After ShutDown the map is gone and every id counts as completed.
EventManager::EventManager() {
    tracked_events_.emplace();
}

EventManager::~EventManager() {
    ShutDown();
}

MaybeError EventManager::Initialize(const WGPUInstanceDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return {};
    }
    // The range is checked even when timed waits stay disabled: 64 is accepted, 65 is an error.
    VORN_INVALID_IF(descriptor->features.timedWaitAnyMaxCount > 64,
                    "Requested timedWaitAnyMaxCount is not supported");
    timed_wait_enabled_ = descriptor->features.timedWaitAnyEnable != 0;
    // The limit does not follow a smaller request: asking for 8 still allows 64.
    timed_wait_max_count_ = 64;
    return {};
}

FutureID EventManager::TrackEvent(Ref<TrackedEvent> event) {
    // Relaxed order is enough, since the counter only has to give each caller a different number.
    FutureID id = next_future_id_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> shutdown_lock(shutdown_mutex_);
    if (tracked_events_.has_value()) {
        std::lock_guard<std::mutex> lock(tracked_events_->mutex);
        tracked_events_->events.emplace(id, std::move(event));
    }
    // After shutdown the caller's reference is the event's last; it completes as it goes.
    return id;
}

WGPUWaitStatus EventManager::WaitImpl(std::vector<TrackedFutureWaitInfo>* entries,
                                      uint64_t timeout_ns) {
    auto source = [](const TrackedFutureWaitInfo& entry) {
        return entry.event->GetIfWaitsUsingDevice();
    };
    // Events without a device come first, and the entries of one source are adjacent.
    std::stable_sort(entries->begin(), entries->end(),
                     [&](const TrackedFutureWaitInfo& a, const TrackedFutureWaitInfo& b) {
                         return std::less<DeviceBase*>()(source(a), source(b));
                     });
    if (entries->empty()) {
        return WGPUWaitStatus_TimedOut;
    }
    // After the sort, equal first and last sources mean that all sources are equal. A wait of no
    // time may mix them, because the runs are then only polled in turn.
    if (timeout_ns != 0 && source(entries->front()) != source(entries->back())) {
        return WGPUWaitStatus_UnsupportedMixedSources;
    }
    bool any_ready = false;
    auto run_begin = entries->begin();
    while (run_begin != entries->end()) {
        DeviceBase* device = source(*run_begin);
        auto run_end = std::find_if(run_begin, entries->end(),
                                    [&](const auto& entry) { return source(entry) != device; });
        std::span<TrackedFutureWaitInfo> run(&*run_begin, static_cast<size_t>(run_end - run_begin));
        if (device != nullptr) {
            // `|=` does not short-circuit, so later runs are still checked once an earlier one has
            // a ready event.
            any_ready |= device->WaitForEventsImpl(run, timeout_ns);
        } else {
            std::vector<std::pair<const SystemEventReceiver*, bool*>> receivers;
            for (TrackedFutureWaitInfo& entry : run) {
                // The pairs point into `entries`, which must not grow or be reordered while the
                // system wait fills in the flags.
                receivers.emplace_back(&entry.event->GetReceiver(), &entry.ready);
            }
            any_ready |= WaitAnySystemEvent(receivers, timeout_ns);
        }
        run_begin = run_end;
    }
    return any_ready ? WGPUWaitStatus_Success : WGPUWaitStatus_TimedOut;
}

void EventManager::RemoveAndComplete(const std::vector<TrackedFutureWaitInfo>& entries) {
    {
        std::lock_guard<std::mutex> shutdown_lock(shutdown_mutex_);
        if (tracked_events_.has_value()) {
            std::lock_guard<std::mutex> lock(tracked_events_->mutex);
            for (const TrackedFutureWaitInfo& entry : entries) {
                if (entry.ready) {
                    tracked_events_->events.erase(entry.future_id);
                }
            }
        }
    }
    // The locks are released by now, as a callback may track or wait for another future and
    // std::mutex is not recursive. The references in `entries` keep the erased events alive until
    // here.
    for (const TrackedFutureWaitInfo& entry : entries) {
        if (entry.ready) {
            entry.event->EnsureComplete(EventCompletionType::Ready);
        }
    }
}

void EventManager::ProcessPollEvents() {
    std::vector<TrackedFutureWaitInfo> entries;
    {
        std::lock_guard<std::mutex> shutdown_lock(shutdown_mutex_);
        if (!tracked_events_.has_value()) {
            return;
        }
        std::lock_guard<std::mutex> lock(tracked_events_->mutex);
        for (auto& [id, event] : tracked_events_->events) {
            if (event->GetCallbackMode() != WGPUCallbackMode_WaitAnyOnly) {
                entries.push_back({id, event, 0, false});
            }
        }
    }
    WGPUWaitStatus status;
    {
        std::lock_guard<std::mutex> lock(process_events_mutex_);
        // This lock lets one thread poll at a time and ends before the callbacks, so a callback
        // may process events itself.
        status = WaitImpl(&entries, 0);
    }
    if (status != WGPUWaitStatus_TimedOut) {
        RemoveAndComplete(entries);
    }
}

WGPUWaitStatus EventManager::WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeout_ns) {
    if (timeout_ns != 0) {
        if (!timed_wait_enabled_) {
            return WGPUWaitStatus_UnsupportedTimeout;
        }
        if (count > timed_wait_max_count_) {
            return WGPUWaitStatus_UnsupportedCount;
        }
    }
    // Comes after the timeout checks: an empty wait with a timeout still fails when timed waits
    // are disabled.
    if (count == 0) {
        return WGPUWaitStatus_Success;
    }
    std::vector<TrackedFutureWaitInfo> entries;
    bool any_untracked = false;
    {
        std::lock_guard<std::mutex> shutdown_lock(shutdown_mutex_);
        std::unique_lock<std::mutex> lock;
        if (tracked_events_.has_value()) {
            lock = std::unique_lock<std::mutex>(tracked_events_->mutex);
        }
        for (size_t i = 0; i < count; ++i) {
            FutureID id = infos[i].future.id;
            Ref<TrackedEvent> event;
            if (tracked_events_.has_value()) {
                auto found = tracked_events_->events.find(id);
                if (found != tracked_events_->events.end()) {
                    event = found->second;
                }
            }
            if (event != nullptr) {
                infos[i].completed = 0;
                entries.push_back({id, std::move(event), i, false});
            } else {
                // Completed already, or never issued.
                infos[i].completed = 1;
                // One such future ends the call without a wait. The tracked ones keep `completed`
                // at 0 and stay tracked, even if their work is done.
                any_untracked = true;
            }
        }
    }
    if (any_untracked) {
        return WGPUWaitStatus_Success;
    }
    WGPUWaitStatus status = WaitImpl(&entries, timeout_ns);
    if (status == WGPUWaitStatus_Success) {
        for (const TrackedFutureWaitInfo& entry : entries) {
            if (entry.ready) {
                // WaitImpl has sorted the entries, so the stored index leads back to the caller's
                // slot. A future listed twice has both slots set but calls back once.
                infos[entry.index_in_infos].completed = 1;
            }
        }
        RemoveAndComplete(entries);
    }
    return status;
}

void EventManager::ShutDown() {
    EventMap dropped;
    {
        std::lock_guard<std::mutex> shutdown_lock(shutdown_mutex_);
        if (!tracked_events_.has_value()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(tracked_events_->mutex);
            // Swapping the map out lets its mutex be unlocked before `reset` destroys it, and
            // leaves the releases for later.
            dropped.swap(tracked_events_->events);
        }
        tracked_events_.reset();
    }
    // Events released here for the last time complete with Shutdown, outside every lock.
    dropped.clear();
}

EventManager::TrackedEvent::TrackedEvent(DeviceBase* device,
                                         WGPUCallbackMode mode,
                                         SystemEventReceiver receiver)
    : device_(device), mode_(mode), receiver_(std::move(receiver)) {}

EventManager::TrackedEvent::~TrackedEvent() = default;

void EventManager::TrackedEvent::EnsureComplete(EventCompletionType type) {
    // The exchange lets one caller through, so two threads that find the same event ready still
    // complete it once.
    if (!completed_.exchange(true, std::memory_order_acq_rel)) {
        Complete(type);
    }
}

void EventManager::TrackedEvent::CompleteIfSpontaneous() {
    if (mode_ == WGPUCallbackMode_AllowSpontaneous) {
        EnsureComplete(EventCompletionType::Ready);
    }
}

DeviceBase* EventManager::TrackedEvent::GetIfWaitsUsingDevice() const {
    return MustWaitUsingDevice() ? device_.Get() : nullptr;
}

}  // namespace vorn::native
