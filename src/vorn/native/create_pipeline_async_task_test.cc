// Tests of the tasks that initialise pipelines on worker threads.

#include "vorn/native/create_pipeline_async_task.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/async_task_manager.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/platform.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

/// Records the pipeline histograms the tasks report, from any thread; its clock runs or reads 0.
class RecordingPlatform : public platform::Platform {
  public:
    explicit RecordingPlatform(bool has_clock) : has_clock_(has_clock) {}

    // Each reading with a clock is one millisecond later than the last: 1.000, 1.001, 1.002. Two
    // readings therefore always differ, however fast the code between them runs. Without a clock
    // every reading is 0.0.
    double MonotonicTime() override { return has_clock_ ? 1.0 + 0.001 * ticks_.fetch_add(1) : 0.0; }
    // The sample itself is ignored because it depends on timing. Only the name and the bucket
    // layout are kept, for example "CreateComputePipelineUS 1 1000000 50".
    void RecordCustomCounts(const char* name,
                            int32_t,
                            int32_t min,
                            int32_t max,
                            int32_t buckets) override {
        if (!IsPipelineHistogram(name)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        counts_.push_back(std::string(name) + " " + std::to_string(min) + " " +
                          std::to_string(max) + " " + std::to_string(buckets));
    }
    void HistogramHook5(const char* name, bool sample) override {
        if (!IsPipelineHistogram(name)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        booleans_.push_back(std::string(name) + (sample ? " true" : " false"));
    }

    // Returns a copy made under the lock, so a test can compare it while other threads may still
    // report.
    std::vector<std::string> Counts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }
    std::vector<std::string> Booleans() {
        std::lock_guard<std::mutex> lock(mutex_);
        return booleans_;
    }

  private:
    // Shader modules made on the way report their own histograms.
    static bool IsPipelineHistogram(const char* name) {
        // A plain substring match: "CreateComputePipelineSuccess" and "CreateRenderPipelineUS"
        // both pass, and a name without "Pipeline" is dropped before the lock is taken.
        return std::string(name).find("Pipeline") != std::string::npos;
    }

    bool has_clock_;
    // Atomic because the clock may be read from several threads, and each reading must get its own
    // tick.
    std::atomic<int> ticks_{0};
    std::mutex mutex_;
    std::vector<std::string> counts_;
    std::vector<std::string> booleans_;
};

/// A compute pipeline whose initialisation takes a while and then fails or succeeds.
class SlowComputePipeline : public ComputePipelineBase {
  public:
    SlowComputePipeline(DeviceBase* device,
                        const WGPUComputePipelineDescriptor* descriptor,
                        bool fails,
                        std::atomic<bool>* finished)
        : ComputePipelineBase(device, descriptor), fails_(fails), finished_(finished) {}

    MaybeError Initialize() override {
        // The delay makes it likely that the test thread gets ahead of the worker, so a missing
        // wait shows up as finished_ still being false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Set before the failure check, so it tells that initialisation ran to its end, not that
        // it succeeded.
        finished_->store(true);
        VORN_INVALID_IF(fails_, "The backend refused the pipeline.");
        return {};
    }

  private:
    bool fails_;
    // Points at the fixture's flag and is not owned; the flag has to be there for as long as the
    // pipeline can still be initialised.
    std::atomic<bool>* finished_;
};

struct Answer {
    // The only atomic field. Record raises it last, so a thread that reads 1 here also sees the
    // fields written before it.
    std::atomic<int> calls{0};
    // Starts as a value that no test expects, so a callback that never ran cannot pass for a
    // success.
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Force32;
    void* pipeline = nullptr;
    std::string message;
};

// The compute and render callbacks differ only in the handle type, so one template serves both;
// `userdata` must be a live Answer.
template <typename PipelineHandle>
void Record(WGPUCreatePipelineAsyncStatus status,
            PipelineHandle pipeline,
            const char* message,
            void* userdata) {
    auto* answer = static_cast<Answer*>(userdata);
    answer->status = status;
    // The callback receives a reference along with the handle. It is only stored here, so each
    // test that gets a pipeline has to release it.
    answer->pipeline = pipeline;
    // Copied into a string, so the test does not depend on how long the callback's message lives.
    answer->message = message;
    answer->calls.fetch_add(1);
}

class CreatePipelineAsyncTaskTest : public testing::Test {
  protected:
    DeviceBase* Device() { return reinterpret_cast<DeviceBase*>(null_.device); }

