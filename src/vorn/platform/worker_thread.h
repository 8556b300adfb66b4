// WaitableEvent, WorkerTaskPool and the default AsyncWorkerThreadPool.

#ifndef SRC_VORN_PLATFORM_WORKER_THREAD_H_
#define SRC_VORN_PLATFORM_WORKER_THREAD_H_

#include <functional>
#include <memory>

#include "vorn/common/non_copyable.h"

namespace vorn::platform {

/// Reports the completion of one posted task.
class WaitableEvent {
  public:
    virtual ~WaitableEvent();

    /// Blocks until the task has finished.
    virtual void Wait() = 0;

    /// Whether the task has finished (returned from its function).
    virtual bool IsComplete() = 0;
};

using PostWorkerTaskCallback = void (*)(void* userdata);

/// Runs tasks in the background. Embedders may supply their own pool through the platform.
class WorkerTaskPool {
  public:
    virtual ~WorkerTaskPool();

    /// Runs `callback(userdata)` exactly once and returns the event of its completion. The caller
    /// may destroy the event at any time; that neither waits for nor cancels the task.
    virtual std::unique_ptr<WaitableEvent> PostWorkerTask(PostWorkerTaskCallback callback,
                                                          void* userdata) = 0;
};

/// The default pool: one new detached thread per task, no queue and no limit. When the system
/// cannot start a thread, the task runs on the caller's thread before `PostWorkerTask` returns,
/// so that no task is lost and the process does not end for it.
class AsyncWorkerThreadPool : public WorkerTaskPool, public NonCopyable {
  public:
    AsyncWorkerThreadPool();
    /// Neither waits for nor stops running tasks.
    ~AsyncWorkerThreadPool() override;

    std::unique_ptr<WaitableEvent> PostWorkerTask(PostWorkerTaskCallback callback,
                                                  void* userdata) override;

  protected:
    /// Runs `body` on a new detached thread; false when the system could not start one.
    virtual bool StartThread(std::function<void()> body);
};

}  // namespace vorn::platform

#endif  // SRC_VORN_PLATFORM_WORKER_THREAD_H_
