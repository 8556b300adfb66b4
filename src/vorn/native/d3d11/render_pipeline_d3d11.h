// RenderPipeline: a WebGPU render pipeline as Direct3D 11 shaders, input layout and fixed-function
// states, bound on the immediate context when a pass sets it.

#ifndef SRC_VORN_NATIVE_D3D11_RENDER_PIPELINE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_RENDER_PIPELINE_D3D11_H_

#include <array>

#include "vorn/native/render_pipeline.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

// Declares the render pipeline and the functions that derive its fixed-function descriptions.
// Create and Initialize are separate steps: the state pointers are filled by Initialize, and
// ApplyNow and the two update methods read them afterwards.
class CommandRecordingContext;
class Device;

/// The blend description of the pipeline's colour targets.
D3D11_BLEND_DESC MakeBlendDesc(const RenderPipelineBase* pipeline);
// Reads the pipeline's depth-stencil state only and creates no Direct3D 11 object.
D3D11_DEPTH_STENCIL_DESC MakeDepthStencilDesc(const RenderPipelineBase* pipeline);
D3D11_RASTERIZER_DESC MakeRasterizerDesc(const RenderPipelineBase* pipeline);

class RenderPipeline final : public RenderPipelineBase {
  public:
    static Ref<RenderPipeline> Create(Device* device,
                                      const WGPURenderPipelineDescriptor* descriptor);
    static void InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                WGPUCreateRenderPipelineAsyncCallback callback,
                                void* userdata);

    MaybeError Initialize() override;
    // Binds the full pipeline; the update methods below suffice when the same pipeline stays bound
    // and only the blend colour or the stencil reference changes.
    void ApplyNow(CommandRecordingContext* context,
                  const std::array<float, 4>& blend_color,
                  uint32_t stencil_reference);
    void UpdateBlendState(CommandRecordingContext* context,
                          const std::array<float, 4>& blend_color);
    void UpdateDepthStencilState(CommandRecordingContext* context, uint32_t stencil_reference);
    bool GetUsesVertexIndex() const { return uses_vertex_index_; }
    bool GetUsesInstanceIndex() const { return uses_instance_index_; }

  protected:
    ~RenderPipeline() override;

  private:
    RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor);
    void SetLabelImpl() override;
    MaybeError InitializeShaders();
    MaybeError InitializeInputLayout(const Blob& vertex_bytecode);

    // Fixed in the constructor, so it is valid even before Initialize.
    D3D11_PRIMITIVE_TOPOLOGY topology_;
    ComPtr<ID3D11RasterizerState> rasterizer_state_;
    // Null when the vertex stage uses no attributes.
    ComPtr<ID3D11InputLayout> input_layout_;
    ComPtr<ID3D11VertexShader> vertex_shader_;
    // Null when the pipeline has no fragment stage.
    ComPtr<ID3D11PixelShader> pixel_shader_;
    ComPtr<ID3D11BlendState> blend_state_;
    ComPtr<ID3D11DepthStencilState> depth_stencil_state_;
    // Both flags come from the compiled vertex shader, so they read false until InitializeShaders
    // has run.
    bool uses_vertex_index_ = false;
    bool uses_instance_index_ = false;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_RENDER_PIPELINE_D3D11_H_
