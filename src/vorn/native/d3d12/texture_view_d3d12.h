// TextureView: a Direct3D 12 texture view: its shader-resource view description and the others.

#ifndef SRC_VORN_NATIVE_D3D12_TEXTURE_VIEW_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_TEXTURE_VIEW_D3D12_H_

#include "vorn/native/texture_view.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Texture;

/// The view makes no descriptors: bind groups and passes make them from its descriptions.
class TextureView final : public TextureViewBase {
  public:
    static Ref<TextureView> Create(TextureBase* texture,
                                   const WGPUTextureViewDescriptor* descriptor);

    DXGI_FORMAT GetD3D12Format() const;
    const D3D12_SHADER_RESOURCE_VIEW_DESC& GetShaderResourceViewDesc() const { return srv_desc_; }
    D3D12_RENDER_TARGET_VIEW_DESC GetRenderTargetViewDesc() const;
    /// The format is the texture's, so that a depth-only view of a combined format stays whole.
    D3D12_DEPTH_STENCIL_VIEW_DESC GetDepthStencilViewDesc(bool depth_read_only,
                                                          bool stencil_read_only) const;
    D3D12_UNORDERED_ACCESS_VIEW_DESC GetUnorderedAccessViewDesc() const;
    const Texture* GetD3D12Texture() const;
    Texture* GetD3D12Texture();

  private:
    TextureView(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor);
    ~TextureView() override;

    D3D12_SHADER_RESOURCE_VIEW_DESC srv_desc_ = {};
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_TEXTURE_VIEW_D3D12_H_
