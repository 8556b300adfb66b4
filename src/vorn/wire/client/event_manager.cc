// The client's future-style operations.
#include "vorn/wire/client/event_manager.h"

#include <utility>
#include <vector>

#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

// Keeps pending operations in a map keyed by future id and completes each one by first moving it
// out of the map. TrackEvent adds an event, MarkReady records its answer, and then MarkReady
// itself, ProcessEvents or WaitAny runs it, depending on the callback mode and on who asks first.
// ShutDown completes whatever is left with Teardown. The mutex guards the map and the ready flags,
// and is released before Complete is called.
EventManager::~EventManager() {
    // Destroying the map alone would delete pending events without running their callbacks.
    ShutDown();
}

EventManager::Tracked EventManager::TrackEvent(std::unique_ptr<TrackedEvent> event) {
    // The id is drawn before the connection check, so an untracked event gets its own id too. Ids
    // start at 1.
    FutureID id = nextFutureId_.fetch_add(1);
    if (client_->IsDisconnected()) {
        event->Complete(EventCompletion::Teardown);
        return {id, false};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace(id, std::move(event));
    return {id, true};
}

void EventManager::MarkReady(FutureID id,
                             EventKind kind,
                             const std::function<void(TrackedEvent*)>& update) {
    if (client_->IsDisconnected()) {
        return;
    }
    std::unique_ptr<TrackedEvent> spontaneous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = events_.find(id);
        if (found == events_.end() || found->second->kind != kind) {
            return;
        }
        // The flag and the update are written under one lock, so a thread that sees the event as
        // ready in ProcessEvents or WaitAny also sees its status.
        TrackedEvent* event = found->second.get();
        event->ready = true;
        if (update) {
            update(event);
        }
        if (event->callbackMode == WGPUCallbackMode_AllowSpontaneous) {
            // Ownership moves out before the entry is erased; erasing first would delete the
            // event.
            spontaneous = std::move(found->second);
            events_.erase(found);
        }
    }
    // Callbacks never run under the lock, so they may call back into the manager.
    if (spontaneous != nullptr) {
        spontaneous->Complete(EventCompletion::Normal);
    }
}

// Events run in ascending id order, the order of the map. Those tracked by a callback during the
// run wait for a later call.
void EventManager::ProcessEvents() {
    std::vector<std::unique_ptr<TrackedEvent>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = events_.begin(); it != events_.end();) {
            WGPUCallbackMode mode = it->second->callbackMode;
            if (it->second->ready && (mode == WGPUCallbackMode_AllowProcessEvents ||
                                      mode == WGPUCallbackMode_AllowSpontaneous)) {
                taken.push_back(std::move(it->second));
                it = events_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& event : taken) {
        event->Complete(EventCompletion::Normal);
    }
}

// The callback mode is not consulted, so a ready event of any mode can be completed here.
WGPUWaitStatus EventManager::WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeoutNS) {
    if (timeoutNS != 0) {
        return WGPUWaitStatus_UnsupportedTimeout;
    }
    if (count == 0) {
        return WGPUWaitStatus_Success;
    }
    bool anyCompleted = false;
    std::map<FutureID, std::unique_ptr<TrackedEvent>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < count; ++i) {
            auto found = events_.find(infos[i].future.id);
            if (found == events_.end()) {
                // Completed earlier.
                infos[i].completed = true;
                anyCompleted = true;
                continue;
            }
            // With ids 4, 7 and 4 again, where 4 is ready and 7 is not, the flags become true,
            // false, true: the second 4 is no longer in the map and counts as completed.
            infos[i].completed = found->second->ready;
            if (found->second->ready) {
                anyCompleted = true;
                taken.emplace(found->first, std::move(found->second));
                events_.erase(found);
            }
        }
    }
    for (auto& [id, event] : taken) {
        event->Complete(EventCompletion::Normal);
    }
    return anyCompleted ? WGPUWaitStatus_Success : WGPUWaitStatus_TimedOut;
}

void EventManager::ShutDown() {
    // Callbacks may track new events while a batch is being completed, so the map is swapped out
    // again until it is found empty.
    while (true) {
        std::map<FutureID, std::unique_ptr<TrackedEvent>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken.swap(events_);
        }
        if (taken.empty()) {
            return;
        }
        for (auto& [id, event] : taken) {
            event->Complete(EventCompletion::Teardown);
        }
    }
}

}  // namespace vorn::wire::client
