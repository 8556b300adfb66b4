// Tests of CallbackTaskManager: flushing order, reentrancy and shutdown.

#include "vorn/native/callback_task_manager.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

// Records which of its endings ran.
class RecordingTask : public CallbackTask {
  public:
    // The log is borrowed, so it must outlive the task; the tests declare it before the manager.
    RecordingTask(std::vector<std::string>* log, std::string name)
        : log_(log), name_(std::move(name)) {}

  private:
    void Finish() override { log_->push_back(name_ + ":finish"); }
    void HandleShutDown() override { log_->push_back(name_ + ":shutdown"); }
    void HandleDeviceLoss() override { log_->push_back(name_ + ":lost"); }

    std::vector<std::string>* log_;
    std::string name_;
};

TEST(CallbackTaskManager, FlushRunsTheQueuedTasksInOrder) {
    std::vector<std::string> log;
    Ref<CallbackTaskManager> manager = AcquireRef(new CallbackTaskManager());
    // Flushing an empty queue has to return without doing anything.
    manager->Flush();
    EXPECT_TRUE(manager->IsEmpty());
    manager->AddCallbackTask(std::make_unique<RecordingTask>(&log, "a"));
    manager->AddCallbackTask([&log] { log.push_back("b"); });
    // The unary plus turns the lambda into a plain function pointer, which the template overload
    // needs to deduce its parameter types. The log's address and the text are bound now and passed
    // when the task runs.
    manager->AddCallbackTask(
        +[](std::vector<std::string>* into, const char* text) { into->push_back(text); }, &log,
        "c");
    EXPECT_FALSE(manager->IsEmpty());
    manager->Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"a:finish", "b", "c"}));
    EXPECT_TRUE(manager->IsEmpty());
}

// The inner add locks the manager's mutex from inside a running task, so this also depends on
// Flush having released it. The new task lands in the emptied queue and waits for the second
// flush.
TEST(CallbackTaskManager, ATaskAddedWhileFlushingRunsInTheNextFlush) {
    std::vector<std::string> log;
    Ref<CallbackTaskManager> manager = AcquireRef(new CallbackTaskManager());
    manager->AddCallbackTask([&] {
        log.push_back("first");
        manager->AddCallbackTask([&] { log.push_back("second"); });
    });
    manager->Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    manager->Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(CallbackTaskManager, TheFirstMarkDecidesTheEnding) {
    std::vector<std::string> log;
    Ref<CallbackTaskManager> manager = AcquireRef(new CallbackTaskManager());
    manager->AddCallbackTask(std::make_unique<RecordingTask>(&log, "shut"));
    manager->HandleShutDown();
    manager->AddCallbackTask(std::make_unique<RecordingTask>(&log, "lost"));
    // Reaches both queued tasks, but "shut" already carries the shutdown mark and keeps it, so
    // only "lost" changes. "later" is added after both marks and finishes normally.
    manager->HandleDeviceLoss();
    manager->AddCallbackTask(std::make_unique<RecordingTask>(&log, "later"));
    manager->Flush();
    EXPECT_EQ(log, (std::vector<std::string>{"shut:shutdown", "lost:lost", "later:finish"}));
}

TEST(CallbackTaskManager, FunctionTasksRunInEveryEnding) {
    int runs = 0;
    Ref<CallbackTaskManager> manager = AcquireRef(new CallbackTaskManager());
    manager->AddCallbackTask([&] { ++runs; });
    manager->HandleDeviceLoss();
    manager->AddCallbackTask([&] { ++runs; });
    // The first task stays marked as lost, the second is marked as shut down and the third stays
    // unmarked, so the count of 3 covers one run of each ending.
    manager->HandleShutDown();
    manager->AddCallbackTask([&] { ++runs; });
    manager->Flush();
    EXPECT_EQ(runs, 3);
}

TEST(CallbackTaskManager, DestroyingTheManagerDropsTasksUnrun) {
    std::vector<std::string> log;
    {
        Ref<CallbackTaskManager> manager = AcquireRef(new CallbackTaskManager());
        // The manager's only reference goes away at the end of this block, while the log outside
        // it is still there to be checked.
        manager->AddCallbackTask(std::make_unique<RecordingTask>(&log, "never"));
    }
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace vorn::native
