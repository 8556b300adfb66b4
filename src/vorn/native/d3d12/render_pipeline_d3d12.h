// RenderPipeline: a render pipeline as one Direct3D 12 pipeline state, and the state that pass
// recording reads from it.

#ifndef SRC_VORN_NATIVE_D3D12_RENDER_PIPELINE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_RENDER_PIPELINE_D3D12_H_

#include <cstdint>

#include "vorn/native/render_pipeline.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

/// The blend entry of a colour target whose format has `component_count` components.
D3D12_RENDER_TARGET_BLEND_DESC MakeRenderTargetBlendDesc(const WGPUColorTargetState& target,
                                                         uint32_t component_count,
                                                         bool replace_add_with_subtract);
D3D12_BLEND BlendFactorToD3D12(WGPUBlendFactor factor, bool alpha);
D3D12_BLEND_OP BlendOperationToD3D12(WGPUBlendOperation operation);
D3D12_STENCIL_OP StencilOperationToD3D12(WGPUStencilOperation operation);

class RenderPipeline final : public RenderPipelineBase {
  public:
    static Ref<RenderPipeline> Create(Device* device,
                                      const WGPURenderPipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                WGPUCreateRenderPipelineAsyncCallback callback,
                                void* userdata);

    MaybeError Initialize() override;
    ID3D12PipelineState* GetPipelineState() const { return pipeline_state_.Get(); }
    D3D12_PRIMITIVE_TOPOLOGY GetD3D12PrimitiveTopology() const { return primitive_topology_; }
    bool UsesVertexOrInstanceIndex() const { return uses_vertex_or_instance_index_; }
    /// Errors when the layout's signatures cannot be made, never null signatures.
    ResultOrError<ID3D12CommandSignature*> GetDrawIndirectCommandSignature();
    ResultOrError<ID3D12CommandSignature*> GetDrawIndexedIndirectCommandSignature();
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& GetDescForTesting() const { return desc_; }

  protected:
    ~RenderPipeline() override;

  private:
    RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor);
    void DestroyImpl() override;
    void SetLabelImpl() override;

    D3D12_PRIMITIVE_TOPOLOGY primitive_topology_ = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ComPtr<ID3D12PipelineState> pipeline_state_;
    bool uses_vertex_or_instance_index_ = false;
    // The description without its pointers, which point into initialisation's locals.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc_ = {};
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_RENDER_PIPELINE_D3D12_H_
