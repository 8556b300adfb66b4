// Tests of futures and of waiting for them through the C functions.

#include "vorn/native/event_manager.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/watchdog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/null/device_null.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

// Drives futures through the C functions on a null device and checks the wait status, the
// `completed` flags and the recorded callbacks together. Each test makes futures with
// WorkDoneFuture, which points the callback at a WorkDone, so a missing or repeated callback shows
// in the number of statuses. The first tests cover work that can finish at once, refused waits,
// shutdown and device loss. The HeldBackWork tests cap the serial the queue may complete, which
// keeps work in flight until the test raises the cap, and use the count of blocking waits to know
// when another thread has really blocked.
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
    // `into` must outlive the event, which may call back as late as the instance's shutdown.
    info.userdata = into;
    return wgpuQueueOnSubmittedWorkDoneF(queue, info);
}

WGPUInstanceDescriptor TimedWaits() {
    WGPUInstanceDescriptor descriptor = {};
    descriptor.features.timedWaitAnyEnable = 1;
    // 64 is the most that Initialize accepts.
    descriptor.features.timedWaitAnyMaxCount = 64;
    return descriptor;
}

TEST(Futures, AFutureCompletesWhenWaitedFor) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone done;
    WGPUFuture future = WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done);
    EXPECT_NE(future.id, 0u);
    // Making the future does not call back, even with no work outstanding: a WaitAnyOnly event
    // needs the wait.
    EXPECT_TRUE(done.statuses.empty());
    WGPUFutureWaitInfo wait = {future, 0};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
    // A future that completed already is done at once, and does not call back again.
    wait.completed = 0;
    // The manager no longer finds this id, so the wait succeeds without reaching the event.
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
    // The untracked second future ended the call before any polling, so the first stays open
    // although its work is done.
    EXPECT_EQ(waits[0].completed, 0u);
    EXPECT_EQ(waits[1].completed, 1u);
    EXPECT_TRUE(waited.statuses.empty());
    // Waited for alone, the same future completes, which shows that the mixed wait left it
    // tracked.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &waits[0], 0), WGPUWaitStatus_Success);
    EXPECT_EQ(waited.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, TimedWaitsMustBeEnabledAndBounded) {
    NullDevice null;
    WGPUFutureWaitInfo nothing = {};
    // With a count of 0 the array is never read, so it may be null.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 0, nullptr, 0), WGPUWaitStatus_Success);
    // Id 0 is never issued and would count as completed, but the timeout is refused before any id
    // is looked up.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &nothing, 1000),
              WGPUWaitStatus_UnsupportedTimeout);

    WGPUInstanceDescriptor timed = TimedWaits();
    NullDevice waiting(nullptr, &timed);
    EXPECT_EQ(wgpuInstanceWaitAny(waiting.instance, 0, nullptr, 1000), WGPUWaitStatus_Success);
    // One more than the limit of 64. The zeroed ids would give Success if the count were not
    // checked first.
    std::vector<WGPUFutureWaitInfo> many(65);
    EXPECT_EQ(wgpuInstanceWaitAny(waiting.instance, many.size(), many.data(), 1000),
              WGPUWaitStatus_UnsupportedCount);
    WGPUQueue queue = wgpuDeviceGetQueue(waiting.device);
    WorkDone done;
    WGPUFutureWaitInfo wait = {WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done), 0};
    // A timeout of one second, in nanoseconds, is only an upper bound here: the work can complete
    // at once.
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
    // Both futures record here, so two statuses mean that both devices were served.
    WorkDone done;
    WGPUFutureWaitInfo waits[] = {
        {WorkDoneFuture(first_queue, WGPUCallbackMode_WaitAnyOnly, &done), 0},
        {WorkDoneFuture(second_queue, WGPUCallbackMode_WaitAnyOnly, &done), 0}};
    // Any timeout but 0 is refused for two sources, before either device is polled, so nothing
    // calls back.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 2, waits, 1000),
              WGPUWaitStatus_UnsupportedMixedSources);
    EXPECT_TRUE(done.statuses.empty());
    // With no timeout the devices are polled one after the other, and a single call completes both
    // futures.
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 2, waits, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(done.statuses.size(), 2u);
    wgpuQueueRelease(first_queue);
    wgpuQueueRelease(second_queue);
    wgpuDeviceRelease(second);
}