    // Has to be called before the task is posted, because the task asks the device for its
    // platform when it runs. The fixture owns the platform and the test gets a reference.
    RecordingPlatform& UseRecordingPlatform(bool has_clock) {
        platform_ = std::make_unique<RecordingPlatform>(has_clock);
        reinterpret_cast<InstanceBase*>(null_.instance)->SetPlatformForTesting(platform_.get());
        return *platform_;
    }

    WGPUShaderModule Module() {
        WGPUShaderModuleWGSLDescriptor wgsl = {};
        wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        wgsl.code = "@compute @workgroup_size(1) fn main() {}";
        WGPUShaderModuleDescriptor descriptor = {};
        descriptor.nextInChain = &wgsl.chain;
        return wgpuDeviceCreateShaderModule(null_.device, &descriptor);
    }

    // Builds the slow pipeline directly instead of through the device's creation calls, so it is
    // still uninitialised when it is handed to a task. The label may be null.
    Ref<ComputePipelineBase> SlowPipeline(const char* label, bool fails) {
        WGPUShaderModule module = Module();
        WGPUPipelineLayoutDescriptor layout_descriptor = {};
        WGPUPipelineLayout layout =
            wgpuDeviceCreatePipelineLayout(null_.device, &layout_descriptor);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.label = label;
        descriptor.layout = layout;
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        Ref<ComputePipelineBase> pipeline =
            AcquireRef(new SlowComputePipeline(Device(), &descriptor, fails, &finished_));
        // The layout and module handles made here are released once the pipeline is constructed;
        // from then on it relies on the references it holds itself.
        wgpuPipelineLayoutRelease(layout);
        wgpuShaderModuleRelease(module);
        return pipeline;
    }

    // Walks through the two stages of delivery. After the wait, the worker has finished and the
    // outcome is queued but the callback has not run; the flush then runs it, so `answer` is
    // filled in when this returns.
    void RunAndDeliver(Ref<ComputePipelineBase> pipeline, Answer* answer) {
        CreateComputePipelineAsyncTask::RunAsync(std::make_unique<CreateComputePipelineAsyncTask>(
            std::move(pipeline), &Record<WGPUComputePipeline>, answer));
        Device()->GetAsyncTaskManager()->WaitAllPendingTasks();
        EXPECT_TRUE(finished_.load());
        EXPECT_EQ(answer->calls.load(), 0) << "the outcome waits in the callback queue";
        null_.Flush();
    }

