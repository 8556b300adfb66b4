// Tests of the compiler's threads: their stack, their reuse and their number, nested and failing
// tasks, and what happens when no thread can start.

#include "vorn/platform/compiler_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/platform/forked_child_for_testing.h"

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

// Far longer than a task takes to start on a loaded plain build; scaled for the build.
constexpr std::chrono::seconds kPatience{30};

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
    /// Whether `count` tasks came to run within kPatience.
    bool WaitForRunning(int count) {
        const kest::test::Deadline deadline(kPatience);
        std::unique_lock<std::mutex> lock(mutex_);
        const bool running =
            changed_.wait_until(lock, deadline.End(), [&] { return running_ == count; });
        EXPECT_TRUE(running) << deadline.Describe();
        return running;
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

// A caller with less stack left than the compiler's has its task run on a thread of the set; one
// with more runs it itself.
TEST(CompilerThreads, TasksRunOnAStackOfTheCompilersSizeAtLeast) {
    struct Case {
        const char* name;
        size_t caller_stack;
        bool on_the_caller;
    };
    const Case cases[] = {
        {"128 KiB", kSmallStack, false},
        {"just the compiler's size", kCompilerStackSize, false},
        {"1 MiB more than the compiler's size", kCompilerStackSize + (size_t{1} << 20), true},
    };
    CompilerThreads threads(2);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::thread::id caller;
        std::thread::id runner;
        size_t left = 0;
        OnThreadWithStack(test.caller_stack, [&] {
            caller = std::this_thread::get_id();
            EXPECT_TRUE(threads.Run([&] {
                runner = std::this_thread::get_id();
                left = StackLeft();
            }));
        });
        EXPECT_EQ(runner == caller, test.on_the_caller);
        // All but what the thread's own records and the frames down to the task took, or more:
        // the system may give a thread a larger stack that an ended thread left.
        EXPECT_GT(left, kCompilerStackSize - kest::test::kThreadRecordsAtMost);
    }
}

/// `threads.Run(task)` from a thread with a small stack, which the set's threads serve.
bool RunFromASmallStack(CompilerThreads& threads, const std::function<void()>& task) {
    bool ran = false;
    OnThreadWithStack(kSmallStack, [&] { ran = threads.Run(task); });
    return ran;
}

TEST(CompilerThreads, AThreadServesOneTaskAfterAnother) {
    CompilerThreads threads(4);
    std::thread::id first;
    std::thread::id second;
    ASSERT_TRUE(RunFromASmallStack(threads, [&] { first = std::this_thread::get_id(); }));
    ASSERT_TRUE(RunFromASmallStack(threads, [&] { second = std::this_thread::get_id(); }));
    EXPECT_EQ(first, second);
}

TEST(CompilerThreads, ANestedTaskRunsAtOnceOnTheSameThread) {
    CompilerThreads threads(1);
    std::thread::id outer;
    std::thread::id inner;
    ASSERT_TRUE(RunFromASmallStack(threads, [&] {
        outer = std::this_thread::get_id();
        EXPECT_TRUE(threads.Run([&] { inner = std::this_thread::get_id(); }));
    }));
    EXPECT_EQ(inner, outer);
}

