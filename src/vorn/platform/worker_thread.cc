// The default worker pool: one detached thread per task, inline when none can start.

#include "vorn/platform/worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vorn::platform {
namespace {

// Shared by the event and the task's thread; whichever of the two ends last frees it.
class AsyncWaitableEventImpl {
  public:
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return is_complete_; });
    }

    bool IsComplete() {
        std::lock_guard<std::mutex> lock(mutex_);
        return is_complete_;
    }

    void MarkComplete() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            is_complete_ = true;
        }
        condition_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool is_complete_ = false;
};

class AsyncWaitableEvent : public WaitableEvent {
  public:
    explicit AsyncWaitableEvent(std::shared_ptr<AsyncWaitableEventImpl> impl)
        : impl_(std::move(impl)) {}

    void Wait() override { impl_->Wait(); }
    bool IsComplete() override { return impl_->IsComplete(); }

  private:
    std::shared_ptr<AsyncWaitableEventImpl> impl_;
};

}  // namespace

WaitableEvent::~WaitableEvent() = default;

WorkerTaskPool::~WorkerTaskPool() = default;

AsyncWorkerThreadPool::AsyncWorkerThreadPool() = default;

AsyncWorkerThreadPool::~AsyncWorkerThreadPool() = default;

std::unique_ptr<WaitableEvent> AsyncWorkerThreadPool::PostWorkerTask(
    PostWorkerTaskCallback callback,
    void* userdata) {
    auto impl = std::make_shared<AsyncWaitableEventImpl>();
    auto event = std::make_unique<AsyncWaitableEvent>(impl);

    bool started = StartThread([callback, userdata, impl]() mutable {
        callback(userdata);
        impl->MarkComplete();
        // The thread's share goes now rather than when the thread's stack unwinds.
        impl = nullptr;
    });
    if (!started) {
        // Slower, but nothing is lost and the process goes on.
        callback(userdata);
        impl->MarkComplete();
    }
    return event;
}

bool AsyncWorkerThreadPool::StartThread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace vorn::platform
