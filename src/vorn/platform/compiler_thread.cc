// CompilerThreads: the threads, with a stack of the runtime's own size, that run the shader
// compiler.

#include "vorn/platform/compiler_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

namespace vorn::platform {
namespace {

// Set on the threads of every set, which run their tasks' tasks at once.
thread_local bool on_compiler_thread = false;

std::atomic<CompilerThreads*> threads_for_testing{nullptr};

void* RunThreadBody(void* argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

// The lowest address of the calling thread's stack, or 0 when the system does not tell.
uintptr_t StackLimit() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<uintptr_t>(lowest) : 0;
}

}  // namespace

struct CompilerThreads::Job {
    const std::function<void()>* task;
    std::exception_ptr failure;
    bool done = false;
    std::condition_variable finished;
};

CompilerThreads& CompilerThreads::Get() {
    if (CompilerThreads* threads = threads_for_testing.load(std::memory_order_acquire)) {
        return *threads;
    }
    // More threads than cores would not compile faster. Never destroyed: its idle threads wait
    // on it until the process ends.
    static CompilerThreads* const process_threads =
        new CompilerThreads(std::max(2u, std::thread::hardware_concurrency()));
    return *process_threads;
}

void CompilerThreads::SetForTesting(CompilerThreads* threads) {
    threads_for_testing.store(threads, std::memory_order_release);
}

CompilerThreads::CompilerThreads(size_t max_threads) : max_threads_(max_threads) {}

CompilerThreads::~CompilerThreads() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    ended_.wait(lock, [this] { return threads_ == 0; });
}

bool CompilerThreads::Run(const std::function<void()>& task) {
    if (on_compiler_thread || StackLeft() >= kCompilerStackSize) {
        task();
        return true;
    }
    Job job{&task};
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&job);
    // Each idle thread takes one of the jobs queued; a job beyond them starts a thread, or waits
    // for a busy one when there are as many as may be.
    if (idle_ >= queue_.size()) {
        work_.notify_one();
    } else if (threads_ < max_threads_) {
        threads_++;
        lock.unlock();
        const bool started = StartThread(kCompilerStackSize, [this] { Serve(); });
        lock.lock();
        if (!started) {
            threads_--;
        }
    }
    if (threads_ == 0) {
        // No thread will take the job, which is still queued.
        queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
        return false;
    }
    job.finished.wait(lock, [&job] { return job.done; });
    if (job.failure != nullptr) {
        std::rethrow_exception(job.failure);
    }
    return true;
}

void CompilerThreads::Serve() {
    on_compiler_thread = true;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        idle_++;
        work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        idle_--;
        if (queue_.empty()) {
            break;
        }
        Job* job = queue_.front();
        queue_.pop_front();
        lock.unlock();
        try {
            (*job->task)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        lock.lock();
        job->done = true;
        job->finished.notify_one();
    }
    threads_--;
    ended_.notify_all();
}

bool CompilerThreads::StartThread(size_t stack_size, std::function<void()> body) {
    return StartDetachedThread(stack_size, std::move(body));
}

bool StartDetachedThread(size_t stack_size, std::function<void()> body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    bool started = false;
    if (pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) {
        auto owned = std::make_unique<std::function<void()>>(std::move(body));
        pthread_t thread;
        started = pthread_create(&thread, &attributes, &RunThreadBody, owned.get()) == 0;
        if (started) {
            // The thread owns it now.
            (void)owned.release();
        }
    }
    pthread_attr_destroy(&attributes);
    return started;
}

size_t StackLeft() {
    thread_local const uintptr_t limit = StackLimit();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return limit != 0 && here > limit ? here - limit : 0;
}

}  // namespace vorn::platform
