// Tests of the worker pool: tasks run once, completion, waiters and the inline fallback.

#include "vorn/platform/worker_thread.h"

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/platform/platform.h"

namespace vorn::platform {
namespace {

// A task that waits until the test lets it finish.
struct GatedTask {
    // Guards `released` only; the atomics and the latch are used without it.
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    std::atomic<int> runs{0};
    std::atomic<bool> started{false};
    // Lets a test wait for the task without its event. It counts down from 1, so each GatedTask
    // may be posted only once.
    std::latch finished{1};

    void Release() {
        {
            // Setting the flag under the mutex keeps the change from falling between the task's
            // check of `released` and its sleep, where the notification would be missed.
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        condition.notify_all();
    }

    static void Run(void* userdata) {
        auto* task = static_cast<GatedTask*>(userdata);
        // Set before the gate, so a test that sees it knows the callback has been entered and
        // cannot return until Release.
        task->started = true;
        {
            std::unique_lock<std::mutex> lock(task->mutex);
            // The predicate also covers a Release that came first: the task then passes without
            // sleeping.
            task->condition.wait(lock, [task] { return task->released; });
        }
        task->runs++;
        // Follows the increment, so a test past `finished.wait()` reads the run as counted.
        task->finished.count_down();
    }
};

// The counter is atomic because ManyTasksEachRunOnce can have several threads in here at once.
void CountRun(void* userdata) {
    static_cast<std::atomic<int>*>(userdata)->fetch_add(1);
}

TEST(WorkerThreadTest, TaskRunsOnceWithItsPointer) {
    AsyncWorkerThreadPool pool;
    std::atomic<int> runs{0};
    std::unique_ptr<WaitableEvent> event = pool.PostWorkerTask(CountRun, &runs);
    event->Wait();
    EXPECT_TRUE(event->IsComplete());
    EXPECT_EQ(runs.load(), 1);
    // Waiting on a finished task returns at once.
    event->Wait();
}

TEST(WorkerThreadTest, TaskRunsOnAnotherThread) {
    AsyncWorkerThreadPool pool;
    std::thread::id task_thread;
    // A lambda without captures converts to the plain function pointer that PostWorkerTask takes,
    // so the result has to go through `userdata`.
    auto record = [](void* userdata) {
        *static_cast<std::thread::id*>(userdata) = std::this_thread::get_id();
    };
    // The temporary event lives to the end of the statement, and waiting on it makes the task's
    // write to `task_thread` visible here.
    pool.PostWorkerTask(record, &task_thread)->Wait();
    EXPECT_NE(task_thread, std::this_thread::get_id());
}

TEST(WorkerThreadTest, NotCompleteUntilTheTaskReturns) {
    AsyncWorkerThreadPool pool;
    GatedTask task;
    std::unique_ptr<WaitableEvent> event = pool.PostWorkerTask(GatedTask::Run, &task);
    // Without this loop, IsComplete could be false merely because the thread had not begun yet.
    while (!task.started) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(event->IsComplete());
    task.Release();
    event->Wait();
    EXPECT_TRUE(event->IsComplete());
    EXPECT_EQ(task.runs.load(), 1);
}

TEST(WorkerThreadTest, DestroyingTheEventNeitherBlocksNorCancels) {
    AsyncWorkerThreadPool pool;
    GatedTask task;
    std::unique_ptr<WaitableEvent> event = pool.PostWorkerTask(GatedTask::Run, &task);
    // The gate is still closed, so a destructor that waited for the task would hang here.
    event.reset();
    task.Release();
    // The task still completes; its thread frees the shared state (sanitizer builds check it).
    task.finished.wait();
    EXPECT_EQ(task.runs.load(), 1);
}

TEST(WorkerThreadTest, EveryWaiterIsReleased) {
    AsyncWorkerThreadPool pool;
    GatedTask task;
    std::unique_ptr<WaitableEvent> event = pool.PostWorkerTask(GatedTask::Run, &task);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            event->Wait();
            woken++;
        });
    }
    // May run before either waiter reaches Wait; a late waiter finds the task complete and returns
    // at once.
    task.Release();
    // Each waiter increments `woken` before it ends, so the count is final after the joins.
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken.load(), 2);
}

TEST(WorkerThreadTest, ManyTasksEachRunOnce) {
    AsyncWorkerThreadPool pool;
    std::atomic<int> runs{0};
    std::vector<std::unique_ptr<WaitableEvent>> events;
    for (int i = 0; i < 32; ++i) {
        events.push_back(pool.PostWorkerTask(CountRun, &runs));
    }
    // `runs` is a local that the tasks write to, so every task must finish before the test
    // returns.
    for (auto& event : events) {
        event->Wait();
    }
    EXPECT_EQ(runs.load(), 32);
}

// A pool whose system never has a thread to spare.
class ThreadlessPool : public AsyncWorkerThreadPool {
  protected:
    // Drops `body` without calling it, which sends PostWorkerTask down its inline path.
    bool StartThread(std::function<void()> body) override { return false; }
};

TEST(WorkerThreadTest, TaskRunsInlineWhenNoThreadCanStart) {
    ThreadlessPool pool;
    std::atomic<int> runs{0};
    std::unique_ptr<WaitableEvent> event = pool.PostWorkerTask(CountRun, &runs);
    // Checked before any Wait: the callback and MarkComplete have both run by the time
    // PostWorkerTask returns.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(event->IsComplete());
    event->Wait();
}

TEST(WorkerThreadTest, DefaultPlatformMakesAWorkingPool) {
    Platform platform;
    std::unique_ptr<WorkerTaskPool> pool = platform.CreateWorkerTaskPool();
    // Ends the test on a null pool, before the pointer is used below.
    ASSERT_NE(pool, nullptr);
    std::atomic<int> runs{0};
    pool->PostWorkerTask(CountRun, &runs)->Wait();
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace vorn::platform
