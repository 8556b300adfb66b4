// Deferred application callbacks and the queue that holds them until they are flushed.

#include "vorn/native/callback_task_manager.h"

namespace vorn::native {

// Queues callbacks under a mutex and runs them later without it. Adding puts a task at the end of
// the queue, a device loss or shutdown marks the tasks queued at that moment, and Flush takes the
// whole queue and lets Execute pick each task's ending from its mark.
CallbackTask::~CallbackTask() = default;

void CallbackTask::Execute() {
    switch (state_) {
        case State::ShutDown:
            HandleShutDown();
            break;
        case State::DeviceLost:
            HandleDeviceLoss();
            break;
        case State::Normal:
            Finish();
            break;
    }
}

void CallbackTask::OnShutDown() {
    // Only an unmarked task changes state, so a device loss that was recorded earlier is kept.
    if (state_ == State::Normal) {
        state_ = State::ShutDown;
    }
}

void CallbackTask::OnDeviceLoss() {
    if (state_ == State::Normal) {
        state_ = State::DeviceLost;
    }
}

GenericFunctionTask::GenericFunctionTask(std::function<void()> function)
    : function_(std::move(function)) {}

GenericFunctionTask::~GenericFunctionTask() = default;

void GenericFunctionTask::Finish() {
    function_();
}

void GenericFunctionTask::HandleShutDown() {
    function_();
}

void GenericFunctionTask::HandleDeviceLoss() {
    function_();
}

CallbackTaskManager::CallbackTaskManager() = default;

CallbackTaskManager::~CallbackTaskManager() = default;

void CallbackTaskManager::AddCallbackTask(std::unique_ptr<CallbackTask> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
}

void CallbackTaskManager::AddCallbackTask(std::function<void()> function) {
    AddCallbackTask(std::make_unique<GenericFunctionTask>(std::move(function)));
}

bool CallbackTaskManager::IsEmpty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty();
}

void CallbackTaskManager::HandleDeviceLoss() {
    // Tasks that a running flush has already taken out of the queue are not reached, and tasks
    // added later start unmarked.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& task : queue_) {
        task->OnDeviceLoss();
    }
}

void CallbackTaskManager::HandleShutDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& task : queue_) {
        task->OnShutDown();
    }
}

void CallbackTaskManager::Flush() {
    std::vector<std::unique_ptr<CallbackTask>> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            return;
        }
        // Swapping empties the queue while the lock is held. The tasks then run unlocked, so a
        // callback may add tasks or call IsEmpty without locking the same mutex twice.
        running.swap(queue_);
    }
    for (auto& task : running) {
        task->Execute();
    }
}

}  // namespace vorn::native
