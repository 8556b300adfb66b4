// The relay's sockets on POSIX: getaddrinfo, a non-blocking connect waited for with poll,
// TCP_NODELAY, and shutdown to wake calls blocked on a socket that is being closed.
#include "tools/shader_relay/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace tools::shader_relay {
namespace {

constexpr int kInvalidHandle = -1;
// The most bytes one send or recv is asked for: what a signed 32-bit count holds.
constexpr size_t kMaxTransfer = INT_MAX;

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

class Impl final : public Socket {
  public:
    Impl(AddressList info, int handle) : info_(std::move(info)), handle_(handle) {}
    ~Impl() override { Close(); }

    const addrinfo* Address() const { return info_.get(); }

    size_t Read(void* buffer, size_t size) override {
        ssize_t received = 0;
        {
            InFlightGuard guard(this);
            if (handle_ == kInvalidHandle) {
                return 0;
            }
            if (size == 0) {
                return 0;
            }
            do {
                received = recv(handle_, buffer, std::min(size, kMaxTransfer), 0);
            } while (received < 0 && errno == EINTR);
        }
        if (received <= 0) {
            MarkClosed();
            return 0;
        }
        return static_cast<size_t>(received);
    }

    bool Write(const void* buffer, size_t size) override {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return false;
        }
        const uint32_t timeoutMs = writeTimeoutMs_.load();
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // With a deadline every send takes only what fits now, and the waits between them are
        // bounded; without one a send blocks until the peer has taken everything.
        const int flags = MSG_NOSIGNAL | (timeoutMs != 0 ? MSG_DONTWAIT : 0);
        const char* next = static_cast<const char*>(buffer);
        while (size > 0) {
            if (timeoutMs != 0 && !WaitUntil(POLLOUT, deadline)) {
                return false;
            }
            // A send may take fewer bytes than asked; the rest follows. MSG_NOSIGNAL keeps a
            // peer that went away from ending the process with SIGPIPE.
            ssize_t sent = send(handle_, next, std::min(size, kMaxTransfer), flags);
            if (sent < 0 &&
                (errno == EINTR || (timeoutMs != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))) {
                continue;
            }
            if (sent <= 0) {
                return false;
            }
            next += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    bool IsOpen() override {
        int pending = 0;
        {
            InFlightGuard guard(this);
            if (handle_ == kInvalidHandle) {
                return false;
            }
            socklen_t length = sizeof(pending);
            if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
                pending = errno != 0 ? errno : EBADF;
            }
        }
        if (pending != 0) {
            MarkClosed();
            return false;
        }
        return true;
    }

    void Close() override {
        {
            InFlightGuard guard(this);
            if (handle_ != kInvalidHandle) {
                // Wakes recv, send and accept blocked on other threads; the handle itself is
                // released once none of them uses it any more.
                shutdown(handle_, SHUT_RDWR);
            }
        }
        MarkClosed();
    }

