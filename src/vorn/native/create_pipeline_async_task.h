// The tasks that initialise a pipeline on a worker thread and post its creation's callback.

#ifndef SRC_VORN_NATIVE_CREATE_PIPELINE_ASYNC_TASK_H_
#define SRC_VORN_NATIVE_CREATE_PIPELINE_ASYNC_TASK_H_

#include <memory>

#include "vorn/common/ref_counted.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/render_pipeline.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// What tells the compute task from the render task: the callback type, the trace and histogram
/// names, and how the outcome is posted to the device.
template <typename Pipeline>
struct CreatePipelineAsyncTaskTraits;

template <>
struct CreatePipelineAsyncTaskTraits<ComputePipelineBase> {
    using Callback = WGPUCreateComputePipelineAsyncCallback;
    static constexpr const char* kFlowName = "CreateComputePipelineAsyncTask::RunAsync";
    static constexpr const char* kRunName = "CreateComputePipelineAsyncTask::Run";
    static constexpr const char* kDurationHistogram = "CreateComputePipelineUS";
    static constexpr const char* kSuccessHistogram = "CreateComputePipelineSuccess";
};

template <>
struct CreatePipelineAsyncTaskTraits<RenderPipelineBase> {
    using Callback = WGPUCreateRenderPipelineAsyncCallback;
    static constexpr const char* kFlowName = "CreateRenderPipelineAsyncTask::RunAsync";
    static constexpr const char* kRunName = "CreateRenderPipelineAsyncTask::Run";
    static constexpr const char* kDurationHistogram = "CreateRenderPipelineUS";
    static constexpr const char* kSuccessHistogram = "CreateRenderPipelineSuccess";
};

/// Carries an uninitialised pipeline and the application's callback to a worker thread, runs the
/// pipeline's `Initialize` there and posts the outcome to the device's callback queue. Backends
/// whose pipelines are slow to build make one from their asynchronous initialisation hooks.
template <typename Pipeline>
class CreatePipelineAsyncTask {
  public:
    using Callback = typename CreatePipelineAsyncTaskTraits<Pipeline>::Callback;

    CreatePipelineAsyncTask(Ref<Pipeline> pipeline, Callback callback, void* userdata);
    ~CreatePipelineAsyncTask();
    CreatePipelineAsyncTask(const CreatePipelineAsyncTask&) = delete;
    CreatePipelineAsyncTask& operator=(const CreatePipelineAsyncTask&) = delete;

    /// Posts the task to the device's async task manager and returns at once; the task is deleted
    /// right after it ran.
    static void RunAsync(std::unique_ptr<CreatePipelineAsyncTask> task);

    /// The work done on the worker thread: `Initialize`, its statistics, and the posted outcome.
    void Run();

  private:
    Ref<Pipeline> pipeline_;
    Callback callback_;
    void* userdata_;
};

extern template class CreatePipelineAsyncTask<ComputePipelineBase>;
extern template class CreatePipelineAsyncTask<RenderPipelineBase>;

using CreateComputePipelineAsyncTask = CreatePipelineAsyncTask<ComputePipelineBase>;
using CreateRenderPipelineAsyncTask = CreatePipelineAsyncTask<RenderPipelineBase>;

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_CREATE_PIPELINE_ASYNC_TASK_H_
