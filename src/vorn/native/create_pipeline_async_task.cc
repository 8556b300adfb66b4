// The tasks that initialise a pipeline on a worker thread and post its creation's callback.

#include "vorn/native/create_pipeline_async_task.h"

#include <cstdint>
#include <string>
#include <utility>

#include "vorn/native/async_task_manager.h"
#include "vorn/native/device.h"
#include "vorn/native/kest_utils.h"
#include "vorn/platform/histogram_timer.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"

namespace vorn::native {

namespace {

// Flow events carry the task's identity and these flags.
constexpr unsigned char kFlowFlags = 6;

// An empty label is traced as "None". Otherwise the pointer leads into the pipeline's own label,
// so it may be used only while the pipeline is alive; Run reads it before it gives its reference
// away.
const char* TraceLabelOf(const PipelineBase& pipeline) {
    return pipeline.GetLabel().empty() ? "None" : pipeline.GetLabel().c_str();
}

/// One event with the "label" argument, when the category is traced.
void AddLabelledEvent(platform::Platform* platform,
                      const unsigned char* flag,
                      char phase,
                      const char* name,
                      uint64_t id,
                      unsigned char flags,
                      const char* label) {
    // A zero flag byte means the category is off, so the arguments below are not even built.
    if (*flag == 0) {
        return;
    }
    const char* argument_name = "label";
    unsigned char argument_type = platform::tracing::kArgumentTypeText;
    // Arguments travel as 64-bit integers, so the text is passed as its address rather than as a
    // copy.
    uint64_t argument_value = reinterpret_cast<uintptr_t>(label);
    platform::tracing::AddTraceEvent(platform, phase, flag, name, id, 1, &argument_name,
                                     &argument_type, &argument_value, flags);
}

// Overload resolution on the pipeline type picks this function or the render one below, which lets
// the templated Run call PostOutcome without knowing its type. A null error means success, and
// exactly one callback task is queued either way.
void PostOutcome(DeviceBase* device,
                 std::unique_ptr<ErrorData> error,
                 Ref<ComputePipelineBase> pipeline,
                 WGPUCreateComputePipelineAsyncCallback callback,
                 void* userdata) {
    if (error != nullptr) {
        // The failed pipeline, and the shader module it holds, are freed before the callback can
        // run, so that a caller who releases the module there has it freed by then.
        const std::string label = pipeline->GetLabel();
        // Run moved the task's reference into this parameter, so clearing it gives up the last one
        // the task had. The label is copied first because the pipeline's own string can go with
        // it.
        pipeline = nullptr;
        device->AddComputePipelineAsyncCallbackTask(std::move(error), label.c_str(), callback,
                                                    userdata);
    } else {
        // The reference moves on into the callback task, so the pipeline stays alive until the
        // callback gets it.
        device->AddComputePipelineAsyncCallbackTask(std::move(pipeline), callback, userdata);
    }
}

void PostOutcome(DeviceBase* device,
                 std::unique_ptr<ErrorData> error,
                 Ref<RenderPipelineBase> pipeline,
                 WGPUCreateRenderPipelineAsyncCallback callback,
                 void* userdata) {
    if (error != nullptr) {
        // As for a compute pipeline.
        const std::string label = pipeline->GetLabel();
        pipeline = nullptr;
        device->AddRenderPipelineAsyncCallbackTask(std::move(error), label.c_str(), callback,
                                                   userdata);
    } else {
        device->AddRenderPipelineAsyncCallbackTask(std::move(pipeline), callback, userdata);
    }
}

}  // namespace

template <typename Pipeline>
CreatePipelineAsyncTask<Pipeline>::CreatePipelineAsyncTask(Ref<Pipeline> pipeline,
                                                           Callback callback,
                                                           void* userdata)
    : pipeline_(std::move(pipeline)), callback_(callback), userdata_(userdata) {}

template <typename Pipeline>
CreatePipelineAsyncTask<Pipeline>::~CreatePipelineAsyncTask() = default;

template <typename Pipeline>
void CreatePipelineAsyncTask<Pipeline>::RunAsync(std::unique_ptr<CreatePipelineAsyncTask> task) {
    using Traits = CreatePipelineAsyncTaskTraits<Pipeline>;
    // Both pointers are fetched while the task is still owned here. Once it is moved and posted, a
    // worker may already have run and deleted it.
    DeviceBase* device = task->pipeline_->GetDevice();
    platform::Platform* platform = device->GetPlatform();
    // The flow's start is emitted before the post, so it cannot come after the finish that Run
    // emits. The task's address is the id, and Run uses the same address through `this`, which
    // ties the two ends together.
    AddLabelledEvent(platform, VORN_TRACE_CATEGORY_FLAG(platform, kGeneral), 's', Traits::kFlowName,
                     reinterpret_cast<uintptr_t>(task.get()), kFlowFlags,
                     TraceLabelOf(*task->pipeline_));
    // The posted function owns the task and deletes it as soon as it has run.
    std::shared_ptr<CreatePipelineAsyncTask> owned = std::move(task);
    // A lambda that captures a shared_ptr can be copied, which one holding a unique_ptr cannot. It
    // is mutable so that it can reset its capture.
    device->GetAsyncTaskManager()->PostTask([owned]() mutable {
        owned->Run();
        owned.reset();
    });
}

template <typename Pipeline>
void CreatePipelineAsyncTask<Pipeline>::Run() {
    using Traits = CreatePipelineAsyncTaskTraits<Pipeline>;
    // The device, platform and flag are kept in locals because pipeline_ is null after the outcome
    // is posted, while the end event still needs them.
    DeviceBase* device = pipeline_->GetDevice();
    platform::Platform* platform = device->GetPlatform();
    const char* label = TraceLabelOf(*pipeline_);
    const unsigned char* flag = VORN_TRACE_CATEGORY_FLAG(platform, kGeneral);
    AddLabelledEvent(platform, flag, 'f', Traits::kFlowName, reinterpret_cast<uintptr_t>(this),
                     kFlowFlags, label);
    AddLabelledEvent(platform, flag, platform::tracing::kPhaseBegin, Traits::kRunName, 0, 0, label);

    platform::HistogramTimer timer(platform);
    std::unique_ptr<ErrorData> error;
    {
        // Its end queues what the compiler reported ahead of the outcome.
        ScopedKestICEDeferral deferral(device);
        MaybeError initialized = pipeline_->InitializeWithinMemory();
        // The time is recorded straight after initialisation and before the result is looked at,
        // so failures count in the duration histogram as well.
        timer.Record(Traits::kDurationHistogram);
        platform->HistogramHook5(Traits::kSuccessHistogram, initialized.IsSuccess());
        if (initialized.IsError()) {
            // The error is moved to the outer variable because `initialized` ends with this block,
            // before the outcome is posted.
            error = initialized.TakeError();
        }
    }
    // This empties pipeline_, so a task can run only once, and `label` must not be read from here
    // on.
    PostOutcome(device, std::move(error), std::move(pipeline_), callback_, userdata_);

    if (*flag != 0) {
        platform::tracing::AddTraceEvent(platform, platform::tracing::kPhaseEnd, flag,
                                         Traits::kRunName, 0, 0, nullptr, nullptr, nullptr, 0);
    }
}

// The member bodies live in this file and the header declares these instantiations extern. A
// further pipeline type would need its own traits, a PostOutcome overload and a line here.
template class CreatePipelineAsyncTask<ComputePipelineBase>;
template class CreatePipelineAsyncTask<RenderPipelineBase>;

}  // namespace vorn::native
