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
#include <optional>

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

// What an event waits for. An answer names its event by id, and the id comes from the server:
// the kind keeps an answer of one kind from completing an event of another.
enum class EventKind : uint32_t {
    MapAsync,
    WorkDone,
};

// Completed exactly once, then deleted.
class TrackedEvent : NonMovable, NonCopyable {
  public:
    TrackedEvent(EventKind kind, WGPUCallbackMode mode, void* userdata)
        : kind(kind), callbackMode(mode), userdata(userdata) {}
    virtual ~TrackedEvent() = default;

    // Runs the application's callback as the event kind decides.
    virtual void Complete(EventCompletion completion) = 0;

    const EventKind kind;
    WGPUCallbackMode callbackMode;
    void* userdata;
    bool ready = false;
};

// An event whose callback takes a status and the user data; the answer stores the status.
template <EventKind Kind, typename Status, typename Callback>
class StatusEvent : public TrackedEvent {
  public:
    static constexpr EventKind kKind = Kind;

    StatusEvent(WGPUCallbackMode mode, Callback callback, void* userdata)
        : TrackedEvent(Kind, mode, userdata), callback_(callback) {}

    void SetStatus(Status status) { status_ = status; }

  protected:
    void Call(Status status) {
        if (callback_ != nullptr) {
            callback_(status, userdata);
        }
    }

    std::optional<Status> status_;

  private:
    Callback callback_;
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
    // AllowSpontaneous is completed at once. Unknown ids, and ids of events of another kind,
    // are ignored.
    void MarkReady(FutureID id,
                   EventKind kind,
                   const std::function<void(TrackedEvent*)>& update = nullptr);
    // Marks a status event ready with its status.
    template <typename Event, typename Status>
    void MarkReadyWithStatus(FutureID id, Status status) {
        MarkReady(id, Event::kKind,
                  [status](TrackedEvent* event) { static_cast<Event*>(event)->SetStatus(status); });
    }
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
