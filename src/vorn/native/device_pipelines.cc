// Compute and render pipelines of a device: defaults, initialisation and the async callbacks.

#include "vorn/native/device.h"

#include <memory>
#include <string>
#include <utility>

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/platform/histogram_timer.h"
#include "vorn/platform/platform.h"

namespace vorn::native {

namespace {

// Creates compute and render pipelines, at once or asynchronously. Both ways begin with an
// uninitialised pipeline that is validated, given a default layout if it has none, and hashed. The
// synchronous path then looks in the cache, initialises on a miss and adds the result. The
// asynchronous path initialises without looking and leaves the cache to the callback task, which
// runs later and takes the device lock for it. The compute and render versions follow the same
// steps, so a change to one usually belongs in the other.
WGPUCreatePipelineAsyncStatus ToCreatePipelineAsyncStatus(InternalErrorType type) {
    switch (type) {
        case InternalErrorType::Validation:
            return WGPUCreatePipelineAsyncStatus_ValidationError;
        case InternalErrorType::DeviceLost:
            return WGPUCreatePipelineAsyncStatus_DeviceLost;
        // Any other kind, such as Internal, is reported to the application as an internal error.
        default:
            return WGPUCreatePipelineAsyncStatus_InternalError;
    }
}

}  // namespace

// --- Descriptors with defaults -------------------------------------------------------------------

ResultOrError<Ref<PipelineLayoutBase>> ValidateLayoutAndGetComputePipelineDescriptorWithDefaults(
    DeviceBase* device,
    const WGPUComputePipelineDescriptor& descriptor,
    WGPUComputePipelineDescriptor* output) {
    *output = descriptor;
    // With a layout given, output is a plain copy and the returned reference is empty, so an empty
    // result here is a success and not a failure.
    if (output->layout != nullptr) {
        return Ref<PipelineLayoutBase>();
    }
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> layout,
                    PipelineLayoutBase::CreateDefault(device, CollectComputeStages(&descriptor)));
    // output holds only a raw pointer to the new layout. The returned reference is what the caller
    // must keep for as long as it uses output.
    output->layout = reinterpret_cast<WGPUPipelineLayout>(layout.Get());
    return layout;
}

ResultOrError<Ref<PipelineLayoutBase>> ValidateLayoutAndGetRenderPipelineDescriptorWithDefaults(
    DeviceBase* device,
    const WGPURenderPipelineDescriptor& descriptor,
    WGPURenderPipelineDescriptor* output) {
    *output = descriptor;
    // Same contract as the compute version: an empty reference means the application's own layout
    // is in use.
    if (output->layout != nullptr) {
        return Ref<PipelineLayoutBase>();
    }
    VORN_TRY_ASSIGN(
        Ref<PipelineLayoutBase> layout,
        PipelineLayoutBase::CreateDefault(device, CollectRenderStages(device, &descriptor)));
    output->layout = reinterpret_cast<WGPUPipelineLayout>(layout.Get());
    return layout;
}

// --- Creation ------------------------------------------------------------------------------------

ResultOrError<Ref<ComputePipelineBase>> DeviceBase::CreateUninitializedComputePipeline(
    const WGPUComputePipelineDescriptor* descriptor) {
    // Comes before everything else, so a device that is not Alive does no validation and makes no
    // layout.
    VORN_TRY(ValidateIsAlive());
    const auto create = [&]() -> ResultOrError<Ref<ComputePipelineBase>> {
        // Validation sees the application's descriptor, before defaults are filled in, so a null
        // layout is still null at this point.
        if (IsValidationEnabled()) {
            VORN_TRY(ValidateComputePipelineDescriptor(this, descriptor));
        }
        // Left unset here because the next call copies the whole descriptor into it before
        // anything reads it.
        WGPUComputePipelineDescriptor applied;
        // default_layout is not read again, but it must stay in scope: it keeps the layout behind
        // applied.layout alive while the backend creates the pipeline.
        VORN_TRY_ASSIGN(
            Ref<PipelineLayoutBase> default_layout,
            ValidateLayoutAndGetComputePipelineDescriptorWithDefaults(this, *descriptor, &applied));
        VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline,
                        CreateUninitializedComputePipelineImpl(&applied));
        // Set before the pipeline leaves this method, because callers go on to use it for cache
        // lookups.
        pipeline->SetContentHash(pipeline->ComputeContentHash());
        return pipeline;
    };
    return CreateWithinMemory(InternalErrorType::Internal, kPipelineOutOfMemory, create);
}

