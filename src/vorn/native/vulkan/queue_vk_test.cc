// Waiting for the queue's work on lavapipe: futures of the work-done notification waited for with
// timeouts, from several threads at once, and while the device goes away.

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "kest/utils/test/watchdog.h"
#include "vorn/native/queue.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

// Steps a linear congruential generator as many times as data[1] says, from data[0]: one
// invocation, each step depending on the one before. lavapipe ends every loop after 65,535
// iterations, so longer work is many such dispatches, each depending on the one before.
constexpr char kStepsShader[] = R"(
    @group(0) @binding(0) var<storage, read_write> data : array<u32, 2>;
    @compute @workgroup_size(1) fn main() {
        var x = data[0];
        for (var i = 0u; i < data[1]; i++) {
            x = x * 1664525u + 1013904223u;
        }
        data[0] = x;
    })";
constexpr uint32_t kMostStepsPerDispatch = 50'000;

uint32_t Steps(uint32_t x, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
    }
    return x;
}

using WorkDone = testing_utils::WorkDoneRecorder;

/// A device that threads share, on an instance whose waits may have timeouts.
class QueueWaitTest : public VulkanGpuTest {
  protected:
    const WGPUInstanceDescriptor* InstanceDescriptor() const override {
        static const WGPUInstanceDescriptor kTimedWaits = {nullptr, {nullptr, 1, 64}};
        return &kTimedWaits;
    }
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_ImplicitDeviceSynchronization};
    }

    void SetUp() override {
        VulkanGpuTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        steps_ = MakeComputePipeline(kStepsShader);
        ASSERT_NE(steps_, nullptr);
    }
    void TearDown() override {
        steps_ = nullptr;
        VulkanGpuTest::TearDown();
    }

    /// Submits `dispatches` times `count` steps of the generator from `seed`, over a buffer of
    /// its own.
    wgpu::Buffer SubmitSteps(uint32_t seed, uint32_t count, uint32_t dispatches = 1) {
        EXPECT_LE(count, kMostStepsPerDispatch);
        wgpu::Buffer data = MakeStorage(std::vector<uint32_t>{seed, count});
        wgpu::BindGroupEntry entry;
        entry.binding = 0;
        entry.buffer = data;
        entry.size = 8;
        wgpu::BindGroupDescriptor group_descriptor;
        group_descriptor.layout = steps_.GetBindGroupLayout(0);
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        wgpu::BindGroup group = device.CreateBindGroup(&group_descriptor);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(steps_);
        pass.SetBindGroup(0, group, 0, nullptr);
        for (uint32_t i = 0; i < dispatches; ++i) {
            pass.DispatchWorkgroups(1);
        }
        pass.End();
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        return data;
    }

    /// A future of the work submitted so far, waited for only through WaitAny.
    WGPUFutureWaitInfo Watch(WorkDone* done) {
        WGPUQueueWorkDoneCallbackInfo info = {};
        info.mode = WGPUCallbackMode_WaitAnyOnly;
        info.callback = &WorkDone::OnDone;
        info.userdata = done;
        return {wgpuQueueOnSubmittedWorkDoneF(queue.Get(), info), 0};
    }

    WGPUWaitStatus WaitAny(WGPUFutureWaitInfo* wait, uint64_t timeout_ns) {
        return wgpuInstanceWaitAny(instance_->GetHandle(), 1, wait, timeout_ns);
    }

    /// Bounds a test that waits without a time-out: past two minutes, scaled for the build, the
    /// process ends with what the device's work waits on.
    kest::test::Watchdog WatchWaitsWithoutTimeOut() {
        return kest::test::Watchdog("waits without a time-out", std::chrono::seconds(120),
                                    [this] { return vulkan_device->DescribeWorkForTesting(); });
    }

    wgpu::ComputePipeline steps_;
};

