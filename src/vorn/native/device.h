// The frontend half of a device: lifecycle, error handling, object creation and queries.

#ifndef SRC_VORN_NATIVE_DEVICE_H_
#define SRC_VORN_NATIVE_DEVICE_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/common/mutex.h"
#include "vorn/native/api_object_list.h"
#include "vorn/native/cache_key.h"
#include "vorn/native/error.h"
#include "vorn/native/error_scope.h"
#include "vorn/native/event_manager.h"
#include "vorn/native/features.h"
#include "vorn/native/format.h"
#include "vorn/native/limits.h"
#include "vorn/native/object_type_autogen.h"
#include "vorn/native/ref_counted_with_external_count.h"
#include "vorn/native/toggles.h"
#include "vorn/native/usage_validation_mode.h"
#include "webgpu/webgpu.h"

namespace vorn::platform {
class Platform;
class WorkerTaskPool;
}  // namespace vorn::platform

namespace vorn::native {

class AdapterBase;
class ApiObjectBase;
class AttachmentState;
class AsyncTaskManager;
class BindGroupBase;
class BindGroupLayoutBase;
class BindGroupLayoutInternalBase;
class BlobCache;
class BufferBase;
class CallbackTaskManager;
class CommandBufferBase;
class CommandEncoder;
class DynamicUploader;
class ComputePipelineBase;
class ExternalTextureBase;
class InstanceBase;
class InternalPipelineStore;
class PhysicalDeviceBase;
class PipelineCacheBase;
class PipelineLayoutBase;
class QuerySetBase;
class QueueBase;
class RenderBundleEncoder;
class RenderPipelineBase;
class SamplerBase;
class ShaderModuleBase;
class SharedFenceBase;
class SharedTextureMemoryBase;
class Surface;
class SwapChainBase;
class TextureBase;
class TextureViewBase;
class Blob;
class CompilationMessages;
struct ShaderParseOutput;
struct TextureCopy;

/// Every backend's device derives from it. The backend's static `Create` constructs the device
/// (which only records its inputs), opens its own objects, creates its queue and then calls
/// `Initialize`, which makes the device usable; the backend's destructor calls `Destroy` first.
class DeviceBase : public RefCountedWithExternalCount {
  public:
    enum class State : uint32_t {
        BeingCreated = 0,
        Alive = 1,
        BeingDisconnected = 2,
        Disconnected = 3,
        Destroyed = 4,
    };

    DeviceBase(AdapterBase* adapter,
               const WGPUDeviceDescriptor* descriptor,
               const TogglesState& device_toggles);

    // Lifecycle.
    MaybeError Initialize(Ref<QueueBase> queue);
    void Destroy();
    void APIDestroy();
    MaybeError Tick();
    /// True while work or callbacks are pending.
    bool APITick();
    /// Runs the callbacks queued so far; the caller must not hold the device lock.
    void FlushCallbackTaskQueue();
    State GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsLost() const { return GetState() != State::Alive; }
    void DestroyObjects();
    /// Holds the device mutex, when there is one, until the holder ends.
    Mutex::ScopedLock GetScopedLock();
    /// As `GetScopedLock`, and keeps the mutex alive even when the device goes in the scope.
    Mutex::ScopedLockForDeletion GetScopedLockForDeletion();

    // Errors and callbacks.
    /// Routes an error to the scopes, the uncaptured-error callback or the loss of the device.
    /// An error of a kind outside validation, device lost and `additional_allowed` loses the
    /// device.
    void HandleError(std::unique_ptr<ErrorData> error,
                     InternalErrorType additional_allowed = InternalErrorType::None,
                     WGPUDeviceLostReason lost_reason = WGPUDeviceLostReason_Undefined);
    void ConsumeError(std::unique_ptr<ErrorData> error,
                      InternalErrorType additional_allowed = InternalErrorType::None);
    /// For an entry point: hands a failure to `ConsumeError`, first adding the entry point's
    /// context when it is a validation error, and returns true; on success moves the value out.
    template <typename T, typename... Args>
    bool ConsumedError(vorn::Result<T, ErrorData> result,
                       T* output,
                       InternalErrorType additional_allowed,
                       std::string_view context,
                       const Args&... arguments);
    template <typename... Args>
    bool ConsumedError(MaybeError result,
                       InternalErrorType additional_allowed,
                       std::string_view context,
                       const Args&... arguments);
    bool ConsumedError(MaybeError result);

