// Work posted to the worker pool, tracked so that the device can wait for all of it.

#ifndef SRC_VORN_NATIVE_ASYNC_TASK_MANAGER_H_
#define SRC_VORN_NATIVE_ASYNC_TASK_MANAGER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"

namespace vorn::platform {
class WaitableEvent;
class WorkerTaskPool;
}  // namespace vorn::platform

namespace vorn::native {

/// Runs functions on the device's worker pool and keeps each until it has finished.
class AsyncTaskManager : public NonCopyable {
  public:
    /// The pool is not owned and must outlive the manager.
    explicit AsyncTaskManager(platform::WorkerTaskPool* pool);
    /// Does not wait for tasks still running.
    ~AsyncTaskManager();

    void PostTask(std::function<void()> function);
    bool HasPendingTasks();
    /// Blocks until every task posted before the call has finished.
    void WaitAllPendingTasks();

  private:
    class WaitableTask;

    static void RunTask(void* userdata);
    void HandleTaskCompletion(WaitableTask* task);

    std::mutex mutex_;
    std::unordered_map<WaitableTask*, Ref<WaitableTask>> pending_tasks_;
    platform::WorkerTaskPool* pool_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ASYNC_TASK_MANAGER_H_
