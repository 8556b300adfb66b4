// Tests of the compiler's threads: their stack, their reuse and their number, nested and failing
// tasks, and what happens when no thread can start.

#include "vorn/platform/compiler_thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/small_stack.h"

namespace vorn::platform {
namespace {

constexpr size_t kSmallStack = size_t{128} << 10;

/// Runs `body` on a new thread whose stack is `stack_size` bytes, and waits for it.
void OnThreadWithStack(size_t stack_size, const std::function<void()>& body) {
    kest::test::RunOnSmallStack(body, stack_size);
}

/// A set whose threads never start.
class NoThreads : public CompilerThreads {
  public:
    NoThreads() : CompilerThreads(4) {}

  protected:
    bool StartThread(size_t, std::function<void()>) override { return false; }
};

/// A set that starts its first `startable` threads, then none, and counts the attempts.
class SomeThreads : public CompilerThreads {
  public:
    SomeThreads(size_t max_threads, int startable)
        : CompilerThreads(max_threads), startable_(startable) {}

    int attempts() const { return attempts_; }

  protected:
    bool StartThread(size_t stack_size, std::function<void()> body) override {
        if (attempts_++ >= startable_) {
            return false;
        }
        return CompilerThreads::StartThread(stack_size, std::move(body));
    }

  private:
    const int startable_;
    std::atomic<int> attempts_{0};
};

/// Tasks that block until released, and the most that ran at once.
class Gate {
  public:
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        running_++;
        most_running_ = std::max(most_running_, running_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        running_--;
    }
    void WaitForRunning(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return running_ == count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int MostRunning() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_running_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int most_running_ = 0;
    bool open_ = false;
};

TEST(CompilerThreads, TasksRunOnAThreadWithTheCompilersStackWhateverTheCallersStack) {
    CompilerThreads threads(2);
    for (const size_t caller_stack : {kSmallStack, size_t{8} << 20}) {
        SCOPED_TRACE(caller_stack);
        std::thread::id caller;
        std::thread::id runner;
        size_t left = 0;
        OnThreadWithStack(caller_stack, [&] {
            caller = std::this_thread::get_id();
            EXPECT_TRUE(threads.Run([&] {
                runner = std::this_thread::get_id();
                left = StackLeft();
            }));
        });
        EXPECT_NE(runner, caller);
        // All but what the thread's own start and the task's frames took.
        EXPECT_LE(left, kCompilerStackSize);
        EXPECT_GT(left, kCompilerStackSize - (size_t{64} << 10));
    }
}

TEST(CompilerThreads, AThreadServesOneTaskAfterAnother) {
    CompilerThreads threads(4);
    std::thread::id first;
    std::thread::id second;
    ASSERT_TRUE(threads.Run([&] { first = std::this_thread::get_id(); }));
    ASSERT_TRUE(threads.Run([&] { second = std::this_thread::get_id(); }));
    EXPECT_EQ(first, second);
}

TEST(CompilerThreads, ANestedTaskRunsAtOnceOnTheSameThread) {
    CompilerThreads threads(1);
    std::thread::id outer;
    std::thread::id inner;
    ASSERT_TRUE(threads.Run([&] {
        outer = std::this_thread::get_id();
        EXPECT_TRUE(threads.Run([&] { inner = std::this_thread::get_id(); }));
    }));
    EXPECT_EQ(inner, outer);
}

TEST(CompilerThreads, WhatATaskThrowsReachesItsCaller) {
    CompilerThreads threads(1);
    EXPECT_THROW(threads.Run([] { throw std::runtime_error("from the task"); }),
                 std::runtime_error);
    // The thread goes on serving.
    bool ran = false;
    EXPECT_TRUE(threads.Run([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(CompilerThreads, AtMostTheirNumberRunAtOnceAndTheOthersWait) {
    CompilerThreads threads(2);
    Gate gate;
    std::vector<std::thread> callers;
    std::atomic<int> finished{0};
    for (int i = 0; i < 5; ++i) {
        callers.emplace_back([&] {
            EXPECT_TRUE(threads.Run([&] { gate.Pass(); }));
            finished++;
        });
    }
    gate.WaitForRunning(2);
    EXPECT_EQ(finished.load(), 0);
    gate.Open();
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(finished.load(), 5);
    EXPECT_EQ(gate.MostRunning(), 2);
}

// With no thread, a task runs on its caller's thread only when that has at least the stack that
// the threads would have given it.
TEST(CompilerThreads, WithoutThreadsATaskRunsOnlyOnAStackAsLargeAsTheirs) {
    struct Case {
        const char* name;
        size_t caller_stack;
        bool runs;
    };
    const Case cases[] = {
        {"128 KiB", kSmallStack, false},
        {"just the compiler's size", kCompilerStackSize, false},
        {"1 MiB more than the compiler's size", kCompilerStackSize + (size_t{1} << 20), true},
    };
    for (const bool no_threads_at_all : {true, false}) {
        NoThreads failing;
        CompilerThreads none(0);
        CompilerThreads& threads = no_threads_at_all ? static_cast<CompilerThreads&>(none)
                                                     : static_cast<CompilerThreads&>(failing);
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (no_threads_at_all ? ", none" : ", failing"));
            std::thread::id caller;
            std::thread::id runner;
            bool ran = false;
            OnThreadWithStack(test.caller_stack, [&] {
                caller = std::this_thread::get_id();
                ran = threads.Run([&] { runner = std::this_thread::get_id(); });
            });
            EXPECT_EQ(ran, test.runs);
            if (test.runs) {
                EXPECT_EQ(runner, caller);
            } else {
                EXPECT_EQ(runner, std::thread::id());
            }
        }
    }
}

// A thread that cannot start while another runs leaves the task to the running one.
TEST(CompilerThreads, WhenAThreadCannotStartTheRunningOnesTakeTheTask) {
    SomeThreads threads(4, 1);
    Gate gate;
    std::thread first([&] { EXPECT_TRUE(threads.Run([&] { gate.Pass(); })); });
    gate.WaitForRunning(1);
    std::thread::id runner;
    bool ran = false;
    std::thread second([&] { ran = threads.Run([&] { runner = std::this_thread::get_id(); }); });
    // The second task waits, on a small caller stack or not, until the first thread is free.
    while (threads.attempts() < 2) {
        std::this_thread::yield();
    }
    gate.Open();
    first.join();
    second.join();
    EXPECT_TRUE(ran);
    EXPECT_NE(runner, std::thread::id());
}

TEST(CompilerThreads, TheProcessSetUnlessATestSetsOne) {
    CompilerThreads& process = CompilerThreads::Get();
    CompilerThreads mine(1);
    CompilerThreads::SetForTesting(&mine);
    EXPECT_EQ(&CompilerThreads::Get(), &mine);
    CompilerThreads::SetForTesting(nullptr);
    EXPECT_EQ(&CompilerThreads::Get(), &process);
}

/// StackLeft from below a frame of 16 KiB.
[[gnu::noinline]] size_t StackLeftBelow16KiB() {
    volatile char used[16 << 10];
    used[0] = 1;
    const size_t left = StackLeft();
    (void)used[0];
    return left;
}

TEST(StackLeft, AllOfAThreadsStackButWhatItUsed) {
    for (const size_t stack_size : {kSmallStack, size_t{4} << 20}) {
        SCOPED_TRACE(stack_size);
        size_t at_start = 0;
        size_t deeper = 0;
        OnThreadWithStack(stack_size, [&] {
            at_start = StackLeft();
            deeper = StackLeftBelow16KiB();
        });
        EXPECT_LE(at_start, stack_size);
        EXPECT_GT(at_start, stack_size - (size_t{32} << 10));
        EXPECT_LE(deeper + (size_t{16} << 10), at_start);
    }
}

TEST(StartDetachedThread, TheBodyRunsOnAStackOfTheSize) {
    std::mutex mutex;
    std::condition_variable done;
    size_t left = 0;
    bool finished = false;
    ASSERT_TRUE(StartDetachedThread(kSmallStack, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        left = StackLeft();
        finished = true;
        done.notify_all();
    }));
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished; });
    EXPECT_LE(left, kSmallStack);
    EXPECT_GT(left, kSmallStack - (size_t{32} << 10));
}

}  // namespace
}  // namespace vorn::platform
