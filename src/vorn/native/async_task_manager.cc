// Work posted to the worker pool, tracked so that the device can wait for all of it.

#include "vorn/native/async_task_manager.h"

#include <utility>

#include "vorn/platform/worker_thread.h"

namespace vorn::native {

class AsyncTaskManager::WaitableTask : public RefCounted {
  public:
    WaitableTask(std::function<void()> function, AsyncTaskManager* manager)
        : function(std::move(function)), manager(manager) {}

    std::function<void()> function;
    AsyncTaskManager* manager;
    // Set under the manager's mutex once the post has returned; a wait reads it only after
    // taking the task out of the map under the same mutex.
    std::unique_ptr<platform::WaitableEvent> waitable_event;

  private:
    ~WaitableTask() override = default;
};

AsyncTaskManager::AsyncTaskManager(platform::WorkerTaskPool* pool) : pool_(pool) {}

AsyncTaskManager::~AsyncTaskManager() = default;

void AsyncTaskManager::PostTask(std::function<void()> function) {
    Ref<WaitableTask> task = AcquireRef(new WaitableTask(std::move(function), this));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_tasks_.emplace(task.Get(), task);
    }
    // The worker's reference, dropped when the task has run.
    WaitableTask* for_worker = Ref<WaitableTask>(task).Detach();
    std::unique_ptr<platform::WaitableEvent> event = pool_->PostWorkerTask(&RunTask, for_worker);
    std::lock_guard<std::mutex> lock(mutex_);
    task->waitable_event = std::move(event);
}

void AsyncTaskManager::RunTask(void* userdata) {
    Ref<WaitableTask> task = AcquireRef(static_cast<WaitableTask*>(userdata));
    task->function();
    task->manager->HandleTaskCompletion(task.Get());
}

void AsyncTaskManager::HandleTaskCompletion(WaitableTask* task) {
    Ref<WaitableTask> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pending_tasks_.find(task);
    if (found != pending_tasks_.end()) {
        removed = std::move(found->second);
        pending_tasks_.erase(found);
    }
}

bool AsyncTaskManager::HasPendingTasks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !pending_tasks_.empty();
}

void AsyncTaskManager::WaitAllPendingTasks() {
    std::unordered_map<WaitableTask*, Ref<WaitableTask>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting.swap(pending_tasks_);
    }
    for (auto& [key, task] : waiting) {
        platform::WaitableEvent* event;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            event = task->waitable_event.get();
        }
        if (event != nullptr) {
            event->Wait();
        }
    }
}

}  // namespace vorn::native