ResultOrError<Ref<RenderPipelineBase>> DeviceBase::CreateUninitializedRenderPipeline(
    const WGPURenderPipelineDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    const auto create = [&]() -> ResultOrError<Ref<RenderPipelineBase>> {
        if (IsValidationEnabled()) {
            VORN_TRY(ValidateRenderPipelineDescriptor(this, descriptor));
        }
        WGPURenderPipelineDescriptor applied;
        // As in the compute version, this reference has to live until the backend call below has
        // returned.
        VORN_TRY_ASSIGN(
            Ref<PipelineLayoutBase> default_layout,
            ValidateLayoutAndGetRenderPipelineDescriptorWithDefaults(this, *descriptor, &applied));
        VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                        CreateUninitializedRenderPipelineImpl(&applied));
        pipeline->SetContentHash(pipeline->ComputeContentHash());
        return pipeline;
    };
    return CreateWithinMemory(InternalErrorType::Internal, kPipelineOutOfMemory, create);
}

ResultOrError<Ref<ComputePipelineBase>> DeviceBase::CreateComputePipelineInternal(
    Ref<ComputePipelineBase> pipeline) {
    // The uninitialised pipeline serves as the lookup key. On a hit it is dropped without being
    // initialised, which saves the costly step.
    if (Ref<ComputePipelineBase> cached = GetCachedComputePipeline(pipeline.Get())) {
        return cached;
    }
    platform::HistogramTimer timer(GetPlatform());
    // The result is kept in a variable so that the time and the outcome are recorded for failures
    // too; only then does VORN_TRY return the error.
    MaybeError initialized = pipeline->InitializeWithinMemory();
    timer.Record("CreateComputePipelineUS");
    GetPlatform()->HistogramHook5("CreateComputePipelineSuccess", initialized.IsSuccess());
    VORN_TRY(std::move(initialized));
    // The cache may hand back an equal pipeline instead of this one, so callers must use the
    // returned reference and not the one they passed in.
    return AddOrGetCachedComputePipeline(std::move(pipeline));
}

ResultOrError<Ref<RenderPipelineBase>> DeviceBase::CreateRenderPipelineInternal(
    Ref<RenderPipelineBase> pipeline) {
    // A hit returns before the timer starts, so the histograms count only real initialisations.
    if (Ref<RenderPipelineBase> cached = GetCachedRenderPipeline(pipeline.Get())) {
        return cached;
    }
    platform::HistogramTimer timer(GetPlatform());
    MaybeError initialized = pipeline->InitializeWithinMemory();
    timer.Record("CreateRenderPipelineUS");
    GetPlatform()->HistogramHook5("CreateRenderPipelineSuccess", initialized.IsSuccess());
    VORN_TRY(std::move(initialized));
    // As for compute, the returned pipeline may be a different, equal object.
    return AddOrGetCachedRenderPipeline(std::move(pipeline));
}

ResultOrError<Ref<ComputePipelineBase>> DeviceBase::CreateComputePipeline(
    const WGPUComputePipelineDescriptor* descriptor) {
    // An error in this step returns before the cache or the histograms are touched.
    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline,
                    CreateUninitializedComputePipeline(descriptor));
    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> result,
                    CreateComputePipelineInternal(std::move(pipeline)));
    return result;
}

ResultOrError<Ref<RenderPipelineBase>> DeviceBase::CreateRenderPipeline(
    const WGPURenderPipelineDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    CreateUninitializedRenderPipeline(descriptor));
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> result,
                    CreateRenderPipelineInternal(std::move(pipeline)));
    return result;
}

// --- Asynchronous creation -----------------------------------------------------------------------

void DeviceBase::InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                                    WGPUCreateComputePipelineAsyncCallback callback,
                                                    void* userdata) {
    // Records under the same histogram names as the synchronous path, so the figures cover both.
    // No cache lookup is made here.
    platform::HistogramTimer timer(GetPlatform());
    MaybeError initialized = pipeline->InitializeWithinMemory();
    timer.Record("CreateComputePipelineUS");
    GetPlatform()->HistogramHook5("CreateComputePipelineSuccess", initialized.IsSuccess());
    if (initialized.IsError()) {
        // The label goes along for the error pipeline that is needed if the device is no longer
        // Alive. The pointer is used only during this call, while pipeline is still held.
        AddComputePipelineAsyncCallbackTask(initialized.TakeError(), pipeline->GetLabel().c_str(),
                                            callback, userdata);
        return;
    }
    // Success hands the reference over to the other overload, whose task puts the pipeline in the
    // cache.
    AddComputePipelineAsyncCallbackTask(std::move(pipeline), callback, userdata);
}

void DeviceBase::InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                                   WGPUCreateRenderPipelineAsyncCallback callback,
                                                   void* userdata) {
    platform::HistogramTimer timer(GetPlatform());
    MaybeError initialized = pipeline->InitializeWithinMemory();
    timer.Record("CreateRenderPipelineUS");
    GetPlatform()->HistogramHook5("CreateRenderPipelineSuccess", initialized.IsSuccess());
    if (initialized.IsError()) {
        // The label serves the same purpose as in the compute version, naming an error pipeline on
        // a lost device.
        AddRenderPipelineAsyncCallbackTask(initialized.TakeError(), pipeline->GetLabel().c_str(),
                                           callback, userdata);
        return;
    }
    AddRenderPipelineAsyncCallbackTask(std::move(pipeline), callback, userdata);
}