    void APIPushErrorScope(WGPUErrorFilter filter);
    void APIPopErrorScope(WGPUErrorCallback callback, void* userdata);
    void APISetUncapturedErrorCallback(WGPUErrorCallback callback, void* userdata);
    void APISetDeviceLostCallback(WGPUDeviceLostCallback callback, void* userdata);
    void APISetLoggingCallback(WGPULoggingCallback callback, void* userdata);
    void APIInjectError(WGPUErrorType type, const char* message);
    void APIForceLoss(WGPUDeviceLostReason reason, const char* message);
    /// Queues a message for the logging callback, when there is one.
    void EmitLog(WGPULoggingType type, const char* message);
    void EmitLog(const char* message);
    /// Sends the text as a warning to the logging callback the first time it is emitted.
    void EmitWarningOnce(const std::string& message);
    /// As `EmitWarningOnce`, and counts every emission.
    void EmitDeprecationWarning(const std::string& message);
    uint64_t GetDeprecationWarningCount() const { return deprecation_warning_count_.load(); }

    // Object creation: the API layer, which never fails and returns an error object instead.
    BindGroupBase* APICreateBindGroup(const WGPUBindGroupDescriptor* descriptor);
    BindGroupLayoutBase* APICreateBindGroupLayout(const WGPUBindGroupLayoutDescriptor* descriptor);
    BufferBase* APICreateBuffer(const WGPUBufferDescriptor* descriptor);
    CommandEncoder* APICreateCommandEncoder(const WGPUCommandEncoderDescriptor* descriptor);
    ComputePipelineBase* APICreateComputePipeline(const WGPUComputePipelineDescriptor* descriptor);
    void APICreateComputePipelineAsync(const WGPUComputePipelineDescriptor* descriptor,
                                       WGPUCreateComputePipelineAsyncCallback callback,
                                       void* userdata);
    ExternalTextureBase* APICreateExternalTexture(const WGPUExternalTextureDescriptor* descriptor);
    PipelineLayoutBase* APICreatePipelineLayout(const WGPUPipelineLayoutDescriptor* descriptor);
    QuerySetBase* APICreateQuerySet(const WGPUQuerySetDescriptor* descriptor);
    RenderBundleEncoder* APICreateRenderBundleEncoder(
        const WGPURenderBundleEncoderDescriptor* descriptor);
    RenderPipelineBase* APICreateRenderPipeline(const WGPURenderPipelineDescriptor* descriptor);
    void APICreateRenderPipelineAsync(const WGPURenderPipelineDescriptor* descriptor,
                                      WGPUCreateRenderPipelineAsyncCallback callback,
                                      void* userdata);
    SamplerBase* APICreateSampler(const WGPUSamplerDescriptor* descriptor);
    ShaderModuleBase* APICreateShaderModule(const WGPUShaderModuleDescriptor* descriptor);
    SwapChainBase* APICreateSwapChain(Surface* surface, const WGPUSwapChainDescriptor* descriptor);
    TextureBase* APICreateTexture(const WGPUTextureDescriptor* descriptor);
    SharedTextureMemoryBase* APIImportSharedTextureMemory(
        const WGPUSharedTextureMemoryDescriptor* descriptor);
    SharedFenceBase* APIImportSharedFence(const WGPUSharedFenceDescriptor* descriptor);
    WGPUTextureUsageFlags APIGetSupportedSurfaceUsage(Surface* surface);
    BufferBase* APICreateErrorBuffer(const WGPUBufferDescriptor* descriptor);
    ShaderModuleBase* APICreateErrorShaderModule(const WGPUShaderModuleDescriptor* descriptor,
                                                 const char* error_message);
    TextureBase* APICreateErrorTexture(const WGPUTextureDescriptor* descriptor);
    ExternalTextureBase* APICreateErrorExternalTexture();

