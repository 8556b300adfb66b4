// For the benchmarks of calls from a thread whose stack is too small for the compiler: such a
// thread, and one that has the compiler's stack, to run a benchmark's loop on.
#ifndef BENCH_CALLER_STACK_H_
#define BENCH_CALLER_STACK_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "vorn/platform/compiler_thread.h"

namespace vorn::bench {

/// Runs `body` on a new thread whose stack is `stack_size` bytes, and waits for it.
inline void OnThreadWithStack(size_t stack_size, const std::function<void()>& body) {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    const bool started = vorn::platform::StartDetachedThread(stack_size, [&] {
        body();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        condition.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return done || !started; });
}

/// The callers' stacks: one that runs the compiler itself, and one that the compiler's threads
/// serve.
inline constexpr size_t kLargeCallerStack = size_t{8} << 20;
inline constexpr size_t kSmallCallerStack = size_t{256} << 10;

inline const char* CallerName(int64_t small) {
    return small != 0 ? "256 KiB caller, the compiler's thread" : "8 MiB caller, its own thread";
}

}  // namespace vorn::bench

#endif  // BENCH_CALLER_STACK_H_
