// The client's future-style operations: each tracked event waits for its answer and then runs
// its callback as its callback mode says.
#ifndef SRC_VORN_WIRE_CLIENT_EVENT_MANAGER_H_
#define SRC_VORN_WIRE_CLIENT_EVENT_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "vorn/common/non_copyable.h"
#include "webgpu/webgpu.h"

namespace vorn::wire::client {

class Client;

using FutureID = uint64_t;

enum class EventCompletion : uint32_t {
    // The answer is there.
    Normal = 0,
    // The client disconnected or is being destroyed before an answer came.
    Teardown = 1,
};

// Completed exactly once, then deleted.
class TrackedEvent : NonMovable, NonCopyable {
  public:
    TrackedEvent(WGPUCallbackMode mode, void* userdata) : callbackMode(mode), userdata(userdata) {}
    virtual ~TrackedEvent() = default;

    // Runs the application's callback as the event kind decides.
    virtual void Complete(EventCompletion completion) = 0;

    WGPUCallbackMode callbackMode;
    void* userdata;
    bool ready = false;
};

class EventManager : NonMovable, NonCopyable {
  public:
    explicit EventManager(Client* client) : client_(client) {}
    ~EventManager();

    struct Tracked {
        FutureID id;
        bool tracked;
    };
    // On a disconnected client the event is completed at once, with Teardown, and not tracked.
    Tracked TrackEvent(std::unique_ptr<TrackedEvent> event);
    // Marks the event ready after applying `update` to it under the lock; an event of mode
    // AllowSpontaneous is completed at once. Unknown ids are ignored.
    void MarkReady(FutureID id, const std::function<void(TrackedEvent*)>& update = nullptr);
    // Completes every ready event of the modes AllowProcessEvents and AllowSpontaneous.
    void ProcessEvents();
    // Never waits: reports and completes what is ready now.
    WGPUWaitStatus WaitAny(size_t count, WGPUFutureWaitInfo* infos, uint64_t timeoutNS);
    // Completes every event with Teardown, also those their callbacks track meanwhile.
    void ShutDown();

  private:
    Client* client_;
    std::mutex mutex_;
    std::map<FutureID, std::unique_ptr<TrackedEvent>> events_;
    std::atomic<FutureID> nextFutureId_{1};
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_EVENT_MANAGER_H_