TEST(Futures, AnEventLeftWhenTheInstanceGoesCompletesWithShutdown) {
    // Declared outside the block because the callback writes to it while the instance is being
    // destroyed.
    WorkDone done;
    {
        NullDevice null;
        WGPUQueue queue = wgpuDeviceGetQueue(null.device);
        WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done);
        wgpuQueueRelease(queue);
    }
    // Nobody polled or waited, so the event completes with Shutdown, which the callback sees as
    // Unknown.
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Unknown}));
}

// Both forms of the notification report a lost device as DeviceLost.
TEST(Futures, ARequestOnALostDeviceReportsTheLossAtOnceWhenSpontaneous) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    // The loss comes before the request, so the event can complete while the future is being made.
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    WorkDone done;
    WGPUFuture future = WorkDoneFuture(queue, WGPUCallbackMode_AllowSpontaneous, &done);
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_DeviceLost}))
        << "inside the call";
    WGPUFutureWaitInfo wait = {future, 0};
    EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    // The wait finds the future completed and must not add a second status.
    EXPECT_EQ(done.statuses.size(), 1u);
    wgpuQueueRelease(queue);
}

TEST(Futures, TheCallbackFormReportsErrorsAndLossFromTheCallbackQueue) {
    NullDevice null;
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    WorkDone done;
    // The second argument is the signal value. Only 0 is valid, so this call reports Error and the
    // next one Success.
    wgpuQueueOnSubmittedWorkDone(queue, 1, &WorkDone::Record, &done);
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::Record, &done);
    // Even the failed request does not call back from inside the call; both callbacks wait for the
    // flush.
    EXPECT_TRUE(done.statuses.empty());
    null.Flush();
    EXPECT_EQ(done.statuses, (std::vector<WGPUQueueWorkDoneStatus>{
                                 WGPUQueueWorkDoneStatus_Error, WGPUQueueWorkDoneStatus_Success}));
    ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
    // Line numbers are replaced by N, so edits to queue.cc do not break the comparison.
    EXPECT_EQ(testing_utils::WithoutLineNumbers(null.recorder.uncaptured[0].message),
              "SignalValue (1) is not 0.\n"
              "    at ValidateOnSubmittedWorkDone (src/vorn/native/queue.cc:N)\n");
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    wgpuQueueOnSubmittedWorkDone(queue, 0, &WorkDone::Record, &done);
    null.Flush();
    // The two earlier statuses are still in the list, so only the last one is checked.
    EXPECT_EQ(done.statuses.back(), WGPUQueueWorkDoneStatus_DeviceLost);
    wgpuQueueRelease(queue);
}

// As nanoseconds this is more than 500 years, so a test using it ends only when the wait is woken.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

null::Queue* NullQueueOf(WGPUDevice device) {
    // Valid for null devices only: the static_cast does not check the queue's real type.
    return static_cast<null::Queue*>(reinterpret_cast<DeviceBase*>(device)->GetQueue());
}

/// Past two minutes, scaled for the build, a test that waits without a time-out ends the process
/// with what `describe` says.
kest::test::Watchdog WatchWaitsWithoutTimeOut(std::function<std::string()> describe = nullptr) {
    return kest::test::Watchdog("waits without a time-out", std::chrono::seconds(120),
                                std::move(describe));
}

/// The serials of the null device's queue and its blocking waits, for a watchdog's report.
std::string DescribeNullQueue(WGPUDevice device) {
    // Held until the text is complete, as all three numbers are read from the queue under it.
    Mutex::ScopedLock lock = reinterpret_cast<DeviceBase*>(device)->GetScopedLock();
    null::Queue* queue = NullQueueOf(device);
    return "last submitted serial " + std::to_string(queue->GetLastSubmittedSerial()) +
           ", last completed serial " + std::to_string(queue->GetCompletedSerial()) + ", " +
           std::to_string(queue->GetSerialWaitCountForTesting()) + " blocking waits begun";
}

