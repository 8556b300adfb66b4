// ComputePipeline: a compute pipeline as one Direct3D 12 pipeline state, with the compile-flag
// rule and the driver-blob cache sequence that the render pipeline shares.

#include "vorn/native/d3d12/compute_pipeline_d3d12.h"

#include <memory>
#include <utility>

#include "vorn/native/cache_key.h"
#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/d3d/compile_shader_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/cache_key_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/shader_module_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"
#include "vorn/native/toggles.h"
#include "vorn/platform/histogram_timer.h"

namespace vorn::native::d3d12 {
namespace {

// Turns a compute stage and its layout into a native pipeline state, reusing the driver's compiled
// blob where one is stored. Initialize chooses the compile flags, compiles the shader, describes
// the pipeline, and derives the cache key from that description before asking for the state. The
// cache sequence calls back into a creation function, at most twice, and treats the result code
// below as the one failure worth a second attempt. On destruction the state is handed to the
// device so that submitted work can finish with it.
constexpr HRESULT kDriverVersionMismatch = static_cast<HRESULT>(0x887E0002);

}  // namespace

// With all four toggles off, the result is row-major packing, IEEE strictness and optimization
// level 0. UseDXC or FxcOptimizations removes the last of these, and EmitHLSLDebugSymbols adds
// debug data and skips optimization.
uint32_t ComputeCompileFlags(const Device* device) {
    uint32_t flags = D3DCOMPILE_PACK_MATRIX_ROW_MAJOR;
    if (!device->IsToggleEnabled(Toggle::D3DDisableIEEEStrictness)) {
        flags |= D3DCOMPILE_IEEE_STRICTNESS;
    }
    if (device->IsToggleEnabled(Toggle::EmitHLSLDebugSymbols)) {
        flags |= D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION;
    }
    if (!device->IsToggleEnabled(Toggle::UseDXC) &&
        !device->IsToggleEnabled(Toggle::FxcOptimizations)) {
        flags |= D3DCOMPILE_OPTIMIZATION_LEVEL0;
    }
    return flags;
}

MaybeError CreatePipelineStateThroughCache(
    Device* device,
    const CacheKey& key,
    const PipelineStateCreation& texts,
    const std::function<HRESULT(D3D12_CACHED_PIPELINE_STATE)>& create,
    ComPtr<ID3D12PipelineState>* pipeline_state) {
    D3D12_CACHED_PIPELINE_STATE cached = {};
    // The cached state only points into this blob, so the blob must live until the last call of
    // create.
    Blob blob = device->LoadCachedBlob(key);
    if (!blob.Empty()) {
        cached = {blob.Data(), blob.Size()};
    }
    platform::HistogramTimer timer(device->GetPlatform());
    pipeline_state->Reset();
    HRESULT result = create(cached);
    // Retried only if a blob was actually passed. Emptying cached also sends the rest of the
    // function down the miss path, so the refused blob's key receives a fresh one. Any other
    // failure, with or without a blob, goes to the check below and is returned.
    if (cached.pCachedBlob != nullptr && result == kDriverVersionMismatch) {
        cached = {};
        // Restarted so that the refused attempt does not count towards the recorded creation time.
        timer.Reset();
        pipeline_state->Reset();
        result = create(cached);
    }
    VORN_TRY(d3d::CheckHRESULTImpl(result, texts.errorContext));
    // A pointer still set here means that the driver accepted the stored blob, so there is nothing
    // new to store.
    if (cached.pCachedBlob != nullptr) {
        timer.Record(texts.hitHistogram);
        return {};
    }
    timer.Record(texts.missHistogram);
    ComPtr<ID3DBlob> driver_blob;
    // A failure here fails the whole call, even though the pipeline state itself has already been
    // created.
    VORN_TRY(d3d::CheckHRESULTImpl((*pipeline_state)->GetCachedBlob(&driver_blob),
                                   texts.getBlobContext));
    device->StoreCachedBlob(key, CreateBlob(std::move(driver_blob)));
    return {};
}

// The object has no native state yet; pipeline_state_ stays null until Initialize runs.
Ref<ComputePipeline> ComputePipeline::Create(Device* device,
                                             const WGPUComputePipelineDescriptor* descriptor) {
    return AcquireRef(new ComputePipeline(device, descriptor));
}

void ComputePipeline::InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                      WGPUCreateComputePipelineAsyncCallback callback,
                                      void* userdata) {
    CreateComputePipelineAsyncTask::RunAsync(
        std::make_unique<CreateComputePipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

ComputePipeline::ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor)
    : ComputePipelineBase(device, descriptor) {}

ComputePipeline::~ComputePipeline() = default;

MaybeError ComputePipeline::Initialize() {
    auto* device = static_cast<Device*>(GetDevice());
    const auto* layout = static_cast<const PipelineLayout*>(GetLayout());
    uint32_t flags = ComputeCompileFlags(device);
    const ProgrammableStage& stage = GetStage(SingleShaderStage::Compute);
    VORN_TRY_ASSIGN(d3d::CompiledShader compiled,
                    static_cast<ShaderModule*>(stage.module.Get())
                        ->Compile(stage, 2, layout, flags, std::nullopt));

    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = layout->GetRootSignature();
    // This borrows the bytecode's memory, so compiled has to stay in scope until the pipeline
    // state is created.
    desc.CS = {compiled.shaderBlob.Data(), compiled.shaderBlob.Size()};
    desc.NodeMask = 0;
    desc.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;

    CacheKey* key = GetMutableCacheKey();
    // The key is taken while CachedPSO is still zero. It must not depend on the stored blob,
    // because it is what finds that blob.
    stream::StreamIn(key, desc);
    ID3DBlob* root_signature_blob = layout->GetRootSignatureBlob();
    // The presence byte keeps the two cases apart in the key: 1 is followed by the root
    // signature's serialized bytes, 0 by nothing.
    stream::StreamIn(key, uint8_t{root_signature_blob != nullptr});
    if (root_signature_blob != nullptr) {
        stream::StreamIn(key, *root_signature_blob);
    }

    ID3D12Device* native = device->GetD3D12Device();
    VORN_TRY(CreatePipelineStateThroughCache(
        device, *key,
        {"D3D12 creating pipeline state", "D3D12.CreateComputePipelineState.CacheHit",
         "D3D12.CreateComputePipelineState.CacheMiss",
         "D3D12 compute pipeline state get cached blob"},
        [&](D3D12_CACHED_PIPELINE_STATE cached) {
            // Set on each attempt, so the empty state of a retry overwrites the blob that was
            // refused before.
            desc.CachedPSO = cached;
            return native->CreateComputePipelineState(&desc, IID_PPV_ARGS(&pipeline_state_));
        },
        &pipeline_state_));
    // The name is applied to the native object, so this has to follow the creation.
    SetLabelImpl();
    return {};
}

bool ComputePipeline::UsesNumWorkgroups() const {
    return GetStage(SingleShaderStage::Compute).metadata->usesNumWorkgroups;
}

// D3D12 ties a command signature that changes root arguments to one root signature, so the variant
// with workgroup counts comes from the layout, while the plain dispatch signature is shared
// through the device.
ResultOrError<ID3D12CommandSignature*> ComputePipeline::GetDispatchIndirectCommandSignature() {
    if (UsesNumWorkgroups()) {
        auto* layout = static_cast<PipelineLayout*>(const_cast<PipelineLayoutBase*>(GetLayout()));
        return layout->GetDispatchIndirectCommandSignatureWithNumWorkgroups();
    }
    return static_cast<Device*>(GetDevice())->GetDispatchIndirectSignature();
}

void ComputePipeline::SetLabelImpl() {
    ApplyDebugName(GetDevice(), pipeline_state_.Get(), "Vorn_ComputePipeline", GetLabel());
}

// Command lists do not keep pipeline states alive in D3D12, so the device receives a reference of
// its own. The pointer is null if creation never succeeded, and then there is nothing to keep.
void ComputePipeline::DestroyImpl() {
    ComputePipelineBase::DestroyImpl();
    if (pipeline_state_ != nullptr) {
        static_cast<Device*>(GetDevice())->KeepUntilCompleted(ComPtr<IUnknown>(pipeline_state_));
    }
}

}  // namespace vorn::native::d3d12
