// Operating-system events that futures wait on: the receiving and the signalling end of a pipe.

#ifndef SRC_VORN_NATIVE_SYSTEM_EVENT_H_
#define SRC_VORN_NATIVE_SYSTEM_EVENT_H_

#include <cstdint>
#include <span>
#include <utility>

#include "vorn/common/non_copyable.h"

namespace vorn::native {

/// The waiting end of an event: signalled once the other end has written to it. It owns its
/// handle and closes it when destroyed. An empty receiver has no handle and is never signalled.
class SystemEventReceiver : public NonCopyable {
  public:
    SystemEventReceiver() = default;
    ~SystemEventReceiver();
    SystemEventReceiver(SystemEventReceiver&& other);
    SystemEventReceiver& operator=(SystemEventReceiver&& other);

    /// A receiver that is signalled from the start.
    static SystemEventReceiver CreateAlreadySignaled();

    bool IsEmpty() const { return fd_ < 0; }

  private:
    friend std::pair<class SystemEventPipeSender, SystemEventReceiver> CreateSystemEventPipe();
    friend bool WaitAnySystemEvent(std::span<std::pair<const SystemEventReceiver*, bool*>> events,
                                   uint64_t timeout_ns);

    explicit SystemEventReceiver(int fd) : fd_(fd) {}

    int fd_ = -1;
};

/// The signalling end of an event pipe. Signalling it, or destroying it unsignalled, makes its
/// receiver signalled for good.
class SystemEventPipeSender : public NonCopyable {
  public:
    SystemEventPipeSender() = default;
    ~SystemEventPipeSender();
    SystemEventPipeSender(SystemEventPipeSender&& other);
    SystemEventPipeSender& operator=(SystemEventPipeSender&& other);

    void Signal() &&;
    bool IsEmpty() const { return fd_ < 0; }

  private:
    friend std::pair<SystemEventPipeSender, SystemEventReceiver> CreateSystemEventPipe();

    explicit SystemEventPipeSender(int fd) : fd_(fd) {}

    int fd_ = -1;
};

/// A new pipe. When the system cannot make one, both ends are empty.
std::pair<SystemEventPipeSender, SystemEventReceiver> CreateSystemEventPipe();

/// Waits at most `timeout_ns` for any of the receivers, then sets the flag of each one that is
/// signalled. Returns whether any is. Empty receivers are never signalled.
bool WaitAnySystemEvent(std::span<std::pair<const SystemEventReceiver*, bool*>> events,
                        uint64_t timeout_ns);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SYSTEM_EVENT_H_