void SubmitNothing(WGPUDevice device, WGPUQueue queue) {
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    // An empty command buffer is enough to move the queue's last submitted serial forward, which
    // SubmitAndWatch relies on.
    wgpuQueueSubmit(queue, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
}

// Work that is only recorded when the future is made: waiting submits it instead of waiting for
// a submission that nobody makes.
TEST(Futures, WaitingSubmitsTheRecordedWorkItWaitsFor) {
    const kest::test::Watchdog watchdog = WatchWaitsWithoutTimeOut();
    // A finite time-out too, far longer than the wait takes.
    const uint64_t kFinite =
        uint64_t{kest::test::ScaledMilliseconds(std::chrono::seconds(1))} * 1'000'000;
    // Covers a poll, a bounded wait and an endless one. The finite value turns milliseconds into
    // nanoseconds: an unscaled second is 1000 * 1'000'000.
    for (uint64_t timeout : {uint64_t{0}, kFinite, kForever}) {
        SCOPED_TRACE(timeout);
        WGPUInstanceDescriptor timed = TimedWaits();
        // A new device for each timeout, so that a submission made in one round cannot help the
        // next.
        NullDevice null(nullptr, &timed);
        // Unmapping a buffer mapped at creation copies its bytes in through the staging memory.
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage;
        descriptor.size = 16;
        descriptor.mappedAtCreation = 1;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &descriptor);
        wgpuBufferUnmap(buffer);
        WGPUQueue queue = wgpuDeviceGetQueue(null.device);
        // Without pending commands the wait would have nothing to submit and the test would prove
        // nothing.
        ASSERT_TRUE(NullQueueOf(null.device)->HasPendingCommands());
        WorkDone done;
        // The future is made after the unmap, so it covers the copy that is recorded but not
        // submitted.
        WGPUFutureWaitInfo wait = {WorkDoneFuture(queue, WGPUCallbackMode_WaitAnyOnly, &done), 0};
        EXPECT_EQ(wgpuInstanceWaitAny(null.instance, 1, &wait, timeout), WGPUWaitStatus_Success);
        EXPECT_EQ(wait.completed, 1u);
        EXPECT_EQ(done.statuses,
                  (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
        // Nothing in this test submits, so the wait itself must have done it.
        EXPECT_FALSE(NullQueueOf(null.device)->HasPendingCommands());
        wgpuQueueRelease(queue);
        wgpuBufferRelease(buffer);
    }
}

WGPUDeviceDescriptor SynchronizedDevice() {
    // Static because the returned descriptor points to it after the function has ended.
    static constexpr WGPUFeatureName kSynchronized = WGPUFeatureName_ImplicitDeviceSynchronization;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &kSynchronized;
    return descriptor;
}

/// A device shared by threads, whose queue completes nothing until the test allows it.
class HeldBackWork : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lines below use the device, so a failed creation has to stop the set-up here.
        ASSERT_NE(null_.device, nullptr);
        queue_ = wgpuDeviceGetQueue(null_.device);
        // The cap is the last serial submitted so far, so whatever a test submits later stays in
        // flight.
        NullQueueOf(null_.device)
            ->SetCompletionLimitForTesting(NullQueueOf(null_.device)->GetLastSubmittedSerial());
    }
    void TearDown() override { wgpuQueueRelease(queue_); }

    /// A future of the work submitted so far; `done` outlives the instance. The first one made
    /// is the one `CompleteFirstWatched` completes.
    WGPUFutureWaitInfo SubmitAndWatch(WorkDone* done) {
        SubmitNothing(null_.device, queue_);
        // 0 stands for none yet. Later calls leave the value alone, so their work stays above the
        // cap that CompleteFirstWatched sets.
        if (first_watched_ == 0) {
            first_watched_ = NullQueueOf(null_.device)->GetLastSubmittedSerial();
        }
        return {WorkDoneFuture(queue_, WGPUCallbackMode_WaitAnyOnly, done), 0};
    }
    void CompleteFirstWatched() {
        NullQueueOf(null_.device)->SetCompletionLimitForTesting(first_watched_);
    }
    /// Returns once the queue has begun `count` blocking waits in all.
    void AwaitWaitsBegun(uint64_t count) {
        // Has no time limit of its own; the tests that call it run a watchdog for the case where
        // the wait never begins.
        while (NullQueueOf(null_.device)->GetSerialWaitCountForTesting() < count) {
            std::this_thread::yield();
        }
    }

    // Before the device and its instance: futures left uncompleted call back as they go.
    WorkDone first_;
    WorkDone second_;
    WGPUDeviceDescriptor descriptor_ = SynchronizedDevice();
    WGPUInstanceDescriptor timed_ = TimedWaits();
    // Takes the addresses of the two descriptors, so they must be declared, and thereby
    // initialized, before it.
    NullDevice null_{&descriptor_, &timed_};
    WGPUQueue queue_ = nullptr;
    uint64_t first_watched_ = 0;
};

