// Tests of futures and of waiting for them through the C functions.

#include "vorn/native/event_manager.h"

#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

struct WorkDone {
    std::vector<WGPUQueueWorkDoneStatus> statuses;

    static void Record(WGPUQueueWorkDoneStatus status, void* userdata) {
        static_cast<WorkDone*>(userdata)->statuses.push_back(status);
    }
};

WGPUFuture WorkDoneFuture(WGPUQueue queue, WGPUCallbackMode mode, WorkDone* into) {
    WGPUQueueWorkDoneCallbackInfo info = {};
    info.mode = mode;
    info.callback = &WorkDone::Record;
    info.userdata = into;
    return wgpuQueueOnSubmittedWorkDoneF(queue, info);
}

WGPUInstanceDescriptor TimedWaits() {
    WGPUInstanceDescriptor descriptor = {};
    descriptor.features.timedWaitAnyEnable = 1;
    descriptor.features.timedWaitAnyMaxCount = 64;
    return descriptor;
}

TEST(Futures, AFutureCompletesWhenWaitedFor) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone done;
    WGPUFuture future = WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done);
    EXPECT_NE(future.id, 0u);
    EXPECT_TRUE(done.statuses.empty());
    WGPUFutureWaitInfo wait = {future, 0};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
    // A future that completed already is done at once, and does not call back again.
    wait.completed = 0;
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(done.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, ProcessingEventsCompletesAllButWaitOnlyEvents) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone polled;
    WorkDone waited;
    WGPUFuture polled_future = WorkDoneFuture(queue, WGPUCallbackMode_AllowProcessEvents, &polled);
    WGPUFuture waited_future = WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &waited);
    wgpuInstanceProcessEvents(null.instance);
    EXPECT_EQ(polled.statuses.size(), 1u);
    EXPECT_TRUE(waited.statuses.empty());
    WGPUFutureWaitInfo waits[] = {{waited_future, 0}, {polled_future, 0}};
    // The polled future is no longer tracked: the wait is done at once without waiting.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 2, waits, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(waits[0].completed, 0u);
    EXPECT_EQ(waits[1].completed, 1u);
    EXPECT_TRUE(waited.statuses.empty());
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &waits[0], 0), WGPUWaitStatus_Success);
    EXPECT_EQ(waited.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, TimedWaitsMustBeEnabledAndBounded) {
    NullDevice null;
    WGPUFutureWaitInfo nothing = {};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 0, nullptr, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &nothing, 1000),
              WGPUWaitStatus_UnsupportedTimeout);

    WGPUInstanceDescriptor timed = TimedWaits();
    NullDevice waiting(nullptr, &timed);
    EXPECT_EQ(wgpuInstanceWaitAny(waiting.instance, 0, nullptr, 1000), WGPUWaitStatus_Success);
    std::vector<WGPUFutureWaitInfo> many(65);
    EXPECT_EQ(wgpuInstanceWaitAny(waiting.instance, many.size(), many.data(), 1000),
              WGPUWaitStatus_UnsupportedCount);
    WGPUQueue queue = wgpuDeviceGetQueue(waiting.device);
    WorkDone done;
    WGPUFutureWaitInfo wait = {WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done), 0};
    EXPECT_EQ(wgpuInstanceWaitAny(waiting.instance, 1, &wait, 1'000'000'000),
              WGPUWaitStatus_Success);
    EXPECT_EQ(done.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, FuturesOfTwoDevicesCannotBeWaitedForTogetherWithATimeout) {
    WGPUInstanceDescriptor timed = TimedWaits();
    NullDevice null(nullptr, &timed);
    WGPUDevice second = wgpuAdapterCreateDevice(null.adapter, nullptr);
    WGPUQueue first_queue = wgpuDeviceGetQueue(null.device);
    WGPUQueue second_queue = wgpuDeviceGetQueue(second);
    WorkDone done;
    WGPUFutureWaitInfo waits[] = {
        {WorkDoneFuture(first_queue, WGPUCallbackMode_WaitAnyOnly, &done), 0},
        {WorkDoneFuture(second_queue, WGPUCallbackMode_WaitAnyOnly, &done), 0}};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 2, waits, 1000),
              WGPUWaitStatus_UnsupportedMixedSources);
    EXPECT_TRUE(done.statuses.empty());
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 2, waits, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(done.statuses.size(), 2u);
    wgpuQueueRelease(first_queue);
    wgpuQueueRelease(second_queue);
    wgpuDeviceRelease(second);
}

TEST(Futures, AnEventLeftWhenTheInstanceGoesCompletesWithShutdown) {
    WorkDone done;
    {
        NullDevice null;
        WGPUQueue queue = wgpuDeviceGetQueue(null.device);
        WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done);
        wgpuQueueRelease(queue);
    }
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Unknown}));
}

// Both forms of the notification report a lost device as DeviceLost.
TEST(Futures, ARequestOnALostDeviceReportsTheLossAtOnceWhenSpontaneous) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    WorkDone done;
    WGPUFuture future = WorkDoneFuture(queue, WGPUCallbackMode_AllowSpontaneous, &done);
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_DeviceLost}))
        << "inside the call";
    WGPUFutureWaitInfo wait = {future, 0};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(done.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, TheCallbackFormReportsErrorsAndLossFromTheCallbackQueue) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone done;
    wgpuQueueOnSubmittedWorkDone(queue, 1, &WorkDone::Record, &done);
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::Record, &done);
    EXPECT_TRUE(done.statuses.empty());
    null.Flush();
    EXPECT_EQ(done.statuses, (std::vector<WGPUQueueWorkDoneStatus>{
                                 WGPUQueueWorkDoneStatus_Error, WGPUQueueWorkDoneStatus_Success}));
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    EXPECT_EQ(testing_utils::WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "SignalValue (1) is not 0.\n"
              "    at operator() (src/vorn/native/queue.cc:N)\n");
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::Record, &done);
    null.Flush();
    EXPECT_EQ(done.statuses.back(), WGPUQueueWorkDoneStatus_DeviceLost);
    wgpuQueueRelease(queue);
}

}  // namespace
}  // namespace vorn::native
