// A device's object creation: the entry points, and the validation before the backend's hook.

#include "vorn/native/device.h"

#include <memory>
#include <utility>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/compilation_messages.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/formatters.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_bundle_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/surface.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/tracing.h"

namespace vorn::native {

namespace {

// Accepts a null descriptor because the failure paths below call it with whatever the application
// passed, and some descriptors are optional. The result can be null as well.
template <typename Descriptor>
const char* LabelOf(const Descriptor* descriptor) {
    return descriptor != nullptr ? descriptor->label : nullptr;
}

// The label a trace event names: the descriptor's, or "None".
template <typename Descriptor>
const char* TraceLabel(const Descriptor* descriptor) {
    const char* label = LabelOf(descriptor);
    // The null test has to come before the read of the first character. A null descriptor, a null
    // label and "" all give "None", while "blur" gives "blur".
    return label != nullptr && label[0] != '\0' ? label : "None";
}

}  // namespace

// --- Object creation: the API layer --------------------------------------------------------------

BindGroupBase* DeviceBase::APICreateBindGroup(const WGPUBindGroupDescriptor* descriptor) {
    // The pattern of the entry points that create an object: ConsumedError either fills result and
    // returns false, or takes the error and returns true. On an error the application gets an
    // error object instead of null. Detach gives up the local Ref without releasing it, so the
    // caller owns that reference and has to release it.
    Ref<BindGroupBase> result;
    if (ConsumedError(CreateBindGroup(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateBindGroup(%s).", this, descriptor)) {
        return BindGroupBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

BindGroupLayoutBase* DeviceBase::APICreateBindGroupLayout(
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    // On success the outer layout is new for this call even when its internal layout came from the
    // cache, so the caller's reference is to an object of its own.
    Ref<BindGroupLayoutBase> result;
    if (ConsumedError(CreateBindGroupLayout(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateBindGroupLayout(%s).", this, descriptor)) {
        return BindGroupLayoutBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

CommandEncoder* DeviceBase::APICreateCommandEncoder(
    const WGPUCommandEncoderDescriptor* descriptor) {
    // A null descriptor is valid here: CreateCommandEncoder replaces it with a zeroed one, and
    // LabelOf copes with it if creation fails for another reason.
    Ref<CommandEncoder> result;
    if (ConsumedError(CreateCommandEncoder(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateCommandEncoder(%s).", this, descriptor)) {
        return CommandEncoder::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

ComputePipelineBase* DeviceBase::APICreateComputePipeline(
    const WGPUComputePipelineDescriptor* descriptor) {
    VORN_TRACE_EVENT1(GetPlatform(), kGeneral, "DeviceBase::APICreateComputePipeline", "label",
                      TraceLabel(descriptor));
    // The synchronous path reports failure through the device's error handling and an error
    // pipeline. APICreateComputePipelineAsync sends its errors to the callback instead.
    Ref<ComputePipelineBase> result;
    if (ConsumedError(CreateComputePipeline(descriptor), &result, InternalErrorType::Internal,
                      "calling %s.CreateComputePipeline(%s).", this, descriptor)) {
        return ComputePipelineBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

ExternalTextureBase* DeviceBase::APICreateExternalTexture(
    const WGPUExternalTextureDescriptor* descriptor) {
    Ref<ExternalTextureBase> result;
    if (ConsumedError(CreateExternalTexture(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateExternalTexture(%s).", this, descriptor)) {
        // Unlike most error objects here, this one carries no label.
        return ExternalTextureBase::MakeError(this).Detach();
    }
    return result.Detach();
}

PipelineLayoutBase* DeviceBase::APICreatePipelineLayout(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    // The returned layout may be shared with earlier callers through the cache. Each call still
    // hands out a reference of its own, so each caller releases once.
    Ref<PipelineLayoutBase> result;
    if (ConsumedError(CreatePipelineLayout(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreatePipelineLayout(%s).", this, descriptor)) {
        return PipelineLayoutBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

QuerySetBase* DeviceBase::APICreateQuerySet(const WGPUQuerySetDescriptor* descriptor) {
    Ref<QuerySetBase> result;
    if (ConsumedError(CreateQuerySet(descriptor), &result, InternalErrorType::OutOfMemory,
                      "calling %s.CreateQuerySet(%s).", this, descriptor)) {
        // The error query set is built from the whole descriptor and not just its label, so it can
        // still answer with the values the application asked for.
        return QuerySetBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

RenderBundleEncoder* DeviceBase::APICreateRenderBundleEncoder(
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    Ref<RenderBundleEncoder> result;
    if (ConsumedError(CreateRenderBundleEncoder(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateRenderBundleEncoder(%s).", this, descriptor)) {
        // This path also serves a null descriptor, which CreateRenderBundleEncoder refuses:
        // LabelOf then passes a null label on to the error encoder.
        return RenderBundleEncoder::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

RenderPipelineBase* DeviceBase::APICreateRenderPipeline(
    const WGPURenderPipelineDescriptor* descriptor) {
    VORN_TRACE_EVENT1(GetPlatform(), kGeneral, "DeviceBase::APICreateRenderPipeline", "label",
                      TraceLabel(descriptor));
    // As for compute pipelines, failure here gives an error pipeline at once, with no callback
    // involved.
    Ref<RenderPipelineBase> result;
    if (ConsumedError(CreateRenderPipeline(descriptor), &result, InternalErrorType::Internal,
                      "calling %s.CreateRenderPipeline(%s).", this, descriptor)) {
        return RenderPipelineBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

SamplerBase* DeviceBase::APICreateSampler(const WGPUSamplerDescriptor* descriptor) {
    // A null descriptor asks for the default sampler and is no error, so the failure branch must
    // not read the label from it directly.
    Ref<SamplerBase> result;
    if (ConsumedError(CreateSampler(descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateSampler(%s).", this, descriptor)) {
        return SamplerBase::MakeError(this, LabelOf(descriptor)).Detach();
    }
    return result.Detach();
}

ShaderModuleBase* DeviceBase::APICreateShaderModule(const WGPUShaderModuleDescriptor* descriptor) {
    VORN_TRACE_EVENT1(GetPlatform(), kGeneral, "DeviceBase::APICreateShaderModule", "label",
                      TraceLabel(descriptor));
    // The messages are made before the creation because parsing writes into them on success and on
    // failure alike. The creation only borrows the pointer; ownership moves to the module
    // afterwards.
    auto messages = std::make_unique<CompilationMessages>();
    Ref<ShaderModuleBase> result;
    if (ConsumedError(CreateShaderModule(descriptor, messages.get()), &result,
                      InternalErrorType::None, "calling %s.CreateShaderModule(%s).", this,
                      descriptor)) {
        // Assigns instead of returning, unlike the other entry points, so that the error module
        // also passes through the transfer of messages below.
        result = ShaderModuleBase::MakeError(this, LabelOf(descriptor));
    }
    // The messages of a failed creation stay readable from the error module.
    result->TakeCompilationMessages(std::move(messages));
    return result.Detach();
}

SwapChainBase* DeviceBase::APICreateSwapChain(Surface* surface,
                                              const WGPUSwapChainDescriptor* descriptor) {
    // A failed call can still have an effect: once the backend's hook has been reached, the
    // surface's previous swap chain is detached even though an error swap chain is returned.
    Ref<SwapChainBase> result;
    if (ConsumedError(CreateSwapChain(surface, descriptor), &result, InternalErrorType::None,
                      "calling %s.CreateSwapChain(%s).", this, descriptor)) {
        return SwapChainBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

TextureBase* DeviceBase::APICreateTexture(const WGPUTextureDescriptor* descriptor) {
    Ref<TextureBase> result;
    if (ConsumedError(CreateTexture(descriptor), &result, InternalErrorType::OutOfMemory,
                      "calling %s.CreateTexture(%s).", this, descriptor)) {
        // The error texture receives the whole descriptor, as the error query set does, and
        // APICreateErrorTexture builds its result in the same way.
        return TextureBase::MakeError(this, descriptor).Detach();
    }
    return result.Detach();
}

void DeviceBase::APICreateComputePipelineAsync(const WGPUComputePipelineDescriptor* descriptor,
                                               WGPUCreateComputePipelineAsyncCallback callback,
                                               void* userdata) {
    VORN_TRACE_EVENT1(GetPlatform(), kGeneral, "DeviceBase::APICreateComputePipelineAsync", "label",
                      TraceLabel(descriptor));
    // The first stage runs at once and yields a pipeline that is not initialized yet. That is
    // enough to serve as the blueprint for the cache lookup below, so a hit skips the
    // initialization.
    ResultOrError<Ref<ComputePipelineBase>> result = CreateUninitializedComputePipeline(descriptor);
    if (result.IsError()) {
        // The error goes to the callback task and not through ConsumedError, so this function
        // itself raises no error on the device.
        AddComputePipelineAsyncCallbackTask(result.TakeError(), LabelOf(descriptor), callback,
                                            userdata);
        return;
    }
    Ref<ComputePipelineBase> pipeline = result.TakeValue();
    if (Ref<ComputePipelineBase> cached = GetCachedComputePipeline(pipeline.Get())) {
        // Even a hit is answered through the queue, so the callback does not run inside this call.
        // The captured Ref keeps the pipeline alive until then, and Detach passes that reference
        // to the application. The lambda is mutable because Detach changes its captured copy.
        QueueCallback([callback, cached, userdata]() mutable {
            callback(WGPUCreatePipelineAsyncStatus_Success,
                     reinterpret_cast<WGPUComputePipeline>(cached.Detach()), "", userdata);
        });
        return;
    }
    // On a miss the pipeline is moved away and must not be used here afterwards. From this point
    // the callee is responsible for answering the callback.
    InitializeComputePipelineAsyncImpl(std::move(pipeline), callback, userdata);
}

void DeviceBase::APICreateRenderPipelineAsync(const WGPURenderPipelineDescriptor* descriptor,
                                              WGPUCreateRenderPipelineAsyncCallback callback,
                                              void* userdata) {
    VORN_TRACE_EVENT1(GetPlatform(), kGeneral, "DeviceBase::APICreateRenderPipelineAsync", "label",
                      TraceLabel(descriptor));
    // Follows the same three ways out as the compute version: an error task, a queued cache hit,
    // or initialization. Each leaves the callback to be answered once, so a new early return has
    // to arrange for that too.
    ResultOrError<Ref<RenderPipelineBase>> result = CreateUninitializedRenderPipeline(descriptor);
    if (result.IsError()) {
        AddRenderPipelineAsyncCallbackTask(result.TakeError(), LabelOf(descriptor), callback,
                                           userdata);
        return;
    }
    Ref<RenderPipelineBase> pipeline = result.TakeValue();
    if (Ref<RenderPipelineBase> cached = GetCachedRenderPipeline(pipeline.Get())) {
        // The lambda holds its own copy of the Ref, since the local one ends when this function
        // returns, before the queued callback uses the pipeline.
        QueueCallback([callback, cached, userdata]() mutable {
            callback(WGPUCreatePipelineAsyncStatus_Success,
                     reinterpret_cast<WGPURenderPipeline>(cached.Detach()), "", userdata);
        });
        return;
    }
    InitializeRenderPipelineAsyncImpl(std::move(pipeline), callback, userdata);
}

WGPUTextureUsageFlags DeviceBase::APIGetSupportedSurfaceUsage(Surface* surface) {
    // Failure and a surface that supports no usage look the same to the caller: both give None.
    // Only the error raised on the device tells them apart.
    WGPUTextureUsageFlags usage = WGPUTextureUsage_None;
    if (ConsumedError(GetSupportedSurfaceUsage(surface), &usage, InternalErrorType::None,
                      "calling %s.GetSupportedSurfaceUsage().", this)) {
        return WGPUTextureUsage_None;
    }
    return usage;
}

ShaderModuleBase* DeviceBase::APICreateErrorShaderModule(
    const WGPUShaderModuleDescriptor* descriptor,
    const char* error_message) {
    // Creation is not attempted: the result is an error module whatever the descriptor holds. The
    // given text becomes its single message, and a null text becomes an empty one.
    Ref<ShaderModuleBase> module = ShaderModuleBase::MakeError(this, LabelOf(descriptor));
    auto messages = std::make_unique<CompilationMessages>();
    messages->AddMessage(error_message != nullptr ? error_message : "",
                         WGPUCompilationMessageType_Error);
    module->TakeCompilationMessages(std::move(messages));
    // The error is raised as if CreateShaderModule itself had failed, so the application sees both
    // a validation error and a module with a readable message.
    ConsumeError(
        VORN_VALIDATION_ERROR("Error in calling %s.CreateShaderModule(%s).", this, descriptor));
    return module.Detach();
}

TextureBase* DeviceBase::APICreateErrorTexture(const WGPUTextureDescriptor* descriptor) {
    // Raises no error on the device, in contrast to APICreateErrorShaderModule; only the error
    // object is made.
    return TextureBase::MakeError(this, descriptor).Detach();
}

ExternalTextureBase* DeviceBase::APICreateErrorExternalTexture() {
    return ExternalTextureBase::MakeError(this).Detach();
}

void DeviceBase::APIValidateTextureDescriptor(const WGPUTextureDescriptor* descriptor) {
    // Checks without creating anything. It does not ask IsValidationEnabled, so the descriptor is
    // checked even on a device that skips validation elsewhere.
    MaybeError result = ValidateTextureDescriptor(this, descriptor);
    if (result.IsError()) {
        HandleError(result.TakeError());
    }
}

// --- Object creation: the internal layer ---------------------------------------------------------

ResultOrError<Ref<BindGroupBase>> DeviceBase::CreateBindGroup(
    const WGPUBindGroupDescriptor* descriptor,
    UsageValidationMode mode) {
    // The check that the device is alive stands outside the validation switch, here and in the
    // functions below. Skipping validation therefore never lets a creation go ahead on a device
    // that fails it.
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateBindGroupDescriptor(this, descriptor, mode),
                         "validating %s against %s", descriptor,
                         reinterpret_cast<const BindGroupLayoutBase*>(descriptor->layout));
    }
    // Bind groups are not looked up by content: two calls with the same descriptor reach the
    // backend twice.
    VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group, CreateBindGroupImpl(descriptor));
    return bind_group;
}

ResultOrError<Ref<BindGroupLayoutBase>> DeviceBase::CreateBindGroupLayout(
    const WGPUBindGroupLayoutDescriptor* descriptor,
    bool allow_internal_binding) {
    // allow_internal_binding matters only to the validation. With validation skipped it has no
    // effect, and it is not part of the cache lookup.
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(
            ValidateBindGroupLayoutDescriptor(this, descriptor, allow_internal_binding),
            "validating %s", descriptor);
    }
    // Token 0 is what layouts made through this path carry; callers that need another one have to
    // call GetOrCreateBindGroupLayout themselves.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, GetOrCreateBindGroupLayout(descriptor, 0));
    return layout;
}

ResultOrError<Ref<CommandEncoder>> DeviceBase::CreateCommandEncoder(
    const WGPUCommandEncoderDescriptor* descriptor) {
    // Declared outside the branch because descriptor may point to it until the function returns.
    WGPUCommandEncoderDescriptor defaults = {};
    if (descriptor == nullptr) {
        descriptor = &defaults;
    }
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY(ValidateCommandEncoderDescriptor(this, descriptor));
    }
    // An encoder has no backend hook at this level; it is made directly by its own class.
    return CommandEncoder::Create(this, descriptor);
}

ResultOrError<Ref<PipelineLayoutBase>> DeviceBase::CreatePipelineLayout(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY(ValidatePipelineLayoutDescriptor(this, descriptor));
    }
    // Validation comes before the lookup, so a descriptor is checked on each call even when an
    // equal layout is already cached.
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> layout, GetOrCreatePipelineLayout(descriptor));
    return layout;
}

ResultOrError<Ref<QuerySetBase>> DeviceBase::CreateQuerySet(
    const WGPUQuerySetDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateQuerySetDescriptor(this, descriptor), "validating %s", descriptor);
    }
    // Goes straight to the backend, since query sets are not shared by content.
    VORN_TRY_ASSIGN(Ref<QuerySetBase> query_set, CreateQuerySetImpl(descriptor));
    return query_set;
}

ResultOrError<Ref<TextureViewBase>> DeviceBase::CreateImplicitMSAARenderTextureViewFor(
    const TextureBase* texture,
    uint32_t sample_count) {
    // Builds a multisampled partner for a render target: same format, width and height, but one
    // layer and one mip level. For an 800 by 600 texture and a sample_count of 4 this asks for 800
    // by 600 by 1 with 4 samples.
    WGPUTextureDescriptor descriptor = {};
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.format = texture->GetFormat().format;
    descriptor.size = {texture->GetWidth(), texture->GetHeight(), 1};
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = sample_count;
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    // The transient usage is added only where the feature is enabled; otherwise the texture is a
    // plain render attachment.
    if (HasFeature(Feature::TransientAttachments)) {
        descriptor.usage |= WGPUTextureUsage_TransientAttachment;
    }
    // Goes through CreateTexture and CreateTextureView, not the backend hooks, so this internal
    // texture passes the same checks as an application's. The view gets no descriptor, so its
    // values are the defaults derived from the texture. Only the view is returned.
    VORN_TRY_ASSIGN(Ref<TextureBase> multisampled, CreateTexture(&descriptor));
    VORN_TRY_ASSIGN(Ref<TextureViewBase> view, CreateTextureView(multisampled.Get()));
    return view;
}

ResultOrError<Ref<RenderBundleEncoder>> DeviceBase::CreateRenderBundleEncoder(
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    // A null descriptor has no default here, unlike for command encoders and samplers, so it is
    // refused even when validation is skipped.
    VORN_INVALID_IF(descriptor == nullptr, "The render bundle encoder descriptor is missing.");
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateRenderBundleEncoderDescriptor(this, descriptor),
                         "validating render bundle encoder descriptor.");
    }
    return RenderBundleEncoder::Create(this, descriptor);
}

ResultOrError<Ref<SamplerBase>> DeviceBase::CreateSampler(const WGPUSamplerDescriptor* descriptor) {
    // The defaults come from a helper and are not simply zeroed as for command encoders. They are
    // filled in before validation, so a null descriptor is checked and cached like a written one.
    WGPUSamplerDescriptor defaults = DefaultSamplerDescriptor();
    if (descriptor == nullptr) {
        descriptor = &defaults;
    }
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateSamplerDescriptor(this, descriptor), "validating %s", descriptor);
    }
    VORN_TRY_ASSIGN(Ref<SamplerBase> sampler, GetOrCreateSampler(descriptor));
    return sampler;
}

ResultOrError<Ref<ShaderModuleBase>> DeviceBase::CreateShaderModule(
    const WGPUShaderModuleDescriptor* descriptor,
    CompilationMessages* compilation_messages) {
    VORN_TRY(ValidateIsAlive());
    // The module's copies of its source, their parse and their reflection grow with the source:
    // when they find no memory, the creation fails as it does when its compile finds none.
    const auto create = [&]() -> ResultOrError<Ref<ShaderModuleBase>> {
        // Stays empty when validation is skipped; GetOrCreateShaderModule then does the parse
        // itself, and only if the module is not cached. It lives inside the lambda so that its
        // memory is within the guarded part and is freed when the lambda ends.
        ShaderParseOutput parse_result;
        if (IsValidationEnabled()) {
            VORN_TRY_CONTEXT(
                ValidateAndParseShaderModule(this, descriptor, &parse_result, compilation_messages),
                "validating %s", descriptor);
        }
        VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                        GetOrCreateShaderModule(descriptor, &parse_result, compilation_messages));
        return module;
    };
    // The lambda captures the arguments by reference, so it has to run before this function
    // returns and must not be kept.
    return CreateWithinMemory(InternalErrorType::Validation, kShaderModuleOutOfMemory, create);
}

ResultOrError<Ref<SwapChainBase>> DeviceBase::CreateSwapChain(
    Surface* surface,
    const WGPUSwapChainDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    // The surface is an optional argument of the C function, but there is nothing to present to
    // without one; checked even when validation is skipped, since everything below reads it.
    VORN_INVALID_IF(surface == nullptr, "A swap chain needs a surface and none was given.");
    VORN_INVALID_IF(descriptor == nullptr, "The swap chain descriptor is missing.");
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateSwapChainDescriptor(this, surface, descriptor), "validating %s",
                         descriptor);
    }
    // The Ref keeps the old swap chain alive until it is detached below. It is null when the
    // surface has none. A failure in the checks above returns before this point and leaves the old
    // swap chain attached.
    Ref<SwapChainBase> previous = surface->GetAttachedSwapChain();
    // The result is kept unopened: returning on an error here would skip the detaching below. The
    // old swap chain is still attached while the backend's hook runs and receives it.
    ResultOrError<Ref<SwapChainBase>> created =
        CreateSwapChainImpl(surface, previous.Get(), descriptor);
    // A newer swap chain takes the surface over, whether or not it could be made.
    if (previous != nullptr) {
        previous->DetachFromSurface();
    }
    // Only now is a failure returned. The new swap chain is marked and attached to the surface
    // only on success, after the old one has been detached.
    VORN_TRY_ASSIGN(Ref<SwapChainBase> swap_chain, std::move(created));
    swap_chain->SetIsAttached();
    surface->SetAttachedSwapChain(swap_chain.Get());
    return swap_chain;
}

ResultOrError<Ref<TextureBase>> DeviceBase::CreateTexture(const WGPUTextureDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateTextureDescriptor(this, descriptor), "validating %s.", descriptor);
    }
    // Textures are made anew on each call. Internal callers, such as the placeholder below, come
    // through here too and so need a descriptor that passes validation.
    VORN_TRY_ASSIGN(Ref<TextureBase> texture, CreateTextureImpl(descriptor));
    return texture;
}

ResultOrError<Ref<TextureViewBase>> DeviceBase::CreateTextureView(
    TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    // Checked even when validation is skipped, because the defaults on the next step are derived
    // from the texture.
    VORN_TRY(ValidateObject(texture));
    // The defaults are applied before validation, so the validation and the backend see the same
    // complete values. Filling them in can fail on its own, and that error is returned with
    // validation off as well.
    VORN_TRY_ASSIGN(WGPUTextureViewDescriptor with_defaults,
                    GetTextureViewDescriptorWithDefaults(texture, descriptor));
    if (IsValidationEnabled()) {
        const WGPUTextureViewDescriptor* applied = &with_defaults;
        VORN_TRY_CONTEXT(ValidateTextureViewDescriptor(this, texture, applied),
                         "validating %s against %s.", applied,
                         static_cast<const TextureBase*>(texture));
    }
    // The backend receives a pointer to a local copy, which is gone after this function; a view
    // must not keep the pointer.
    VORN_TRY_ASSIGN(Ref<TextureViewBase> view, CreateTextureViewImpl(texture, &with_defaults));
    return view;
}

ResultOrError<Ref<ExternalTextureBase>> DeviceBase::CreateExternalTexture(
    const WGPUExternalTextureDescriptor* descriptor) {
    VORN_TRY(ValidateIsAlive());
    if (IsValidationEnabled()) {
        VORN_TRY_CONTEXT(ValidateExternalTextureDescriptor(this, descriptor), "validating %s",
                         descriptor);
    }
    VORN_TRY_ASSIGN(Ref<ExternalTextureBase> texture, CreateExternalTextureImpl(descriptor));
    return texture;
}

ResultOrError<Ref<ExternalTextureBase>> DeviceBase::CreateExternalTextureImpl(
    const WGPUExternalTextureDescriptor* descriptor) {
    // This version makes the external texture through the frontend class itself, with no backend
    // step in this function.
    return ExternalTextureBase::Create(this, descriptor);
}

ResultOrError<Ref<TextureViewBase>>
DeviceBase::GetOrCreatePlaceholderTextureViewForExternalTexture() {
    // Made on first use and then kept by the device, so later calls return the same view without
    // creating anything.
    if (external_texture_placeholder_view_ == nullptr) {
        WGPUTextureDescriptor texture_descriptor = {};
        texture_descriptor.label = "Vorn_External_Texture_Placeholder_Texture";
        texture_descriptor.dimension = WGPUTextureDimension_2D;
        texture_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        texture_descriptor.size = {1, 1, 1};
        texture_descriptor.mipLevelCount = 1;
        texture_descriptor.sampleCount = 1;
        texture_descriptor.usage = WGPUTextureUsage_TextureBinding;
        VORN_TRY_ASSIGN(Ref<TextureBase> texture, CreateTexture(&texture_descriptor));
        WGPUTextureViewDescriptor view_descriptor = {};
        view_descriptor.label = "Vorn_External_Texture_Placeholder_Texture_View";
        view_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        view_descriptor.dimension = WGPUTextureViewDimension_2D;
        view_descriptor.mipLevelCount = 1;
        view_descriptor.arrayLayerCount = 1;
        view_descriptor.aspect = WGPUTextureAspect_All;
        // The member is assigned in the last step. If the texture or the view fails, it stays null
        // and the next call tries again from the start.
        VORN_TRY_ASSIGN(external_texture_placeholder_view_,
                        CreateTextureView(texture.Get(), &view_descriptor));
    }
    return external_texture_placeholder_view_;
}

ResultOrError<WGPUTextureUsageFlags> DeviceBase::GetSupportedSurfaceUsage(const Surface* surface) {
    VORN_TRY(ValidateIsAlive());
    // The feature is demanded only while validation is on; with validation skipped the query
    // reaches the backend without it.
    VORN_INVALID_IF(IsValidationEnabled() && !HasFeature(Feature::SurfaceCapabilities),
                    "%s is not enabled.", wgpu::FeatureName::SurfaceCapabilities);
    return GetSupportedSurfaceUsageImpl(surface);
}

}  // namespace vorn::native
