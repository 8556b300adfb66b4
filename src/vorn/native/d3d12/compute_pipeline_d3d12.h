// ComputePipeline: a compute pipeline as one Direct3D 12 pipeline state, with the compile-flag
// rule and the driver-blob cache sequence that the render pipeline shares.

#ifndef SRC_VORN_NATIVE_D3D12_COMPUTE_PIPELINE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_COMPUTE_PIPELINE_D3D12_H_

#include <cstdint>
#include <functional>

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native {
class CacheKey;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

class Device;

/// The D3DCOMPILE bits of the device's pipelines.
uint32_t ComputeCompileFlags(const Device* device);

/// Creates a pipeline state through the driver-blob cache: a stored blob goes to the driver as
/// its cached state, a blob the driver refuses for its version costs one creation without it,
/// and after a miss the driver's blob is stored under the key. `create` receives the cached
/// state to pass.
struct PipelineStateCreation {
    const char* errorContext;
    const char* hitHistogram;
    const char* missHistogram;
    const char* getBlobContext;
};
MaybeError CreatePipelineStateThroughCache(
    Device* device,
    const CacheKey& key,
    const PipelineStateCreation& texts,
    const std::function<HRESULT(D3D12_CACHED_PIPELINE_STATE)>& create,
    ComPtr<ID3D12PipelineState>* pipeline_state);

class ComputePipeline final : public ComputePipelineBase {
  public:
    static Ref<ComputePipeline> Create(Device* device,
                                       const WGPUComputePipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<ComputePipelineBase> pipeline,
                                WGPUCreateComputePipelineAsyncCallback callback,
                                void* userdata);

    MaybeError Initialize() override;
    ID3D12PipelineState* GetPipelineState() const { return pipeline_state_.Get(); }
    bool UsesNumWorkgroups() const;
    /// An error when the layout's signature cannot be made, never a null signature.
    ResultOrError<ID3D12CommandSignature*> GetDispatchIndirectCommandSignature();

  protected:
    ~ComputePipeline() override;

  private:
    ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor);
    void DestroyImpl() override;
    void SetLabelImpl() override;

    ComPtr<ID3D12PipelineState> pipeline_state_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_COMPUTE_PIPELINE_D3D12_H_