    // Declared first so that it outlives the device that reports to it.
    std::unique_ptr<RecordingPlatform> platform_;
    NullDevice null_;
    std::atomic<bool> finished_{false};
};

TEST_F(CreatePipelineAsyncTaskTest, ASuccessPostsThePipelineAndItsStatistics) {
    RecordingPlatform& platform = UseRecordingPlatform(/*has_clock=*/true);
    Answer answer;
    Ref<ComputePipelineBase> pipeline = SlowPipeline("slow", /*fails=*/false);
    // Kept for comparing identity only, since the reference itself is moved into the task on the
    // next line.
    ComputePipelineBase* expected = pipeline.Get();
    RunAndDeliver(std::move(pipeline), &answer);
    ASSERT_EQ(answer.calls.load(), 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    EXPECT_EQ(answer.message, "");
    // The callback must hand over the very object that was posted, not another equal pipeline.
    EXPECT_EQ(answer.pipeline, expected);
    // Exactly one duration entry is expected, so a second report would fail here as well as a
    // missing one.
    EXPECT_EQ(platform.Counts(), std::vector<std::string>{"CreateComputePipelineUS 1 1000000 50"});
    EXPECT_EQ(platform.Booleans(), std::vector<std::string>{"CreateComputePipelineSuccess true"});
    // The posted outcome entered the pipeline into the cache.
    EXPECT_EQ(Device()->GetCachedComputePipeline(expected), expected);
    wgpuComputePipelineRelease(reinterpret_cast<WGPUComputePipeline>(answer.pipeline));
}

TEST_F(CreatePipelineAsyncTaskTest, WithoutAClockOnlyTheSuccessIsRecorded) {
    RecordingPlatform& platform = UseRecordingPlatform(/*has_clock=*/false);
    Answer answer;
    // With a clock stuck at zero the timer reports no duration, yet the success histogram does not
    // depend on the clock and still gets its sample. The null label also takes the unlabelled
    // path.
    RunAndDeliver(SlowPipeline(nullptr, /*fails=*/false), &answer);
    EXPECT_TRUE(platform.Counts().empty());
    EXPECT_EQ(platform.Booleans(), std::vector<std::string>{"CreateComputePipelineSuccess true"});
    wgpuComputePipelineRelease(reinterpret_cast<WGPUComputePipeline>(answer.pipeline));
}

TEST_F(CreatePipelineAsyncTaskTest, AFailureCallsBackOnceWithItsStatusAndNeverReachesTheScopes) {
    RecordingPlatform& platform = UseRecordingPlatform(/*has_clock=*/false);
    // This scope would catch a validation error raised on the device. It stays open across the
    // whole run and is popped below to show that the failure went to the callback alone.
    wgpuDevicePushErrorScope(null_.device, WGPUErrorFilter_Validation);
    Answer answer;
    RunAndDeliver(SlowPipeline("refused", /*fails=*/true), &answer);
    ASSERT_EQ(answer.calls.load(), 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_ValidationError);
    EXPECT_EQ(answer.pipeline, nullptr);
    // The message may go on with further lines of context, so only the first is compared. If there
    // is no newline, find returns npos and substr yields the whole message.
    EXPECT_EQ(answer.message.substr(0, answer.message.find('\n')),
              "The backend refused the pipeline.");
    EXPECT_EQ(platform.Booleans(), std::vector<std::string>{"CreateComputePipelineSuccess false"});
    wgpuDevicePopErrorScope(null_.device, &testing_utils::CallbackRecorder::OnPopped,
                            &null_.recorder);
    // The popped scope is reported through a callback too, so the queue is flushed before the
    // recorder is read.
    null_.Flush();
    ASSERT_EQ(null_.recorder.popped.size(), 1u);
    EXPECT_EQ(null_.recorder.popped[0].type, WGPUErrorType_NoError);
}

TEST_F(CreatePipelineAsyncTaskTest, ReleasingTheDeviceWaitsForARunningTask) {
    Answer answer;
    // Nothing waits or flushes here, unlike in RunAndDeliver, so the release below most likely
    // meets the task while it is still asleep.
    CreateComputePipelineAsyncTask::RunAsync(std::make_unique<CreateComputePipelineAsyncTask>(
        SlowPipeline(nullptr, /*fails=*/false), &Record<WGPUComputePipeline>, &answer));
    wgpuDeviceRelease(null_.device);
    // Cleared because the reference has just been given up and the fixture must not use the handle
    // again.
    null_.device = nullptr;
    EXPECT_TRUE(finished_.load());
    // The device went while the outcome waited: the callback still ran exactly once.
    EXPECT_EQ(answer.calls.load(), 1);
    // The status is left open in this test, so a pipeline may or may not have come with the
    // callback; it is released only if one did.
    if (answer.pipeline != nullptr) {
        wgpuComputePipelineRelease(reinterpret_cast<WGPUComputePipeline>(answer.pipeline));
    }
}

TEST_F(CreatePipelineAsyncTaskTest, RenderPipelinesHaveTheirOwnTask) {
    RecordingPlatform& platform = UseRecordingPlatform(/*has_clock=*/true);
    // A render pipeline needs a vertex entry point.
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = "@vertex fn main() -> @builtin(position) vec4f { return vec4f(); }";
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(null_.device, &module_descriptor);
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "main";
    // The descriptor is zeroed, and a sample count of zero is not valid in WebGPU, so one sample
    // is set explicitly, with a mask that keeps every sample.
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    // The device supplies an ordinary render pipeline that has not been initialised yet, which is
    // the state the task expects. No slow subclass is needed, as this test is about the render
    // traits and the render overload of PostOutcome.
    ResultOrError<Ref<RenderPipelineBase>> pipeline =
        Device()->CreateUninitializedRenderPipeline(&descriptor);
    // The streamed message is evaluated only when the assertion fails, so TakeError is not called
    // on a success.
    ASSERT_TRUE(pipeline.IsSuccess()) << pipeline.TakeError()->GetFormattedMessage();
    Answer answer;
    CreateRenderPipelineAsyncTask::RunAsync(std::make_unique<CreateRenderPipelineAsyncTask>(
        pipeline.TakeValue(), &Record<WGPURenderPipeline>, &answer));
    // The wait has to come before the flush: a flush that ran first could find the queue still
    // empty, and the callback would not have run by the check below.
    Device()->GetAsyncTaskManager()->WaitAllPendingTasks();
    null_.Flush();
    ASSERT_EQ(answer.calls.load(), 1);
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    // The names must be the render ones, which shows that the task took its strings from the
    // render traits.
    EXPECT_EQ(platform.Counts(), std::vector<std::string>{"CreateRenderPipelineUS 1 1000000 50"});
    EXPECT_EQ(platform.Booleans(), std::vector<std::string>{"CreateRenderPipelineSuccess true"});
    wgpuRenderPipelineRelease(reinterpret_cast<WGPURenderPipeline>(answer.pipeline));
    wgpuShaderModuleRelease(module);
}

}  // namespace
}  // namespace vorn::native