    // Object creation: the internal layer.
    ResultOrError<Ref<BindGroupBase>> CreateBindGroup(
        const WGPUBindGroupDescriptor* descriptor,
        UsageValidationMode mode = UsageValidationMode::Default);
    ResultOrError<Ref<BindGroupLayoutBase>> CreateBindGroupLayout(
        const WGPUBindGroupLayoutDescriptor* descriptor,
        bool allow_internal_binding = false);
    ResultOrError<Ref<BufferBase>> CreateBuffer(const WGPUBufferDescriptor* descriptor);
    ResultOrError<Ref<CommandEncoder>> CreateCommandEncoder(
        const WGPUCommandEncoderDescriptor* descriptor = nullptr);
    ResultOrError<Ref<ComputePipelineBase>> CreateComputePipeline(
        const WGPUComputePipelineDescriptor* descriptor);
    ResultOrError<Ref<PipelineLayoutBase>> CreatePipelineLayout(
        const WGPUPipelineLayoutDescriptor* descriptor);
    ResultOrError<Ref<QuerySetBase>> CreateQuerySet(const WGPUQuerySetDescriptor* descriptor);
    ResultOrError<Ref<RenderBundleEncoder>> CreateRenderBundleEncoder(
        const WGPURenderBundleEncoderDescriptor* descriptor);
    ResultOrError<Ref<RenderPipelineBase>> CreateRenderPipeline(
        const WGPURenderPipelineDescriptor* descriptor);
    ResultOrError<Ref<SamplerBase>> CreateSampler(
        const WGPUSamplerDescriptor* descriptor = nullptr);
    ResultOrError<Ref<ShaderModuleBase>> CreateShaderModule(
        const WGPUShaderModuleDescriptor* descriptor,
        CompilationMessages* compilation_messages = nullptr);
    ResultOrError<Ref<SwapChainBase>> CreateSwapChain(Surface* surface,
                                                      const WGPUSwapChainDescriptor* descriptor);
    ResultOrError<Ref<TextureBase>> CreateTexture(const WGPUTextureDescriptor* descriptor);
    ResultOrError<Ref<TextureViewBase>> CreateTextureView(
        TextureBase* texture,
        const WGPUTextureViewDescriptor* descriptor = nullptr);
    ResultOrError<Ref<ExternalTextureBase>> CreateExternalTexture(
        const WGPUExternalTextureDescriptor* descriptor);
    ResultOrError<WGPUTextureUsageFlags> GetSupportedSurfaceUsage(const Surface* surface);
    /// A view of a new multisampled texture of the texture's format and size, for a pass that
    /// renders into the texture through an implicit sample count.
    ResultOrError<Ref<TextureViewBase>> CreateImplicitMSAARenderTextureViewFor(
        const TextureBase* texture,
        uint32_t sample_count);
    /// The 1x1 view that external textures bind for an absent plane, made on first use.
    ResultOrError<Ref<TextureViewBase>> GetOrCreatePlaceholderTextureViewForExternalTexture();

    // The content caches.
    ResultOrError<Ref<BindGroupLayoutBase>> GetOrCreateBindGroupLayout(
        const WGPUBindGroupLayoutDescriptor* descriptor,
        uint64_t pipeline_compatibility_token = 0);
    ResultOrError<Ref<PipelineLayoutBase>> GetOrCreatePipelineLayout(
        const WGPUPipelineLayoutDescriptor* descriptor);
    ResultOrError<Ref<SamplerBase>> GetOrCreateSampler(const WGPUSamplerDescriptor* descriptor);
    /// The shared attachment state of equal content, made when there is none.
    Ref<AttachmentState> GetOrCreateAttachmentState(
        const WGPURenderBundleEncoderDescriptor* descriptor);
    Ref<AttachmentState> GetOrCreateAttachmentState(const WGPURenderPipelineDescriptor* descriptor,
                                                    const PipelineLayoutBase* layout);
    Ref<AttachmentState> GetOrCreateAttachmentState(const WGPURenderPassDescriptor* descriptor);
    ResultOrError<Ref<ShaderModuleBase>> GetOrCreateShaderModule(
        const WGPUShaderModuleDescriptor* descriptor,
        ShaderParseOutput* parse_result,
        CompilationMessages* compilation_messages);

