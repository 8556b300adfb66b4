// FenceTimeline: the values of a Direct3D fence, shared by the 12 and 11 fences and their handles.

#include "vorn/platform/d3d_standin/fence_timeline.h"

#include <unistd.h>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

FenceTimeline::FenceTimeline(uint64_t initial_value)
    : signaled_(initial_value), completed_(initial_value) {}

uint64_t FenceTimeline::GetCompletedValue() {
    Settings settings = Runtime::Get().GetSettings();
    if (settings.device_removed) {
        return ~uint64_t{0};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings.hold_back_fences) {
        completed_ = signaled_;
        SetReachedEventsLocked();
    }
    return completed_;
}

void FenceTimeline::Signal(uint64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = value;
    if (!Runtime::Get().GetSettings().hold_back_fences) {
        completed_ = value;
        SetReachedEventsLocked();
    }
}

HRESULT FenceTimeline::SetEventOnCompletion(const std::string& method,
                                            uint64_t value,
                                            HANDLE event) {
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("%s::SetEventOnCompletion(%u)", method, value));
    bool reached = GetCompletedValue() >= value;
    if (event == nullptr) {
        return reached ? S_OK : E_FAIL;
    }
    // A removed device's fence reads as reached too, so its waits end.
    if (reached) {
        SetPlatformEvent(event);
        return S_OK;
    }
    // Checked again under the lock, so that a signal since the reading still sets the event.
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_events_.emplace_back(value, event);
    SetReachedEventsLocked();
    return S_OK;
}

void FenceTimeline::SetReachedEventsLocked() {
    auto reached = [this](const std::pair<uint64_t, HANDLE>& waiting) {
        return waiting.first <= completed_;
    };
    for (const auto& waiting : waiting_events_) {
        if (reached(waiting)) {
            SetPlatformEvent(waiting.second);
        }
    }
    std::erase_if(waiting_events_, reached);
}

void SetPlatformEvent(HANDLE event) {
    uint64_t one = 1;
    int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(event) - 1);
    // An eventfd's counter only fails to take a write when it would overflow, which leaves it
    // set anyway.
    (void)!write(descriptor, &one, sizeof(one));
}

}  // namespace vorn::platform::d3d_standin
