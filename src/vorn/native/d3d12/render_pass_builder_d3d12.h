// RenderPassDescBuilder: one render pass's attachments in the platform's render-pass structures.

#ifndef SRC_VORN_NATIVE_D3D12_RENDER_PASS_BUILDER_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_RENDER_PASS_BUILDER_D3D12_H_

#include <array>
#include <cstdint>
#include <span>

#include "vorn/common/constants.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native::d3d12 {

// Gathers the attachments of one render pass through setters and gives them back in the form the
// platform takes. The getters return views into the builder's own arrays, so they reflect later
// setter calls and end with the builder. Readers should take the color count and the depth-stencil
// flag first, since these say how much of the rest has a meaning.
class TextureView;

/// Resolving descriptions point into the builder, which therefore stays where it is until the
/// pass's end has been recorded.
class RenderPassDescBuilder {
  public:
    explicit RenderPassDescBuilder(bool pass_has_uav);
    // A copied resolving description would still point at the parameters inside the original.
    // Deleting the copy also rules out an implicit move.
    RenderPassDescBuilder(const RenderPassDescBuilder&) = delete;
    RenderPassDescBuilder& operator=(const RenderPassDescBuilder&) = delete;

    /// A null view does not count toward the highest index.
    void SetRenderTargetView(uint32_t index, D3D12_CPU_DESCRIPTOR_HANDLE descriptor, bool is_null);
    void SetRenderTargetBeginningAccess(uint32_t index,
                                        WGPULoadOp load_op,
                                        const WGPUColor& clear_color,
                                        DXGI_FORMAT format);
    void SetRenderTargetEndingAccess(uint32_t index, WGPUStoreOp store_op);
    // Replaces the ending access for `index`, so it is called instead of
    // SetRenderTargetEndingAccess, not before it.
    void SetRenderTargetEndingAccessResolve(uint32_t index,
                                            WGPUStoreOp store_op,
                                            const TextureView* source_view,
                                            const TextureView* resolve_view);
    void SetDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE descriptor);
    void SetDepthAccess(WGPULoadOp load_op,
                        WGPUStoreOp store_op,
                        float clear_depth,
                        DXGI_FORMAT format);
    void SetStencilAccess(WGPULoadOp load_op,
                          WGPUStoreOp store_op,
                          uint8_t clear_stencil,
                          DXGI_FORMAT format);
    void SetDepthNoAccess();
    void SetStencilNoAccess();
    void SetDepthStencilNoAccess();

    uint32_t GetHighestColorIndexPlusOne() const { return highest_color_index_plus_one_; }
    bool HasDepthOrStencil() const { return has_depth_or_stencil_; }
    // Covers the slots up to the highest attached index, gaps included; it is empty when no color
    // is attached.
    std::span<const D3D12_RENDER_PASS_RENDER_TARGET_DESC> GetRenderTargetDescs() const {
        return {render_target_descs_.data(), highest_color_index_plus_one_};
    }
    // Never null, even for a pass without depth or stencil; HasDepthOrStencil tells whether to use
    // it.
    const D3D12_RENDER_PASS_DEPTH_STENCIL_DESC* GetDepthStencilDesc() const {
        return &depth_stencil_desc_;
    }
    D3D12_RENDER_PASS_FLAGS GetFlags() const { return flags_; }
    // Carries no length: GetHighestColorIndexPlusOne gives the number of handles that matter.
    const D3D12_CPU_DESCRIPTOR_HANDLE* GetRenderTargetViews() const {
        return render_target_views_.data();
    }

  private:
    uint8_t highest_color_index_plus_one_ = 0;
    bool has_depth_or_stencil_ = false;
    D3D12_RENDER_PASS_FLAGS flags_;
    D3D12_RENDER_PASS_DEPTH_STENCIL_DESC depth_stencil_desc_ = {};
    std::array<D3D12_RENDER_PASS_RENDER_TARGET_DESC, kMaxColorAttachments> render_target_descs_ =
        {};
    // The handles again, packed side by side, because those in the descriptions are spread among
    // other fields.
    std::array<D3D12_CPU_DESCRIPTOR_HANDLE, kMaxColorAttachments> render_target_views_ = {};
    // One entry per color index, pointed to by the ending access of a resolving description.
    std::array<D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_SUBRESOURCE_PARAMETERS, kMaxColorAttachments>
        resolve_parameters_ = {};
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_RENDER_PASS_BUILDER_D3D12_H_
