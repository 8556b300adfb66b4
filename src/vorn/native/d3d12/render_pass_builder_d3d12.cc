// RenderPassDescBuilder: one render pass's attachments in the platform's render-pass structures.

#include "vorn/native/d3d12/render_pass_builder_d3d12.h"

#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/native/d3d12/texture_view_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

// Translates WebGPU views and load and store operations into the structures that begin a platform
// render pass; nothing is recorded here. The constructor marks all slots as not accessed, and the
// setters then overwrite the slots that the pass uses. Color, depth and stencil are independent of
// each other. For one color index the plain and the resolving ending access write the same field,
// so the later call wins.
D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE BeginningAccessType(WGPULoadOp load_op) {
    // Any operation other than Clear, an undefined one included, preserves the contents.
    return load_op == WGPULoadOp_Clear ? D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR
                                       : D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_PRESERVE;
}

D3D12_RENDER_PASS_ENDING_ACCESS_TYPE EndingAccessType(WGPUStoreOp store_op) {
    // Contents are given up on an explicit Discard alone; other values keep them.
    return store_op == WGPUStoreOp_Discard ? D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_DISCARD
                                           : D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_PRESERVE;
}

}  // namespace

// Descriptions of indices without an attachment neither clear nor resolve, even when they lie
// below the highest attached index and are handed to the platform.
RenderPassDescBuilder::RenderPassDescBuilder(bool pass_has_uav)
    : flags_(pass_has_uav ? D3D12_RENDER_PASS_FLAG_ALLOW_UAV_WRITES : D3D12_RENDER_PASS_FLAG_NONE) {
    // The zeroed structures would not do as a default: the value 0 of both access types means
    // discard, not no access. All slots are therefore set by hand, attached or not.
    for (D3D12_RENDER_PASS_RENDER_TARGET_DESC& desc : render_target_descs_) {
        desc.BeginningAccess.Type = D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_NO_ACCESS;
        desc.EndingAccess.Type = D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_NO_ACCESS;
    }
    SetDepthStencilNoAccess();
}

// The descriptor is stored twice, once inside the pass description and once in a plain array of
// handles, and the two must stay equal. A null view is stored as well, since its slot may lie
// below an attached one.
void RenderPassDescBuilder::SetRenderTargetView(uint32_t index,
                                                D3D12_CPU_DESCRIPTOR_HANDLE descriptor,
                                                bool is_null) {
    render_target_views_[index] = descriptor;
    render_target_descs_[index].cpuDescriptor = descriptor;
    // Kept as index plus one so that 0 can mean no color attachment. With views at 0 and 2 and a
    // null one at 1, the value goes from 1 to 3 and the null leaves it alone. It never goes down,
    // so the order of calls does not matter.
    if (!is_null && index + 1 > highest_color_index_plus_one_) {
        highest_color_index_plus_one_ = static_cast<uint8_t>(index + 1);
    }
}

void RenderPassDescBuilder::SetRenderTargetBeginningAccess(uint32_t index,
                                                           WGPULoadOp load_op,
                                                           const WGPUColor& clear_color,
                                                           DXGI_FORMAT format) {
    D3D12_RENDER_PASS_BEGINNING_ACCESS& access = render_target_descs_[index].BeginningAccess;
    access.Type = BeginningAccessType(load_op);
    // The clear value has a meaning for the Clear type alone, so it is left untouched otherwise.
    // WebGPU gives the components as doubles, and the platform takes floats.
    if (load_op == WGPULoadOp_Clear) {
        access.Clear.ClearValue.Color[0] = static_cast<float>(clear_color.r);
        access.Clear.ClearValue.Color[1] = static_cast<float>(clear_color.g);
        access.Clear.ClearValue.Color[2] = static_cast<float>(clear_color.b);
        access.Clear.ClearValue.Color[3] = static_cast<float>(clear_color.a);
        access.Clear.ClearValue.Format = format;
    }
}

void RenderPassDescBuilder::SetRenderTargetEndingAccess(uint32_t index, WGPUStoreOp store_op) {
    render_target_descs_[index].EndingAccess.Type = EndingAccessType(store_op);
}