TEST(CompilerThreads, WhatATaskThrowsReachesItsCaller) {
    CompilerThreads threads(1);
    bool thrown = false;
    OnThreadWithStack(kSmallStack, [&] {
        try {
            threads.Run([] { throw std::runtime_error("from the task"); });
        } catch (const std::runtime_error& error) {
            thrown = error.what() == std::string("from the task");
        }
    });
    EXPECT_TRUE(thrown);
    // The thread goes on serving.
    bool ran = false;
    EXPECT_TRUE(RunFromASmallStack(threads, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(CompilerThreads, AtMostTheirNumberRunAtOnceAndTheOthersWait) {
    CompilerThreads threads(2);
    Gate gate;
    std::vector<std::thread> callers;
    std::atomic<int> finished{0};
    for (int i = 0; i < 5; ++i) {
        callers.emplace_back([&] {
            EXPECT_TRUE(RunFromASmallStack(threads, [&] { gate.Pass(); }));
            finished++;
        });
    }
    EXPECT_TRUE(gate.WaitForRunning(2));
    EXPECT_EQ(finished.load(), 0);
    gate.Open();
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(finished.load(), 5);
    EXPECT_EQ(gate.MostRunning(), 2);
}

// With no thread, a task from a thread with a small stack does not run.
TEST(CompilerThreads, WithoutThreadsATaskFromASmallStackDoesNotRun) {
    NoThreads failing;
    CompilerThreads none(0);
    for (CompilerThreads* threads : {static_cast<CompilerThreads*>(&failing), &none}) {
        bool ran = false;
        EXPECT_FALSE(RunFromASmallStack(*threads, [&] { ran = true; }));
        EXPECT_FALSE(ran);
    }
}

// A thread that cannot start while another runs leaves the task to the running one.
TEST(CompilerThreads, WhenAThreadCannotStartTheRunningOnesTakeTheTask) {
    SomeThreads threads(4, 1);
    Gate gate;
    std::thread first([&] { EXPECT_TRUE(RunFromASmallStack(threads, [&] { gate.Pass(); })); });
    EXPECT_TRUE(gate.WaitForRunning(1));
    std::thread::id runner;
    bool ran = false;
    std::thread second(
        [&] { ran = RunFromASmallStack(threads, [&] { runner = std::this_thread::get_id(); }); });
    // The second task waits until the first thread is free.
    const kest::test::Deadline deadline(kPatience);
    while (threads.attempts() < 2 && !deadline.Passed()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(threads.attempts(), 2) << deadline.Describe();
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

/// "" when a task from a small stack runs on a thread of the process's set, with about the
/// compiler's stack left; otherwise what went wrong.
std::string RunFromASmallStackOnTheProcessSet() {
    size_t left = 0;
    if (!RunFromASmallStack(CompilerThreads::Get(), [&] { left = StackLeft(); })) {
        return "the task did not run";
    }
    if (left <= kCompilerStackSize - kest::test::kThreadRecordsAtMost) {
        return "the task had " + std::to_string(left >> 10) + " KiB of stack left";
    }
    return "";
}

// A child forked after the process's threads served a task has none of them: its set is another,
// which starts threads of its own, and so is a grandchild's. The parent's threads go on serving it.
TEST(CompilerThreads, AForkedChildStartsThreadsOfItsOwn) {
    if (const std::string why = WhyNoThreadsInForkedChildren(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(RunFromASmallStackOnTheProcessSet(), "");
    const CompilerThreads* parents = &CompilerThreads::Get();
    EXPECT_EQ(InForkedChild([parents] {
                  std::string report = RunFromASmallStackOnTheProcessSet();
                  if (&CompilerThreads::Get() == parents) {
                      report += "the child uses its parent's set\n";
                  }
                  return report + InForkedChild(&RunFromASmallStackOnTheProcessSet);
              }),
              "");
    EXPECT_EQ(&CompilerThreads::Get(), parents);
    EXPECT_EQ(RunFromASmallStackOnTheProcessSet(), "");
}

/// StackLeft from `calls` calls down, each of which keeps a frame of 16 bytes at least (its return
/// address, aligned). A large local could live off the stack: AddressSanitizer may move locals
/// aside to catch their use after return.
[[gnu::noinline]] size_t StackLeftAfterCalls(int calls) {
    if (calls == 0) {
        return StackLeft();
    }
    const size_t left = StackLeftAfterCalls(calls - 1);
    // Not a tail call, so that every call keeps its frame.
    asm volatile("" ::: "memory");
    return left;
}

TEST(StackLeft, AllOfAThreadsStackButWhatItUsed) {
    for (const size_t stack_size : {kSmallStack, size_t{4} << 20}) {
        SCOPED_TRACE(stack_size);
        size_t at_start = 0;
        size_t deeper = 0;
        OnThreadWithStack(stack_size, [&] {
            at_start = StackLeft();
            deeper = StackLeftAfterCalls(1024);
        });
        // ThreadSanitizer gives small threads more than they ask for, from the system.
        if (!KEST_THREAD_SANITIZER) {
            EXPECT_LE(at_start, stack_size);
            EXPECT_GT(at_start, stack_size - kest::test::kThreadRecordsAtMost);
        }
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
    // The system may give it a larger stack that an ended thread left, never a smaller one.
    EXPECT_GT(left, kSmallStack - kest::test::kThreadRecordsAtMost);
}

}  // namespace
}  // namespace vorn::platform
