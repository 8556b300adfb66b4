// ComputePipeline: a WebGPU compute pipeline as one Direct3D 11 compute shader.

#include "vorn/native/d3d11/compute_pipeline_d3d11.h"

#include <utility>

#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/d3d11/shader_module_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"
#include "vorn/native/entry_point_metadata.h"

namespace vorn::native::d3d11 {

// Turns a WebGPU compute pipeline into one Direct3D 11 compute shader and binds it on request.
// Create returns an object without a shader; Initialize, called directly or through the task of
// InitializeAsync, compiles and creates it, and has to succeed before ApplyNow can bind it.
Ref<ComputePipeline> ComputePipeline::Create(Device* device,
                                             const WGPUComputePipelineDescriptor* descriptor) {
    return AcquireRef(new ComputePipeline(device, descriptor));
}

void ComputePipeline::InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                      WGPUCreateComputePipelineAsyncCallback callback,
                                      void* userdata) {
    // The task takes over the pipeline reference, which keeps the pipeline alive until the work is
    // done.
    CreateComputePipelineAsyncTask::RunAsync(
        std::make_unique<CreateComputePipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

ComputePipeline::~ComputePipeline() = default;

MaybeError ComputePipeline::Initialize() {
    auto* device = static_cast<Device*>(GetDevice());
    const ProgrammableStage& stage = GetStage(SingleShaderStage::Compute);
    VORN_TRY_ASSIGN(d3d::CompiledShader compiled,
                    static_cast<ShaderModule*>(stage.module.Get())
                        ->Compile(stage, 2, static_cast<const PipelineLayout*>(GetLayout()),
                                  FXCCompileFlags(device), std::nullopt));
    // Dropped before its address is passed as the output, so a failed creation leaves null and not
    // an earlier shader.
    compute_shader_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D11Device5()->CreateComputeShader(
            compiled.shaderBlob.Data(), compiled.shaderBlob.Size(), nullptr, &compute_shader_),
        "D3D11 create compute shader"));
    // The name is attached to the shader object, so this has to follow its creation.
    SetLabelImpl();
    return {};
}

void ComputePipeline::ApplyNow(CommandRecordingContext* context) {
    // Sets the shader alone; views, samplers and constant buffers are bound elsewhere.
    context->GetD3D11DeviceContext4()->CSSetShader(compute_shader_.Get(), nullptr, 0);
}

bool ComputePipeline::UsesNumWorkgroups() const {
    // HLSL has no builtin for the dispatch's group counts, so a shader that reads them needs them
    // supplied in a constant buffer.
    return GetStage(SingleShaderStage::Compute).metadata->usesNumWorkgroups;
}

void ComputePipeline::SetLabelImpl() {
    SetDebugName(GetDevice(), compute_shader_.Get(), "Vorn_ComputePipeline", GetLabel());
}

}  // namespace vorn::native::d3d11
