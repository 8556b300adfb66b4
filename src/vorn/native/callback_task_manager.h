// Deferred application callbacks and the queue that holds them until they are flushed.

#ifndef SRC_VORN_NATIVE_CALLBACK_TASK_MANAGER_H_
#define SRC_VORN_NATIVE_CALLBACK_TASK_MANAGER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "vorn/common/ref_counted.h"

namespace vorn::native {

/// A callback to the application, run later, outside every lock. It ends in one of three ways:
/// normally, or, when the device or instance was shut down or the device lost before it ran, in
/// the way that reports that; the first of those two marks wins.
class CallbackTask {
  public:
    enum class State : uint32_t {
        Normal = 0,
        ShutDown = 1,
        DeviceLost = 2,
    };

    virtual ~CallbackTask();

    /// Runs the ending that the task's state calls for.
    void Execute();
    void OnShutDown();
    void OnDeviceLoss();

    State GetState() const { return state_; }

  protected:
    virtual void Finish() = 0;
    virtual void HandleShutDown() = 0;
    virtual void HandleDeviceLoss() = 0;

  private:
    State state_ = State::Normal;
};

/// A task whose function decides for itself what to report; it runs in all three endings.
class GenericFunctionTask : public CallbackTask {
  public:
    explicit GenericFunctionTask(std::function<void()> function);
    ~GenericFunctionTask() override;

  private:
    void Finish() override;
    void HandleShutDown() override;
    void HandleDeviceLoss() override;

    std::function<void()> function_;
};

/// The tasks waiting for a flush, in the order they were added. Any thread may add; a flush runs
/// exactly the tasks queued when it started, without holding the manager's mutex.
class CallbackTaskManager : public RefCounted {
  public:
    CallbackTaskManager();

    void AddCallbackTask(std::unique_ptr<CallbackTask> task);
    void AddCallbackTask(std::function<void()> function);
    /// Calls `callback(arguments...)` when the task runs.
    template <typename... Callback, typename... Args>
    void AddCallbackTask(void (*callback)(Callback...), Args&&... arguments) {
        AddCallbackTask(std::function<void()>(
            [callback, bound = std::make_tuple(std::forward<Args>(arguments)...)]() mutable {
                std::apply(callback, std::move(bound));
            }));
    }

    bool IsEmpty();
    /// Marks every queued task.
    void HandleDeviceLoss();
    void HandleShutDown();
    /// Runs the tasks queued so far, in order, then deletes them.
    void Flush();

  protected:
    /// Deletes the tasks still queued without running them.
    ~CallbackTaskManager() override;

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CallbackTask>> queue_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_CALLBACK_TASK_MANAGER_H_
