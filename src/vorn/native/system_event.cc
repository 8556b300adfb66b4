// Operating-system events that futures wait on: the receiving and the signalling end of a pipe.

#include "vorn/native/system_event.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace vorn::native {

namespace {

void CloseHandle(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

}  // namespace

SystemEventReceiver::~SystemEventReceiver() {
    CloseHandle(&fd_);
}

SystemEventReceiver::SystemEventReceiver(SystemEventReceiver&& other)
    : fd_(std::exchange(other.fd_, -1)) {}

SystemEventReceiver& SystemEventReceiver::operator=(SystemEventReceiver&& other) {
    if (&other != this) {
        CloseHandle(&fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SystemEventReceiver SystemEventReceiver::CreateAlreadySignaled() {
    auto [sender, receiver] = CreateSystemEventPipe();
    std::move(sender).Signal();
    return std::move(receiver);
}

SystemEventPipeSender::~SystemEventPipeSender() {
    // Closing the writing end leaves the reader at its end, which polls as readable: an event
    // whose sender went away is never waited on forever.
    CloseHandle(&fd_);
}

SystemEventPipeSender::SystemEventPipeSender(SystemEventPipeSender&& other)
    : fd_(std::exchange(other.fd_, -1)) {}

SystemEventPipeSender& SystemEventPipeSender::operator=(SystemEventPipeSender&& other) {
    if (&other != this) {
        CloseHandle(&fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void SystemEventPipeSender::Signal() && {
    if (fd_ >= 0) {
        char byte = 0;
        // A full pipe is readable already, so a failed write loses nothing.
        (void)!write(fd_, &byte, 1);
        CloseHandle(&fd_);
    }
}

std::pair<SystemEventPipeSender, SystemEventReceiver> CreateSystemEventPipe() {
    int fds[2];
    if (pipe(fds) != 0) {
        return {SystemEventPipeSender(), SystemEventReceiver()};
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return {SystemEventPipeSender(fds[1]), SystemEventReceiver(fds[0])};
}

bool WaitAnySystemEvent(std::span<std::pair<const SystemEventReceiver*, bool*>> events,
                        uint64_t timeout_ns) {
    std::vector<pollfd> polled;
    std::vector<bool*> flags;
    for (auto& [receiver, ready] : events) {
        if (!receiver->IsEmpty()) {
            polled.push_back({receiver->fd_, POLLIN, 0});
            flags.push_back(ready);
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout_ns >= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                              ? Clock::time_point::max()
                              : Clock::now() + std::chrono::nanoseconds(timeout_ns);
    while (true) {
        int timeout_ms = 0;
        if (timeout_ns != 0) {
            auto remaining = deadline - Clock::now();
            if (remaining > std::chrono::nanoseconds(0)) {
                // Rounded up, so a short wait is not a busy loop of zero-millisecond polls.
                auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
                timeout_ms = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                  : static_cast<int>(ms);
            }
        }
        if (polled.empty()) {
            // Nothing can become ready; the wait still lasts as long as the caller asked.
            if (timeout_ms > 0 && deadline != Clock::time_point::max()) {
                std::this_thread::sleep_until(deadline);
            }
            return false;
        }
        int status = poll(polled.data(), polled.size(), timeout_ms);
        if (status < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (status == 0) {
            if (timeout_ms > 0 && Clock::now() < deadline) {
                continue;
            }
            return false;
        }
        bool any = false;
        for (size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].revents != 0) {
                *flags[i] = true;
                any = true;
            }
        }
        return any;
    }
}

}  // namespace vorn::native