TEST_F(HeldBackWork, AWaitTimesOutWhileTheWorkIsInFlight) {
    WGPUFutureWaitInfo wait = SubmitAndWatch(&first_);
    EXPECT_EQ(wgpuInstanceWaitAny(null_.instance, 1, &wait, 0), WGPUWaitStatus_TimedOut);
    EXPECT_EQ(NullQueueOf(null_.device)->GetSerialWaitCountForTesting(), 0u)
        << "a wait of no time blocks nowhere";
    // Two milliseconds. The count goes from 0 to 1, so the thread blocked once instead of polling
    // repeatedly.
    EXPECT_EQ(wgpuInstanceWaitAny(null_.instance, 1, &wait, 2'000'000), WGPUWaitStatus_TimedOut);
    EXPECT_EQ(NullQueueOf(null_.device)->GetSerialWaitCountForTesting(), 1u)
        << "one blocking wait for the whole timeout";
    EXPECT_EQ(wait.completed, 0u);
    EXPECT_TRUE(first_.statuses.empty());

    CompleteFirstWatched();
    // Once the cap is raised, a wait of no time is enough to find the work done.
    EXPECT_EQ(wgpuInstanceWaitAny(null_.instance, 1, &wait, 0), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(first_.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
}

// The waiting thread blocks once, without the device lock, and wakes when the work completes.
TEST_F(HeldBackWork, AWaitingThreadLeavesTheDeviceToOthersAndWakesWhenTheWorkIsDone) {
    const kest::test::Watchdog watchdog =
        WatchWaitsWithoutTimeOut([this] { return DescribeNullQueue(null_.device); });
    WGPUFutureWaitInfo first_wait = SubmitAndWatch(&first_);
    // Written by the waiter and read only after the join, so it needs no lock.
    WGPUWaitStatus waited = WGPUWaitStatus_Unknown;
    std::thread waiter(
        [&] { waited = wgpuInstanceWaitAny(null_.instance, 1, &first_wait, kForever); });
    // Until the waiter has blocked, the calls below could succeed without showing anything about
    // the device lock.
    AwaitWaitsBegun(1);

    // Each of these takes the device mutex: they would not return if the waiter held it.
    std::future<WGPUWaitStatus> others = std::async(std::launch::async, [&] {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_CopyDst;
        descriptor.size = 64;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(null_.device, &descriptor);
        uint32_t value = 7;
        wgpuQueueWriteBuffer(queue_, buffer, 0, &value, sizeof(value));
        // This submission gets a later serial than the first, so it stays in flight when the first
        // one completes.
        WGPUFutureWaitInfo second_wait = SubmitAndWatch(&second_);
        wgpuBufferRelease(buffer);
        // A timeout of 0 keeps this thread from blocking, so the count of blocking waits stays at
        // 1.
        return wgpuInstanceWaitAny(null_.instance, 1, &second_wait, 0);
    });
    const kest::test::Deadline deadline(std::chrono::seconds(60));
    // An expectation rather than an assertion: leaving the test here would destroy a thread that
    // is not joined, which ends the process.
    EXPECT_EQ(others.wait_until(deadline.End()), std::future_status::ready)
        << "the waiting thread holds the device: " << deadline.Describe();
    // The other thread's calls and its own wait must not have completed the first future.
    EXPECT_TRUE(first_.statuses.empty());

    // Raises the cap to exactly the first serial, which wakes the waiter but leaves the second
    // submission open.
    CompleteFirstWatched();
    waiter.join();
    EXPECT_EQ(others.get(), WGPUWaitStatus_TimedOut) << "the later work is still in flight";
    EXPECT_EQ(waited, WGPUWaitStatus_Success);
    EXPECT_EQ(first_wait.completed, 1u);
    EXPECT_EQ(first_.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
    EXPECT_TRUE(second_.statuses.empty());
    EXPECT_EQ(NullQueueOf(null_.device)->GetSerialWaitCountForTesting(), 1u)
        << "the waiter blocked once and was woken";
}

TEST_F(HeldBackWork, DestroyingTheDeviceWakesAWaitingThread) {
    const kest::test::Watchdog watchdog =
        WatchWaitsWithoutTimeOut([this] { return DescribeNullQueue(null_.device); });
    WGPUFutureWaitInfo wait = SubmitAndWatch(&first_);
    WGPUWaitStatus waited = WGPUWaitStatus_Unknown;
    std::thread waiter([&] { waited = wgpuInstanceWaitAny(null_.instance, 1, &wait, kForever); });
    // The device must not go before the waiter has blocked, or the test would not cover the
    // waking.
    AwaitWaitsBegun(1);
    // The cap is never raised here, so only the destruction can end the wait.
    wgpuDeviceDestroy(null_.device);
    waiter.join();
    EXPECT_EQ(waited, WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    // Checks that the callback ran exactly once and leaves open which status it was given.
    EXPECT_EQ(first_.statuses.size(), 1u);
}

}  // namespace
}  // namespace vorn::native
