// The caches of a device: objects shared by content, the blob cache and pipeline caches.

#include "vorn/native/device.h"

#include <utility>

#include "vorn/native/attachment_state.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/blob.h"
#include "vorn/native/blob_cache.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device_caches.h"
#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/pipeline_cache.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/platform/histogram_timer.h"
#include "vorn/platform/platform.h"

namespace vorn::native {

// --- The content caches --------------------------------------------------------------------------

ResultOrError<Ref<BindGroupLayoutBase>> DeviceBase::GetOrCreateBindGroupLayout(
    const WGPUBindGroupLayoutDescriptor* descriptor,
    uint64_t pipeline_compatibility_token) {
    // The untracked blueprint serves only for hashing and comparing and is dropped on return. What
    // the cache shares is the internal layout: two requests whose blueprints compare equal get one
    // internal layout inside two separate outer objects.
    Ref<BindGroupLayoutInternalBase> blueprint = AcquireRef(new BindGroupLayoutInternalBase(
        this, descriptor, BindGroupLayoutInternalBase::Tracking::Untracked));
    blueprint->SetContentHash(blueprint->ComputeContentHash());
    Ref<BindGroupLayoutInternalBase> internal = caches_->bind_group_layouts.Find(blueprint.Get());
    if (internal == nullptr) {
        VORN_TRY_ASSIGN(internal, CreateBindGroupLayoutImpl(descriptor));
        // The new object takes the blueprint's hash so that a later equal blueprint finds it. The
        // hash has to be in place before Insert files the object.
        internal->SetContentHash(blueprint->GetContentHash());
        internal = caches_->bind_group_layouts.Insert(internal.Get()).first;
    }
    // A new outer layout is made on a hit as well as on a miss, because the label and the
    // compatibility token belong to this request and not to the shared internal layout.
    return AcquireRef(new BindGroupLayoutBase(this, descriptor->label, std::move(internal),
                                              pipeline_compatibility_token));
}

// There is no outer wrapper here, unlike for bind group layouts: callers with equal content hold
// references to one and the same object. The backend's hook runs only on a miss, and its failure
// leaves the cache unchanged.
ResultOrError<Ref<PipelineLayoutBase>> DeviceBase::GetOrCreatePipelineLayout(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    Ref<PipelineLayoutBase> blueprint = AcquireRef(
        new PipelineLayoutBase(this, descriptor, PipelineLayoutBase::Tracking::Untracked));
    blueprint->SetContentHash(blueprint->ComputeContentHash());
    if (Ref<PipelineLayoutBase> cached = caches_->pipeline_layouts.Find(blueprint.Get())) {
        return cached;
    }
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> layout, CreatePipelineLayoutImpl(descriptor));
    layout->SetContentHash(blueprint->GetContentHash());
    return caches_->pipeline_layouts.Insert(layout.Get()).first;
}

// The descriptor must not be null. CreateSampler puts the defaults in place of a null one first,
// so a null request and one that spells out the same defaults lead to equal blueprints.
ResultOrError<Ref<SamplerBase>> DeviceBase::GetOrCreateSampler(
    const WGPUSamplerDescriptor* descriptor) {
    Ref<SamplerBase> blueprint =
        AcquireRef(new SamplerBase(this, descriptor, SamplerBase::Tracking::Untracked));
    blueprint->SetContentHash(blueprint->ComputeContentHash());
    if (Ref<SamplerBase> cached = caches_->samplers.Find(blueprint.Get())) {
        return cached;
    }
    VORN_TRY_ASSIGN(Ref<SamplerBase> sampler, CreateSamplerImpl(descriptor));
    sampler->SetContentHash(blueprint->GetContentHash());
    return caches_->samplers.Insert(sampler.Get()).first;
}

namespace {

// On a miss the blueprint is copied and the copy is cached, so the blueprint itself never becomes
// the shared object. No step here reports an error, so the overloads below return a plain Ref.
Ref<AttachmentState> GetOrCreateAttachmentStateFrom(ContentLessObjectCache<AttachmentState>* cache,
                                                    Ref<AttachmentState> blueprint) {
    if (Ref<AttachmentState> cached = cache->Find(blueprint.Get())) {
        return cached;
    }
    Ref<AttachmentState> state = AcquireRef(new AttachmentState(*blueprint));
    return cache->Insert(state.Get()).first;
}

}  // namespace

// The three overloads use one cache, so a bundle encoder, a pipeline and a render pass whose
// states compare equal share a single object.
Ref<AttachmentState> DeviceBase::GetOrCreateAttachmentState(
    const WGPURenderBundleEncoderDescriptor* descriptor) {
    return GetOrCreateAttachmentStateFrom(&caches_->attachment_states,
                                          AcquireRef(new AttachmentState(this, descriptor)));
}