    // Pipelines.
    ResultOrError<Ref<ComputePipelineBase>> CreateUninitializedComputePipeline(
        const WGPUComputePipelineDescriptor* descriptor);
    ResultOrError<Ref<RenderPipelineBase>> CreateUninitializedRenderPipeline(
        const WGPURenderPipelineDescriptor* descriptor);
    Ref<ComputePipelineBase> GetCachedComputePipeline(ComputePipelineBase* blueprint);
    Ref<RenderPipelineBase> GetCachedRenderPipeline(RenderPipelineBase* blueprint);
    Ref<ComputePipelineBase> AddOrGetCachedComputePipeline(Ref<ComputePipelineBase> pipeline);
    Ref<RenderPipelineBase> AddOrGetCachedRenderPipeline(Ref<RenderPipelineBase> pipeline);
    void AddComputePipelineAsyncCallbackTask(std::unique_ptr<ErrorData> error,
                                             const char* label,
                                             WGPUCreateComputePipelineAsyncCallback callback,
                                             void* userdata);
    void AddComputePipelineAsyncCallbackTask(Ref<ComputePipelineBase> pipeline,
                                             WGPUCreateComputePipelineAsyncCallback callback,
                                             void* userdata);
    void AddRenderPipelineAsyncCallbackTask(std::unique_ptr<ErrorData> error,
                                            const char* label,
                                            WGPUCreateRenderPipelineAsyncCallback callback,
                                            void* userdata);
    void AddRenderPipelineAsyncCallbackTask(Ref<RenderPipelineBase> pipeline,
                                            WGPUCreateRenderPipelineAsyncCallback callback,
                                            void* userdata);
    ResultOrError<Ref<PipelineCacheBase>> GetOrCreatePipelineCache(const CacheKey& key);

    // Queries.
    AdapterBase* GetAdapter() const { return adapter_.Get(); }
    AdapterBase* APIGetAdapter();
    PhysicalDeviceBase* GetPhysicalDevice() const;
    InstanceBase* GetInstance() const;
    virtual platform::Platform* GetPlatform() const;
    QueueBase* GetQueue() const { return queue_.Get(); }
    QueueBase* APIGetQueue();
    /// The staging memory of the device's uploads; null before initialization and after
    /// destruction.
    DynamicUploader* GetDynamicUploader() const { return dynamic_uploader_.get(); }
    InternalPipelineStore* GetInternalPipelineStore() const {
        return internal_pipeline_store_.get();
    }
    BindGroupLayoutBase* GetEmptyBindGroupLayout() const { return empty_bind_group_layout_.Get(); }
    PipelineLayoutBase* GetEmptyPipelineLayout() const { return empty_pipeline_layout_.Get(); }
    const CombinedLimits& GetLimits() const { return limits_; }
    bool APIGetLimits(WGPUSupportedLimits* limits) const;
    bool APIHasFeature(WGPUFeatureName feature) const;
    size_t APIEnumerateFeatures(WGPUFeatureName* features) const;
    void APISetLabel(const char* label);
    void APIValidateTextureDescriptor(const WGPUTextureDescriptor* descriptor);
    CallbackTaskManager* GetCallbackTaskManager();
    AsyncTaskManager* GetAsyncTaskManager() const { return async_task_manager_.get(); }
    const CacheKey& GetCacheKey() const { return cache_key_; }
    const std::string& GetLabel() const { return label_; }
    ApiObjectList* GetObjectTrackingList(ObjectType type);
    uint64_t GetLastSubmittedCommandSerial() const;
    uint64_t GetPendingCommandSerial() const;
    std::vector<const char*> GetTogglesUsed() const;
    std::unordered_set<std::string> GetWGSLExtensionAllowList() const;
    bool IsToggleEnabled(Toggle toggle) const;
    /// Forces a toggle of this device's state.
    void ForceSetToggleForTesting(Toggle toggle, bool enabled);
    bool HasFeature(Feature feature) const;
    /// The same by the feature's internal number (what the message formatters ask); false for a
    /// number outside the table.
    bool HasFeature(uint32_t feature_index) const;
    const FeaturesSet& GetEnabledFeatures() const { return enabled_features_; }
    bool IsValidationEnabled() const;
    bool IsRobustnessEnabled() const;
    bool IsCompatibilityMode() const;

