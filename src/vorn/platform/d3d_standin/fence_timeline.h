// FenceTimeline: the values of a Direct3D fence, shared by the 12 and 11 fences and their handles.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_FENCE_TIMELINE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_FENCE_TIMELINE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/shared_handle.h"

namespace vorn::platform::d3d_standin {

/// The value last signalled and the value completed. Work finishes when it is signalled, so
/// both move together unless the settings hold fences back; a removed device's fences read as
/// all bits set. Thread-safe.
class FenceTimeline : public Shareable {
  public:
    explicit FenceTimeline(uint64_t initial_value);

    uint64_t GetCompletedValue();
    void Signal(uint64_t value);
    /// As the platform's SetEventOnCompletion: sets the event once the value is reached. Without
    /// an event the call would block until then; it fails instead when the value is not reached.
    /// `method` names the interface in the call log.
    HRESULT SetEventOnCompletion(const std::string& method, uint64_t value, HANDLE event);

  private:
    /// Sets the events whose values the completed value has reached, and forgets them.
    void SetReachedEventsLocked();

    std::mutex mutex_;
    uint64_t signaled_;
    uint64_t completed_;
    std::vector<std::pair<uint64_t, HANDLE>> waiting_events_;
};

/// Sets an event made by the platform's event creation: elsewhere than on Windows, an eventfd
/// whose descriptor plus one is the handle.
void SetPlatformEvent(HANDLE event);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_FENCE_TIMELINE_H_