Ref<AttachmentState> DeviceBase::GetOrCreateAttachmentState(
    const WGPURenderPipelineDescriptor* descriptor,
    const PipelineLayoutBase* layout) {
    return GetOrCreateAttachmentStateFrom(
        &caches_->attachment_states, AcquireRef(new AttachmentState(this, descriptor, layout)));
}

Ref<AttachmentState> DeviceBase::GetOrCreateAttachmentState(
    const WGPURenderPassDescriptor* descriptor) {
    return GetOrCreateAttachmentStateFrom(&caches_->attachment_states,
                                          AcquireRef(new AttachmentState(this, descriptor)));
}

// The lookup comes before the parse, so a hit with validation skipped costs no parse. With
// validation on, CreateShaderModule has already filled parse_result.
ResultOrError<Ref<ShaderModuleBase>> DeviceBase::GetOrCreateShaderModule(
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    Ref<ShaderModuleBase> blueprint =
        AcquireRef(new ShaderModuleBase(this, descriptor, ShaderModuleBase::Tracking::Untracked));
    blueprint->SetContentHash(blueprint->ComputeContentHash());
    if (Ref<ShaderModuleBase> cached = caches_->shader_modules.Find(blueprint.Get())) {
        return cached;
    }
    if (!parse_result->HasParsedShader()) {
        // Validation was skipped; a module is still parsed before it is made.
        VORN_TRY(
            ValidateAndParseShaderModule(this, descriptor, parse_result, compilation_messages));
    }
    platform::HistogramTimer timer(GetPlatform());
    // The result stays unopened until both metrics are recorded, so failed creations are counted
    // too. Cache hits and parse failures return earlier and record neither.
    ResultOrError<Ref<ShaderModuleBase>> created =
        CreateShaderModuleImpl(descriptor, parse_result, compilation_messages);
    timer.Record("CreateShaderModuleUS");
    GetPlatform()->HistogramHook5("CreateShaderModuleSuccess", created.IsSuccess());
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module, std::move(created));
    module->SetContentHash(blueprint->GetContentHash());
    return caches_->shader_modules.Insert(module.Get()).first;
}

// --- Pipelines by content ------------------------------------------------------------------------

Ref<ComputePipelineBase> DeviceBase::GetCachedComputePipeline(ComputePipelineBase* blueprint) {
    // Gives null when no equal pipeline is cached, which the async entry points test for. The hash
    // is not set here, unlike in the functions above: the blueprint goes to Find as it comes.
    return caches_->compute_pipelines.Find(blueprint);
}

Ref<RenderPipelineBase> DeviceBase::GetCachedRenderPipeline(RenderPipelineBase* blueprint) {
    return caches_->render_pipelines.Find(blueprint);
}

Ref<ComputePipelineBase> DeviceBase::AddOrGetCachedComputePipeline(
    Ref<ComputePipelineBase> pipeline) {
    // Callers must go on with the returned pipeline and not the one they passed in, since the
    // cache decides which object is shared.
    return caches_->compute_pipelines.Insert(pipeline.Get()).first;
}

Ref<RenderPipelineBase> DeviceBase::AddOrGetCachedRenderPipeline(Ref<RenderPipelineBase> pipeline) {
    return caches_->render_pipelines.Insert(pipeline.Get()).first;
}

// --- The blob cache and pipeline caches ----------------------------------------------------------

BlobCache* DeviceBase::GetBlobCache() {
    // The toggle does not give a null cache here, it only changes the flag passed on. The load and
    // store below call through the result directly, so the instance has to return an object in
    // both cases.
    return GetInstance()->GetBlobCache(!IsToggleEnabled(Toggle::DisableBlobCache));
}

Blob DeviceBase::LoadCachedBlob(const CacheKey& key) {
    return GetBlobCache()->Load(key);
}

void DeviceBase::StoreCachedBlob(const CacheKey& key, const Blob& blob) {
    // Empty blobs are dropped, so an empty result from LoadCachedBlob is never something that was
    // stored through here.
    if (!blob.Empty()) {
        GetBlobCache()->Store(key, blob);
    }
}

ResultOrError<Ref<PipelineCacheBase>> DeviceBase::GetOrCreatePipelineCache(const CacheKey& key) {
    return GetOrCreatePipelineCacheImpl(key);
}

ResultOrError<Ref<PipelineCacheBase>> DeviceBase::GetOrCreatePipelineCacheImpl(
    const CacheKey& key) {
    // Only backends that keep native pipeline caches ask for one, and they override this.
    return VORN_INTERNAL_ERROR("%s has no pipeline cache.", this);
}

}  // namespace vorn::native