void DeviceBase::AddComputePipelineAsyncCallbackTask(
    std::unique_ptr<ErrorData> error,
    const char* label,
    WGPUCreateComputePipelineAsyncCallback callback,
    void* userdata) {
    // The state is read when the task is queued, not when it runs, so a loss in between does not
    // change an answer already chosen.
    if (GetState() == State::Alive) {
        WGPUCreatePipelineAsyncStatus status = ToCreatePipelineAsyncStatus(error->GetType());
        // The message is formatted now because error is destroyed when this method returns, before
        // the task runs.
        std::string message = error->GetFormattedMessage();
        QueueCallback([callback, status, message, userdata] {
            callback(status, nullptr, message.c_str(), userdata);
        });
        return;
    }
    // A lost device reports no error: the application gets an error pipeline to find invalid.
    Ref<ComputePipelineBase> pipeline = ComputePipelineBase::MakeError(this, label);
    // mutable is needed because Detach empties the captured reference. It passes ownership to the
    // application, which must release the pipeline, so the task can deliver it only once.
    QueueCallback([callback, pipeline, userdata]() mutable {
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 reinterpret_cast<WGPUComputePipeline>(pipeline.Detach()), "", userdata);
    });
}

// Takes an initialised pipeline and always answers Success. Caching waits until the task runs, so
// the pipeline cannot be found by others before then, unless an equal one is already cached.
void DeviceBase::AddComputePipelineAsyncCallbackTask(
    Ref<ComputePipelineBase> pipeline,
    WGPUCreateComputePipelineAsyncCallback callback,
    void* userdata) {
    QueueCallback([callback, pipeline, userdata]() mutable {
        // Read before the pipeline reference is moved below, since the device is reached through
        // it.
        DeviceBase* device = pipeline->GetDevice();
        {
            // Held only for the state check and the cache. It is released before the callback,
            // which is application code and may call into the device.
            Mutex::ScopedLock lock = device->GetScopedLock();
            // On a device that is not Alive the cache is left alone, and the application still
            // receives the pipeline.
            if (device->GetState() == State::Alive) {
                // Two asynchronous creations of one descriptor may both initialise a pipeline. The
                // first task to run caches its own; the second gets that one back and drops its
                // duplicate, so both callbacks receive the same object.
                pipeline = device->AddOrGetCachedComputePipeline(std::move(pipeline));
            }
        }
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 reinterpret_cast<WGPUComputePipeline>(pipeline.Detach()), "", userdata);
    });
}

void DeviceBase::AddRenderPipelineAsyncCallbackTask(std::unique_ptr<ErrorData> error,
                                                    const char* label,
                                                    WGPUCreateRenderPipelineAsyncCallback callback,
                                                    void* userdata) {
    // Makes the same choice as the compute version: a live device reports the error with a null
    // pipeline, and any other state gives Success with an error pipeline.
    if (GetState() == State::Alive) {
        WGPUCreatePipelineAsyncStatus status = ToCreatePipelineAsyncStatus(error->GetType());
        std::string message = error->GetFormattedMessage();
        QueueCallback([callback, status, message, userdata] {
            callback(status, nullptr, message.c_str(), userdata);
        });
        return;
    }
    Ref<RenderPipelineBase> pipeline = RenderPipelineBase::MakeError(this, label);
    // The captured reference keeps the error pipeline alive until the task runs, and Detach then
    // gives it to the application.
    QueueCallback([callback, pipeline, userdata]() mutable {
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 reinterpret_cast<WGPURenderPipeline>(pipeline.Detach()), "", userdata);
    });
}

void DeviceBase::AddRenderPipelineAsyncCallbackTask(Ref<RenderPipelineBase> pipeline,
                                                    WGPUCreateRenderPipelineAsyncCallback callback,
                                                    void* userdata) {
    // The task owns a reference, so the pipeline outlives this call however long the queue waits.
    QueueCallback([callback, pipeline, userdata]() mutable {
        DeviceBase* device = pipeline->GetDevice();
        {
            // The inner block ends before the callback, so the application's code runs without
            // this lock.
            Mutex::ScopedLock lock = device->GetScopedLock();
            if (device->GetState() == State::Alive) {
                pipeline = device->AddOrGetCachedRenderPipeline(std::move(pipeline));
            }
        }
        callback(WGPUCreatePipelineAsyncStatus_Success,
                 reinterpret_cast<WGPURenderPipeline>(pipeline.Detach()), "", userdata);
    });
}

}  // namespace vorn::native
