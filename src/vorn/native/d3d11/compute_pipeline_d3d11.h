// ComputePipeline: a WebGPU compute pipeline as one Direct3D 11 compute shader.

#ifndef SRC_VORN_NATIVE_D3D11_COMPUTE_PIPELINE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_COMPUTE_PIPELINE_D3D11_H_

#include "vorn/native/compute_pipeline.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class CommandRecordingContext;
class Device;

/// Created uninitialised; `Initialize` runs once, on the caller's thread or a worker's.
class ComputePipeline final : public ComputePipelineBase {
  public:
    static Ref<ComputePipeline> Create(Device* device,
                                       const WGPUComputePipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                WGPUCreateComputePipelineAsyncCallback callback,
                                void* userdata);

    MaybeError Initialize() override;
    void ApplyNow(CommandRecordingContext* context);
    bool UsesNumWorkgroups() const;

  protected:
    ~ComputePipeline() override;

  private:
    using ComputePipelineBase::ComputePipelineBase;
    void SetLabelImpl() override;

    ComPtr<ID3D11ComputeShader> compute_shader_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_COMPUTE_PIPELINE_D3D11_H_