    /// The entry of a known format that the device supports; otherwise "Unknown texture format
    /// %s." or "Unsupported texture format %s, reason: %s.".
    ResultOrError<const Format*> GetInternalFormat(WGPUTextureFormat format) const;
    /// The entry of a format already validated; a value outside the table gives the placeholder
    /// entry, so that no caller value indexes past the table.
    const Format& GetValidInternalFormat(WGPUTextureFormat format) const;
    const Format& GetValidInternalFormat(FormatIndex index) const;

    MaybeError ValidateIsAlive() const;
    /// The object belongs to this device and is not an error object.
    MaybeError ValidateObject(const ApiObjectBase* object) const;
    uint64_t GetNextPipelineCompatibilityToken();
    uint64_t GetLazyClearCount() const { return lazy_clear_count_; }
    void IncrementLazyClearCount();
    /// Puts the lazy-clear count back when it ends, so that the clears of internal objects made
    /// in its scope are not counted.
    class LazyClearCountRestorer {
      public:
        explicit LazyClearCountRestorer(DeviceBase* device)
            : device_(device), saved_(device->lazy_clear_count_) {}
        ~LazyClearCountRestorer() { device_->lazy_clear_count_ = saved_; }
        LazyClearCountRestorer(const LazyClearCountRestorer&) = delete;
        LazyClearCountRestorer& operator=(const LazyClearCountRestorer&) = delete;

      private:
        DeviceBase* device_;
        uint64_t saved_;
    };

    BlobCache* GetBlobCache();
    Blob LoadCachedBlob(const CacheKey& key);
    void StoreCachedBlob(const CacheKey& key, const Blob& blob);

    MaybeError CopyFromStagingToBuffer(BufferBase* source,
                                       uint64_t source_offset,
                                       BufferBase* destination,
                                       uint64_t destination_offset,
                                       uint64_t size);
    MaybeError CopyFromStagingToTexture(const BufferBase* source,
                                        const WGPUTextureDataLayout& source_layout,
                                        const TextureCopy& destination,
                                        const WGPUExtent3D& copy_size);

    /// Waits at most `timeout_ns` for events that wait through this device, marking those that
    /// are done; true when any is.
    virtual bool WaitForEventsImpl(std::span<EventManager::TrackedFutureWaitInfo> events,
                                   uint64_t timeout_ns);

    // Backend hooks that the rest of the frontend asks.
    virtual ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder* encoder,
        const WGPUCommandBufferDescriptor* descriptor) = 0;
    virtual uint32_t GetCopyBytesPerRowAlignment() const = 0;
    virtual uint64_t GetCopyOffsetAlignment() const = 0;
    virtual uint64_t GetDepthStencilCopyOffsetAlignment() const { return 4; }
    virtual float GetTimestampPeriod() const = 0;
    virtual bool NeedsNumWorkgroupsCopyForDispatchIndirect(
        const ComputePipelineBase* pipeline) const;
    virtual bool NeedsPassResourceUsage() const { return false; }
    /// Whether indirect draws with the pipeline need their first vertex and first instance
    /// written ahead of their parameters.
    virtual bool NeedsDrawParametersCopyForDrawIndirect(const RenderPipelineBase* pipeline) const;
    /// Whether any pipeline may need it: then render passes are encoded apart and their indirect
    /// draws rewritten even without validation.
    virtual bool MayNeedDrawParametersCopyForDrawIndirect() const { return false; }

  protected:
    ~DeviceBase() override;

    void OnLastExternalRelease() override;

