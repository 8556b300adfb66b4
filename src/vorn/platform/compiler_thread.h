// CompilerThreads: the threads, with a stack of the runtime's own size, that run the shader
// compiler.

#ifndef SRC_VORN_PLATFORM_COMPILER_THREAD_H_
#define SRC_VORN_PLATFORM_COMPILER_THREAD_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "kest/utils/memory/compiler_stack.h"
#include "vorn/common/non_copyable.h"

namespace vorn::platform {

/// The stack of every thread that runs the shader compiler (see kest::kCompilerStackSize); an
/// 8 MiB main thread runs the compiler itself.
using kest::kCompilerStackSize;

/// Runs tasks on a stack of kCompilerStackSize bytes at least, so that what a task may do with its
/// stack does not depend on the thread that asks: on the calling thread when it has that much left,
/// otherwise on one of the set's threads, whose stacks have that size. A thread starts when a task
/// finds none idle, up to a number; it then waits for the next task, keeping whatever the compiler
/// caches per thread. Tasks beyond that number wait for a thread to be free, so a task must not
/// wait for anything that another caller holds while it waits for its own task.
class CompilerThreads : public NonCopyable {
  public:
    /// The threads of the process (the one set the runtime uses, unless a test set another). A
    /// child that the process forks has none of them: its first call makes a set of its own, which
    /// starts the child's threads. A set that a test made is the parent's alone.
    static CompilerThreads& Get();
    /// Makes `threads` the set that `Get` returns, until the next call; null goes back to the
    /// process's own. For tests and benchmarks.
    static void SetForTesting(CompilerThreads* threads);

    /// At most `max_threads` threads; with none, every task runs as when no thread can start.
    explicit CompilerThreads(size_t max_threads);
    /// Ends the threads; no task may be running. The process's own set is never destroyed.
    virtual ~CompilerThreads();

    /// Runs `task` at once when the calling thread has kCompilerStackSize bytes of stack left or is
    /// one of the threads; otherwise on one of the threads, and returns once it has returned,
    /// rethrowing what it threw. False when that is needed but no thread runs and none can start:
    /// then `task` did not run.
    bool Run(const std::function<void()>& task);

  protected:
    /// StartDetachedThread, which tests replace.
    virtual bool StartThread(size_t stack_size, std::function<void()> body);

  private:
    struct Job;

    void Serve();
    // Forgets, in a forked child, the set that Get returned in the parent.
    static void ForgetParentsInChild();

    const size_t max_threads_;
    std::mutex mutex_;
    // Idle threads wait for a job; the destructor waits for the threads to end.
    std::condition_variable work_;
    std::condition_variable ended_;
    std::deque<Job*> queue_;
    // The size of the queue, for the threads that look for a job without the mutex.
    std::atomic<size_t> queued_{0};
    size_t threads_ = 0;
    size_t idle_ = 0;
    bool stopping_ = false;
    // In a forked child, the set forgotten before this one, which is kept reachable as the
    // child's memory.
    CompilerThreads* forgotten_before_ = nullptr;
};

/// Starts a detached thread whose stack is `stack_size` bytes and that runs `body`; false when the
/// system cannot start one.
bool StartDetachedThread(size_t stack_size, std::function<void()> body);

/// The bytes of stack that the calling thread has below the caller's frame; 0 when the system does
/// not tell where the thread's stack ends.
size_t StackLeft();

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_COMPILER_THREAD_H_
