// Tests of AsyncTaskManager: posted work and waiting for all of it.

#include "vorn/native/async_task_manager.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "gtest/gtest.h"
#include "vorn/platform/worker_thread.h"

namespace vorn::native {
namespace {

// Runs the manager on a threaded worker pool and checks that a wait with nothing posted returns,
// that a wait outlasts eight blocked tasks, and that a task leaves the pending set without a wait.
// In each test the pool is declared before the manager, so it is destroyed after it, as the
// manager's unowned pointer requires.
TEST(AsyncTaskManager, WaitingForNothingReturnsAtOnce) {
    platform::AsyncWorkerThreadPool pool;
    AsyncTaskManager manager(&pool);
    EXPECT_FALSE(manager.HasPendingTasks());
    manager.WaitAllPendingTasks();
    EXPECT_FALSE(manager.HasPendingTasks());
}

TEST(AsyncTaskManager, WaitingReturnsOnlyAfterEveryPostedTaskFinished) {
    platform::AsyncWorkerThreadPool pool;
    AsyncTaskManager manager(&pool);
    std::atomic<int> finished{0};
    // Keeps all eight tasks unfinished until the releaser thread sets it; otherwise quick tasks
    // could be gone before HasPendingTasks is checked.
    std::atomic<bool> release{false};
    for (int i = 0; i < 8; ++i) {
        manager.PostTask([&] {
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            finished.fetch_add(1);
        });
    }
    EXPECT_TRUE(manager.HasPendingTasks());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        release.store(true);
    });
    manager.WaitAllPendingTasks();
    EXPECT_EQ(finished.load(), 8);
    EXPECT_FALSE(manager.HasPendingTasks());
    releaser.join();
}

TEST(AsyncTaskManager, AFinishedTaskLeavesThePendingSet) {
    platform::AsyncWorkerThreadPool pool;
    AsyncTaskManager manager(&pool);
    std::atomic<bool> ran{false};
    manager.PostTask([&] { ran.store(true); });
    while (manager.HasPendingTasks()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // RunTask calls the function before it removes the task, so an empty set implies that the
    // store has happened.
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace vorn::native