    std::shared_ptr<Socket> Accept() override {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return nullptr;
        }
        int accepted;
        do {
            accepted = accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC);
        } while (accepted < 0 && (errno == EINTR || errno == ECONNABORTED));
        if (accepted < 0) {
            // A socket that was shut down, or that does not listen, has nothing more to give.
            if (errno == EINVAL || errno == EBADF || errno == ENOTSOCK) {
                return nullptr;
            }
            // Out of handles or memory for now: the connection stays queued, and a closed
            // socket goes back so that the caller carries on; the pause keeps it from spinning.
            usleep(10000);
            return std::make_shared<Impl>(nullptr, kInvalidHandle);
        }
        SetNoDelay(accepted);
        return std::make_shared<Impl>(nullptr, accepted);
    }

    bool SetReadTimeout(uint32_t milliseconds) override {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return false;
        }
        timeval timeout = {static_cast<time_t>(milliseconds / 1000),
                           static_cast<suseconds_t>(milliseconds % 1000) * 1000};
        return setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
    }

    bool SetWriteTimeout(uint32_t milliseconds) override {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return false;
        }
        writeTimeoutMs_ = milliseconds;
        return true;
    }

    std::string LocalPort() override {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return "";
        }
        sockaddr_in address = {};
        socklen_t length = sizeof(address);
        if (getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.sin_family != AF_INET) {
            return "";
        }
        return std::to_string(ntohs(address.sin_port));
    }

    // Connects the socket made for its first address; false after a failure or time-out.
    bool ConnectFirstAddress(uint32_t timeoutMs) {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return false;
        }
        const addrinfo* address = info_.get();
        if (timeoutMs == 0) {
            int result;
            do {
                result = connect(handle_, address->ai_addr, address->ai_addrlen);
            } while (result != 0 && errno == EINTR);
            return result == 0;
        }
        int flags = fcntl(handle_, F_GETFL, 0);
        if (flags < 0 || fcntl(handle_, F_SETFL, flags | O_NONBLOCK) != 0) {
            return false;
        }
        if (connect(handle_, address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS && errno != EINTR) {
                return false;
            }
            if (!WaitUntil(POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs))) {
                return false;
            }
            int pending = 0;
            socklen_t length = sizeof(pending);
            if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
                return false;
            }
        }
        return fcntl(handle_, F_SETFL, flags) == 0;
    }

    // Binds the first address and listens on it.
    bool BindAndListen() {
        InFlightGuard guard(this);
        if (handle_ == kInvalidHandle) {
            return false;
        }
        const addrinfo* address = info_.get();
        return bind(handle_, address->ai_addr, address->ai_addrlen) == 0 &&
               listen(handle_, SOMAXCONN) == 0;
    }

    static void SetNoDelay(int handle) {
        int on = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Waits until the handle is ready for `events` (or has an error or hang-up, which the next
    // call reports); false once `deadline` passes first. poll rather than select, which cannot
    // hold a handle numbered 1024 or more.
    bool WaitUntil(short events, Clock::time_point deadline) {
        while (true) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd entry = {handle_, events, 0};
            int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return ready > 0;
        }
    }

    // Counts a call that uses the handle, outside the lock, so that closing waits for it.
    class InFlightGuard {
      public:
        explicit InFlightGuard(Impl* socket) : socket_(socket) {
            std::lock_guard<std::mutex> lock(socket_->mutex_);
            ++socket_->inFlight_;
        }
        ~InFlightGuard() {
            std::lock_guard<std::mutex> lock(socket_->mutex_);
            if (--socket_->inFlight_ == 0 && socket_->waiting_ > 0) {
                socket_->condition_.notify_one();
            }
        }
        InFlightGuard(const InFlightGuard&) = delete;
        InFlightGuard& operator=(const InFlightGuard&) = delete;

      private:
        Impl* socket_;
    };

    // Waits until no call uses the handle, then releases it to the system once.
    void MarkClosed() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (inFlight_ > 0) {
            ++waiting_;
            condition_.wait(lock, [this] { return inFlight_ == 0; });
            --waiting_;
        }
        int handle = handle_;
        handle_ = kInvalidHandle;
        if (waiting_ > 0) {
            condition_.notify_one();
        }
        lock.unlock();
        if (handle != kInvalidHandle) {
            close(handle);
        }
    }

    AddressList info_;
    int handle_;
    std::atomic<uint32_t> writeTimeoutMs_{0};
    int inFlight_ = 0;
    int waiting_ = 0;
    std::mutex mutex_;
    std::condition_variable condition_;
};

// Whether `port` is decimal digits for a number that no TCP port has. Address resolution
// would take such a number modulo 65536 and give another port than the one asked for.
bool IsDecimalPastLastPort(const std::string& port) {
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    uint32_t value = 0;
    for (char digit : port) {
        value = value * 10 + static_cast<uint32_t>(digit - '0');
        if (value > 65535) {
            return true;
        }
    }
    return false;
}

// A socket for the first IPv4 TCP address of the host and port, not yet bound or connected;
// null when there is no such address.
std::shared_ptr<Impl> CreateSocket(const std::string& host, const std::string& port) {
    if (IsDecimalPastLastPort(port)) {
        return nullptr;
    }
    addrinfo hints = {};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        return nullptr;
    }
    AddressList list(found);
    int handle = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    if (handle < 0) {
        handle = kInvalidHandle;
    } else {
        Impl::SetNoDelay(handle);
    }
    return std::make_shared<Impl>(std::move(list), handle);
}

}  // namespace

std::shared_ptr<Socket> Socket::Listen(const std::string& host, const std::string& port) {
    std::shared_ptr<Impl> socket = CreateSocket(host, port);
    if (socket == nullptr || !socket->BindAndListen()) {
        return nullptr;
    }
    return socket;
}

std::shared_ptr<Socket> Socket::Connect(const std::string& host,
                                        const std::string& port,
                                        uint32_t timeoutMs) {
    std::shared_ptr<Impl> socket = CreateSocket(host, port);
    if (socket == nullptr || !socket->ConnectFirstAddress(timeoutMs) || !socket->IsOpen()) {
        return nullptr;
    }
    return socket;
}

}  // namespace tools::shader_relay