void RenderPassDescBuilder::SetRenderTargetEndingAccessResolve(uint32_t index,
                                                               WGPUStoreOp store_op,
                                                               const TextureView* source_view,
                                                               const TextureView* resolve_view) {
    D3D12_RENDER_PASS_ENDING_ACCESS& access = render_target_descs_[index].EndingAccess;
    access.Type = D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_RESOLVE;
    access.Resolve.pSrcResource = source_view->GetD3D12Texture()->GetD3D12Resource();
    access.Resolve.pDstResource = resolve_view->GetD3D12Texture()->GetD3D12Resource();
    access.Resolve.SubresourceCount = 1;
    access.Resolve.Format = resolve_view->GetD3D12Format();
    access.Resolve.ResolveMode = D3D12_RESOLVE_MODE_AVERAGE;
    // The store operation speaks of the multisampled source, not of the resolve target, which gets
    // its result either way.
    access.Resolve.PreserveResolveSource = store_op == WGPUStoreOp_Store;
    D3D12_RENDER_PASS_ENDING_ACCESS_RESOLVE_SUBRESOURCE_PARAMETERS& parameters =
        resolve_parameters_[index];
    parameters = {};
    // A WebGPU multisampled texture has one mip level and one layer, so its color data is
    // subresource 0.
    parameters.SrcSubresource = 0;
    // The target may be any level and layer of its texture. In the platform's numbering, level 1
    // of layer 2 in a color texture with 4 levels is 1 + 2 * 4 = 9.
    parameters.DstSubresource = resolve_view->GetD3D12Texture()->GetSubresourceIndex(
        resolve_view->GetBaseMipLevel(), resolve_view->GetBaseArrayLayer(), Aspect::Color);
    parameters.DstX = 0;
    parameters.DstY = 0;
    // Each index has a parameter slot of its own, so that resolving a second attachment does not
    // change what the first one points to.
    access.Resolve.pSubresourceParameters = &parameters;
}

void RenderPassDescBuilder::SetDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE descriptor) {
    depth_stencil_desc_.cpuDescriptor = descriptor;
}

void RenderPassDescBuilder::SetDepthAccess(WGPULoadOp load_op,
                                           WGPUStoreOp store_op,
                                           float clear_depth,
                                           DXGI_FORMAT format) {
    // Set by giving either aspect an access, not by setting the view, so a view alone does not
    // count as an attachment.
    has_depth_or_stencil_ = true;
    depth_stencil_desc_.DepthBeginningAccess.Type = BeginningAccessType(load_op);
    if (load_op == WGPULoadOp_Clear) {
        depth_stencil_desc_.DepthBeginningAccess.Clear.ClearValue.DepthStencil.Depth = clear_depth;
        depth_stencil_desc_.DepthBeginningAccess.Clear.ClearValue.Format = format;
    }
    depth_stencil_desc_.DepthEndingAccess.Type = EndingAccessType(store_op);
}

void RenderPassDescBuilder::SetStencilAccess(WGPULoadOp load_op,
                                             WGPUStoreOp store_op,
                                             uint8_t clear_stencil,
                                             DXGI_FORMAT format) {
    has_depth_or_stencil_ = true;
    depth_stencil_desc_.StencilBeginningAccess.Type = BeginningAccessType(load_op);
    if (load_op == WGPULoadOp_Clear) {
        // Depth and stencil each carry a clear value of their own, so this does not disturb the
        // depth set above.
        depth_stencil_desc_.StencilBeginningAccess.Clear.ClearValue.DepthStencil.Stencil =
            clear_stencil;
        depth_stencil_desc_.StencilBeginningAccess.Clear.ClearValue.Format = format;
    }
    depth_stencil_desc_.StencilEndingAccess.Type = EndingAccessType(store_op);
}

// Leaves `has_depth_or_stencil_` as it is: a pass that uses stencil alone still has an attachment.
void RenderPassDescBuilder::SetDepthNoAccess() {
    depth_stencil_desc_.DepthBeginningAccess.Type =
        D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_NO_ACCESS;
    depth_stencil_desc_.DepthEndingAccess.Type = D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_NO_ACCESS;
}

void RenderPassDescBuilder::SetStencilNoAccess() {
    depth_stencil_desc_.StencilBeginningAccess.Type =
        D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_NO_ACCESS;
    depth_stencil_desc_.StencilEndingAccess.Type = D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_NO_ACCESS;
}

void RenderPassDescBuilder::SetDepthStencilNoAccess() {
    SetDepthNoAccess();
    SetStencilNoAccess();
}

}  // namespace vorn::native::d3d12