// Ten million dependent steps in 200 dispatches keep lavapipe busy far longer than the
// submission takes to return, so the first two waits find the work still running.
TEST_F(QueueWaitTest, AWaitTimesOutWhileTheWorkRunsAndReturnsOnceItIsDone) {
    const kest::test::Watchdog watchdog = WatchWaitsWithoutTimeOut();
    constexpr uint32_t kSeed = 12345;
    constexpr uint32_t kDispatches = 200;
    WorkDone done;
    wgpu::Buffer data = SubmitSteps(kSeed, kMostStepsPerDispatch, kDispatches);
    WGPUFutureWaitInfo wait = Watch(&done);
    EXPECT_EQ(WaitAny(&wait, 0), WGPUWaitStatus_TimedOut);
    EXPECT_EQ(WaitAny(&wait, 1'000'000), WGPUWaitStatus_TimedOut);
    EXPECT_EQ(wait.completed, 0u);
    EXPECT_TRUE(done.statuses.empty());

    EXPECT_EQ(WaitAny(&wait, kForever), WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(done.statuses,
              (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
    EXPECT_EQ(Read<uint32_t>(data, 0, 1)[0],
              Steps(kSeed, uint64_t{kMostStepsPerDispatch} * kDispatches));
}

// Each thread submits and waits in turn on the one device: a wait blocks on a fence without the
// device lock while the other thread submits, and no fence is reset or destroyed under it (the
// validation layer checks the threads' use of every fence).
TEST_F(QueueWaitTest, ThreadsWaitForTheirWorkWhileOthersSubmit) {
    const kest::test::Watchdog watchdog = WatchWaitsWithoutTimeOut();
    constexpr int kThreads = 3;
    constexpr int kRounds = 40;
    std::vector<std::vector<WorkDone>> done(kThreads, std::vector<WorkDone>(kRounds));
    std::vector<std::vector<wgpu::Buffer>> results(kThreads);
    std::vector<int> successes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                results[t].push_back(SubmitSteps(static_cast<uint32_t>(t * kRounds + round),
                                                 7'000 * static_cast<uint32_t>(round % 7)));
                WGPUFutureWaitInfo wait = Watch(&done[t][round]);
                if (WaitAny(&wait, kForever) == WGPUWaitStatus_Success && wait.completed) {
                    ++successes[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(successes[t], kRounds);
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(done[t][round].statuses,
                      (std::vector<WGPUQueueWorkDoneStatus>{WGPUQueueWorkDoneStatus_Success}));
        }
        for (int round = 0; round < kRounds; round += 13) {
            EXPECT_EQ(Read<uint32_t>(results[t][round], 0, 1)[0],
                      Steps(static_cast<uint32_t>(t * kRounds + round),
                            7'000 * static_cast<uint32_t>(round % 7)));
        }
    }
}

// A write is recorded without asking for a submission of its own; a work-done future made after
// it still waits for it, so the wait submits the write and returns once it has run.
TEST_F(QueueWaitTest, AFutureWaitsForTheWritesBeforeIt) {
    const kest::test::Watchdog watchdog = WatchWaitsWithoutTimeOut();
    wgpu::Buffer data = MakeStorage(std::vector<uint32_t>{0, 0});
    WorkDone settled;
    WGPUFutureWaitInfo settle = Watch(&settled);
    ASSERT_EQ(WaitAny(&settle, kForever), WGPUWaitStatus_Success);
    QueueBase* native_queue = vulkan_device->GetQueue();
    const ExecutionSerial before = native_queue->GetLastSubmittedSerial();

    const uint32_t value = 0xCAFE0002u;
    queue.WriteBuffer(data, 4, &value, sizeof(value));
    WorkDone done;
    WGPUFutureWaitInfo wait = Watch(&done);
    EXPECT_EQ(WaitAny(&wait, kForever), WGPUWaitStatus_Success);
    EXPECT_GT(native_queue->GetCompletedSerial(), before);
    EXPECT_FALSE(vulkan_device->HasPendingCommands());
    EXPECT_EQ(Read<uint32_t>(data, 0, 2), (std::vector<uint32_t>{0, value}));
}

TEST_F(QueueWaitTest, DestroyingTheDeviceWakesAWaitingThread) {
    const kest::test::Watchdog watchdog = WatchWaitsWithoutTimeOut();
    WorkDone done;
    wgpu::Buffer data = SubmitSteps(1, kMostStepsPerDispatch, 100);
    WGPUFutureWaitInfo wait = Watch(&done);
    WGPUWaitStatus waited = WGPUWaitStatus_Unknown;
    std::thread waiter([&] { waited = WaitAny(&wait, kForever); });
    // Whether the waiter blocks before or after the device goes, it returns.
    device.Destroy();
    waiter.join();
    EXPECT_EQ(waited, WGPUWaitStatus_Success);
    EXPECT_EQ(wait.completed, 1u);
    EXPECT_EQ(done.statuses.size(), 1u);
}

// A wait for the device's work that ends without it names what the work waits on: here a map
// request whose barrier is recorded and not submitted, and no fence in flight. The wait is given
// no time, and no stall of the machine to make up for, so it ends before it ticks; the next one,
// with the usual limit, maps the buffer.
TEST_F(QueueWaitTest, AWaitThatEndsWithoutTheWorkNamesWhatItWaitsOn) {
    wgpu::Buffer readback = MakeBuffer(4, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
    bool settled = false;
    wgpuQueueOnSubmittedWorkDone(
        queue.Get(), 0,
        [](WGPUQueueWorkDoneStatus status, void* userdata) {
            *static_cast<bool*>(userdata) = status == WGPUQueueWorkDoneStatus_Success;
        },
        &settled);
    ASSERT_TRUE(testing::TickUntil(device.Get(), settled));
    QueueBase* native_queue = vulkan_device->GetQueue();
    const std::string submitted = std::to_string(native_queue->GetLastSubmittedSerial());
    const std::string pending = std::to_string(native_queue->GetPendingCommandSerial());
    const std::string completed = std::to_string(native_queue->GetCompletedSerial());
    bool mapped = false;
    wgpuBufferMapAsync(
        readback.Get(), WGPUMapMode_Read, 0, 4,
        [](WGPUBufferMapAsyncStatus status, void* userdata) {
            *static_cast<bool*>(userdata) = status == WGPUBufferMapAsyncStatus_Success;
        },
        &mapped);

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Whatever the machine's stalls, the wait ends before it ticks.
        EXPECT_FALSE(testing::TickUntil(device.Get(), mapped, std::chrono::seconds(0),
                                        [] { return kest::test::MachineStalls{}; }));
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    for (const std::string& part : std::vector<std::string>{
             "the device's work did not complete: waited ",
             " in 0 ticks; last submitted serial " + submitted + ", last completed serial " +
                 completed + ", commands recorded for serial " + pending +
                 " and not submitted; tasks wait for serials: " + pending +
                 " (1 task); fences in flight: none; fences that threads wait on: none; ",
             "the device's work progressed in the last 10 s: no: the completed serial stayed at " +
                 completed + " all through the wait; ",
             " the process's ",
         }) {
        EXPECT_NE(message.find(part), std::string::npos) << part << "\nnot in\n" << message;
    }

    EXPECT_TRUE(testing::TickUntil(device.Get(), mapped));
    readback.Unmap();
}

}  // namespace
}  // namespace vorn::native::vulkan