    /// Adds the backend's pending debug-layer messages to an error it handles.
    virtual void AppendDebugLayerMessages(ErrorData* error) {}

    virtual ResultOrError<Ref<BindGroupBase>> CreateBindGroupImpl(
        const WGPUBindGroupDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<BindGroupLayoutInternalBase>> CreateBindGroupLayoutImpl(
        const WGPUBindGroupLayoutDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<BufferBase>> CreateBufferImpl(
        const WGPUBufferDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<ExternalTextureBase>> CreateExternalTextureImpl(
        const WGPUExternalTextureDescriptor* descriptor);
    virtual ResultOrError<Ref<PipelineLayoutBase>> CreatePipelineLayoutImpl(
        const WGPUPipelineLayoutDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<QuerySetBase>> CreateQuerySetImpl(
        const WGPUQuerySetDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<SamplerBase>> CreateSamplerImpl(
        const WGPUSamplerDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<ShaderModuleBase>> CreateShaderModuleImpl(
        const WGPUShaderModuleDescriptor* descriptor,
        ShaderParseOutput* parse_result,
        CompilationMessages* compilation_messages) = 0;
    /// `previous` is the surface's swap chain before this one, or null.
    virtual ResultOrError<Ref<SwapChainBase>> CreateSwapChainImpl(
        Surface* surface,
        SwapChainBase* previous,
        const WGPUSwapChainDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<TextureViewBase>> CreateTextureViewImpl(
        TextureBase* texture,
        const WGPUTextureViewDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<ComputePipelineBase>> CreateUninitializedComputePipelineImpl(
        const WGPUComputePipelineDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<RenderPipelineBase>> CreateUninitializedRenderPipelineImpl(
        const WGPURenderPipelineDescriptor* descriptor) = 0;
    virtual ResultOrError<Ref<SharedTextureMemoryBase>> ImportSharedTextureMemoryImpl(
        const WGPUSharedTextureMemoryDescriptor* descriptor);
    virtual ResultOrError<Ref<SharedFenceBase>> ImportSharedFenceImpl(
        const WGPUSharedFenceDescriptor* descriptor);
    virtual void SetLabelImpl() {}
    virtual ResultOrError<WGPUTextureUsageFlags> GetSupportedSurfaceUsageImpl(
        const Surface* surface) = 0;
    virtual MaybeError TickImpl() = 0;
    virtual ResultOrError<Ref<PipelineCacheBase>> GetOrCreatePipelineCacheImpl(const CacheKey& key);
    virtual void InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                                    WGPUCreateComputePipelineAsyncCallback callback,
                                                    void* userdata);
    virtual void InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                                   WGPUCreateRenderPipelineAsyncCallback callback,
                                                   void* userdata);
    /// Releases the backend device once all GPU work has finished.
    virtual void DestroyImpl() = 0;
    virtual MaybeError CopyFromStagingToBufferImpl(BufferBase* source,
                                                   uint64_t source_offset,
                                                   BufferBase* destination,
                                                   uint64_t destination_offset,
                                                   uint64_t size) = 0;
    virtual MaybeError CopyFromStagingToTextureImpl(const BufferBase* source,
                                                    const WGPUTextureDataLayout& source_layout,
                                                    const TextureCopy& destination,
                                                    const WGPUExtent3D& copy_size) = 0;

  private:
    struct Caches;
    struct Callbacks {
        WGPUErrorCallback uncaptured_error = nullptr;
        void* uncaptured_error_userdata = nullptr;
        WGPULoggingCallback logging = nullptr;
        void* logging_userdata = nullptr;
        WGPUDeviceLostCallback device_lost = nullptr;
        void* device_lost_userdata = nullptr;
    };

    void SetState(State state) { state_.store(state, std::memory_order_release); }
    /// The liveness check, then the backend's import.
    ResultOrError<Ref<SharedTextureMemoryBase>> ImportSharedTextureMemory(
        const WGPUSharedTextureMemoryDescriptor* descriptor);
    ResultOrError<Ref<SharedFenceBase>> ImportSharedFence(
        const WGPUSharedFenceDescriptor* descriptor);
    void BuildCacheKey(const WGPUDeviceDescriptor* descriptor);
    void BuildWGSLExtensionAllowList();
    /// Queues a task on the current callback task manager.
    void QueueCallback(std::function<void()> function);
    MaybeError CreateInternalObjects();

    ResultOrError<Ref<ComputePipelineBase>> CreateComputePipelineInternal(
        Ref<ComputePipelineBase> pipeline);
    ResultOrError<Ref<RenderPipelineBase>> CreateRenderPipelineInternal(
        Ref<RenderPipelineBase> pipeline);

    // Guards the callbacks and the callback task manager reference, which errors reported from
    // encoders reach without the device lock.
    mutable std::mutex callbacks_mutex_;
    Callbacks callbacks_;
    ErrorScopeStack error_scopes_;
    Ref<AdapterBase> adapter_;
    std::unique_ptr<Caches> caches_;
    Ref<BindGroupLayoutBase> empty_bind_group_layout_;
    Ref<PipelineLayoutBase> empty_pipeline_layout_;
    Ref<TextureViewBase> external_texture_placeholder_view_;
    std::unique_ptr<AsyncTaskManager> async_task_manager_;
    Ref<QueueBase> queue_;
    std::mutex warnings_mutex_;
    std::unordered_set<std::string> warnings_;
    std::atomic<uint64_t> deprecation_warning_count_{0};
    std::atomic<State> state_{State::BeingCreated};
    std::array<ApiObjectList, kObjectTypeCount> object_lists_;
    TogglesState toggles_;
    uint64_t lazy_clear_count_ = 0;
    std::atomic<uint64_t> next_pipeline_compatibility_token_{1};
    CombinedLimits limits_;
    FeaturesSet enabled_features_;
    FormatTable format_table_;
    std::unordered_set<std::string> wgsl_extension_allow_list_;
    std::unique_ptr<InternalPipelineStore> internal_pipeline_store_;
    std::unique_ptr<DynamicUploader> dynamic_uploader_;
    Ref<CallbackTaskManager> callback_task_manager_;
    std::unique_ptr<platform::WorkerTaskPool> worker_task_pool_;
    std::string label_;
    CacheKey cache_key_;
    Ref<Mutex> mutex_;
};

/// Completes a pipeline descriptor: a descriptor without a layout gets the default layout, which
/// the result holds for as long as the copy points at it; with a layout the result is null.
ResultOrError<Ref<PipelineLayoutBase>> ValidateLayoutAndGetComputePipelineDescriptorWithDefaults(
    DeviceBase* device,
    const WGPUComputePipelineDescriptor& descriptor,
    WGPUComputePipelineDescriptor* output);
ResultOrError<Ref<PipelineLayoutBase>> ValidateLayoutAndGetRenderPipelineDescriptorWithDefaults(
    DeviceBase* device,
    const WGPURenderPipelineDescriptor& descriptor,
    WGPURenderPipelineDescriptor* output);

template <typename T, typename... Args>
bool DeviceBase::ConsumedError(vorn::Result<T, ErrorData> result,
                               T* output,
                               InternalErrorType additional_allowed,
                               std::string_view context,
                               const Args&... arguments) {
    if (result.IsError()) {
        std::unique_ptr<ErrorData> error = result.TakeError();
        if (error->GetType() == InternalErrorType::Validation) {
            error->AppendContext(context, arguments...);
        }
        ConsumeError(std::move(error), additional_allowed);
        return true;
    }
    *output = result.TakeValue();
    return false;
}

template <typename... Args>
bool DeviceBase::ConsumedError(MaybeError result,
                               InternalErrorType additional_allowed,
                               std::string_view context,
                               const Args&... arguments) {
    if (result.IsError()) {
        std::unique_ptr<ErrorData> error = result.TakeError();
        if (error->GetType() == InternalErrorType::Validation) {
            error->AppendContext(context, arguments...);
        }
        ConsumeError(std::move(error), additional_allowed);
        return true;
    }
    return false;
}

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_DEVICE_H_
