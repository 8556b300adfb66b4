// CompilerThreads: the threads, with a stack of the runtime's own size, that run the shader
// compiler.

#include "vorn/platform/compiler_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The process's own set, made at its first use.
std::atomic<CompilerThreads*> process_threads{nullptr};
// The sets of the processes that this one was forked from, newest first: none of their threads
// is in this process, and the waits those threads were in are not either, so the sets are never
// used again; a leak checker still finds them held.
CompilerThreads* forgotten_sets = nullptr;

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

// How long a thread stays awake for the next job, and a caller for its job's end, before either
// sleeps: a compile often follows another at once (a module's parse, then its reflection), and
// waking a sleeping thread takes longer than many a compile.
constexpr std::chrono::microseconds kSpin{50};

// Returns when `ready` is true or kSpin has passed, whichever comes first.
template <typename Ready>
void SpinUntil(const Ready& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kSpin;
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

}  // namespace

struct CompilerThreads::Job {
    const std::function<void()>* task;
    std::exception_ptr failure;
    // Set under the mutex; read without it while the caller spins.
    std::atomic<bool> done{false};
    std::condition_variable finished;
};

CompilerThreads& CompilerThreads::Get() {
    if (CompilerThreads* threads = threads_for_testing.load(std::memory_order_acquire)) {
        return *threads;
    }
    CompilerThreads* threads = process_threads.load(std::memory_order_acquire);
    if (threads != nullptr) {
        return *threads;
    }
    // A child forked after the threads started would count them as idle, hand them its tasks and
    // wait for ever: it forgets its parent's set, and makes its own here.
    static const bool kForgottenInChildren =
        pthread_atfork(nullptr, nullptr, &CompilerThreads::ForgetParentsInChild) == 0;
    (void)kForgottenInChildren;
    // More threads than cores would not compile faster. Never destroyed: its idle threads wait
    // on it until the process ends.
    auto made =
        std::make_unique<CompilerThreads>(std::max(2u, std::thread::hardware_concurrency()));
    if (process_threads.compare_exchange_strong(threads, made.get(), std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
        return *made.release();
    }
    // Another thread made it first; this one has started no thread.
    return *threads;
}

void CompilerThreads::ForgetParentsInChild() {
    // The child has one thread, this one.
    CompilerThreads* parents = process_threads.exchange(nullptr, std::memory_order_acq_rel);
    if (parents != nullptr) {
        parents->forgotten_before_ = forgotten_sets;
        forgotten_sets = parents;
    }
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
    queued_.store(queue_.size(), std::memory_order_relaxed);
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
        queued_.store(queue_.size(), std::memory_order_relaxed);
        return false;
    }
    lock.unlock();
    SpinUntil([&job] { return job.done.load(std::memory_order_acquire); });
    // Taken again even after the spin saw the end: the thread still holds the lock to wake the
    // job, which must live until it has let go.
    lock.lock();
    job.finished.wait(lock, [&job] { return job.done.load(std::memory_order_relaxed); });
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
        if (queue_.empty() && !stopping_) {
            lock.unlock();
            SpinUntil([this] { return queued_.load(std::memory_order_relaxed) != 0; });
            lock.lock();
        }
        work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        idle_--;
        if (queue_.empty()) {
            break;
        }
        Job* job = queue_.front();
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        lock.unlock();
        try {
            (*job->task)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        lock.lock();
        job->done.store(true, std::memory_order_release);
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
