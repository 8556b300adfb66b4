// The copy of a depth aspect into a subresource other than the first, by drawing.

#include "vorn/native/blit_depth_to_depth.h"

#include <vector>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/device.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

// Copies the depth of one texture into another by drawing a full-screen triangle whose fragment
// shader loads the source texel at its own pixel and returns it as the fragment's depth.
// BlitDepthToDepth first turns the copied source layers into a list of single-layer views, then
// records one render pass per destination layer, pairing the two by index. The pipeline comes from
// the device's store, keyed by format, so later blits reuse it. The shader applies no offset:
// pixel (5, 7) of the destination gets texel (5, 7) of the source, so the copy has to start at (0,
// 0) in both.
const std::string kBlitDepthToDepthShader = std::string(kFullscreenTriangleVertexShader) + R"(
@group(0) @binding(0) var src_tex : texture_depth_2d;

@fragment
fn blit_to_depth(@builtin(position) position : vec4f) -> @builtin(frag_depth) f32 {
  return textureLoad(src_tex, vec2u(position.xy), 0u);
}
)";

namespace {

// The shader is the same for each format and just the depth-stencil state differs, which is why
// the format alone can be the key. A failing step returns before the emplace, so the store holds
// only pipelines that were created.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateDepthBlitPipeline(DeviceBase* device,
                                                                    WGPUTextureFormat format) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (auto found = store->depthToDepthBlitPipelines.find(format);
        found != store->depthToDepthBlitPipelines.end()) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    utils::CreateShaderModule(device, kBlitDepthToDepthShader.c_str()));
    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.vertex.entryPoint = "vert_fullscreen_quad";
    // The descriptor keeps pointers to this local and to `depth_stencil`, so both have to live
    // until CreateRenderPipeline has returned.
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    fragment.entryPoint = "blit_to_depth";
    descriptor.fragment = &fragment;
    WGPUDepthStencilState depth_stencil = MakeInternalDepthStencilState(format);
    // Without depth writes the value returned as `frag_depth` would not reach the attachment.
    depth_stencil.depthWriteEnabled = true;
    descriptor.depthStencil = &depth_stencil;
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline, device->CreateRenderPipeline(&descriptor));
    store->depthToDepthBlitPipelines.emplace(format, pipeline);
    return pipeline;
}

}  // namespace

// With zero layers both loops are skipped, and the call succeeds without recording a copy or a
// pass.
MaybeError BlitDepthToDepth(DeviceBase* device,
                            CommandEncoder* encoder,
                            const TextureCopy& source,
                            const TextureCopy& destination,
                            const WGPUExtent3D& copy_size) {
    // Held until the function returns, by an error as well, so the copies and passes below are all
    // recorded under it.
    auto scope = encoder->MakeInternalUsageScope();
    TextureBase* destination_texture = destination.texture.Get();
    const Format& format = destination_texture->GetFormat();
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    GetOrCreateDepthBlitPipeline(device, format.format));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));

    std::vector<Ref<TextureViewBase>> source_views;
    for (uint32_t layer = 0; layer < copy_size.depthOrArrayLayers; ++layer) {
        uint32_t source_layer = source.origin.z + layer;
        WGPUTextureViewDescriptor view_descriptor = {};
        // An undefined count leaves the number to view creation. For the temporary texture that
        // gives its one level and one layer; the branch for layer 0 sets the level count itself,
        // since the source may have more levels.
        view_descriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        view_descriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
        // A `texture_depth_2d` binding shows a single aspect, so a combined depth-stencil source
        // needs the depth picked out.
        view_descriptor.aspect = WGPUTextureAspect_DepthOnly;
        // `baseArrayLayer` stays 0 in the descriptor, so a direct view can show layer 0 and no
        // other. With an origin z of 0 and two layers, layer 0 is viewed in place and layer 1 goes
        // through a temporary texture.
        if (source_layer == 0) {
            view_descriptor.dimension = WGPUTextureViewDimension_2D;
            view_descriptor.baseMipLevel = source.mipLevel;
            view_descriptor.mipLevelCount = 1;
            VORN_TRY_ASSIGN(Ref<TextureViewBase> view,
                            device->CreateTextureView(source.texture.Get(), &view_descriptor));
            source_views.push_back(std::move(view));
            continue;
        }
        WGPUTextureDescriptor temporary_descriptor = {};
        temporary_descriptor.dimension = WGPUTextureDimension_2D;
        // Sized to the copy and given one level, so that level 0 of the temporary holds what
        // `source.mipLevel` holds in the source.
        temporary_descriptor.size = {copy_size.width, copy_size.height, 1};
        temporary_descriptor.format = source.texture->GetFormat().format;
        temporary_descriptor.mipLevelCount = 1;
        temporary_descriptor.sampleCount = 1;
        temporary_descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
        VORN_TRY_ASSIGN(Ref<TextureBase> temporary, device->CreateTexture(&temporary_descriptor));
        WGPUImageCopyTexture from = {};
        from.texture = reinterpret_cast<WGPUTexture>(source.texture.Get());
        from.mipLevel = source.mipLevel;
        from.origin = {0, 0, source_layer};
        // WebGPU copies between textures of a combined format take both aspects together, even
        // though the shader then reads just the depth.
        from.aspect = WGPUTextureAspect_All;
        WGPUImageCopyTexture to = {};
        to.texture = reinterpret_cast<WGPUTexture>(temporary.Get());
        to.aspect = WGPUTextureAspect_All;
        WGPUExtent3D layer_size = {copy_size.width, copy_size.height, 1};
        // Recorded here because a copy cannot be recorded inside a render pass, and the temporary
        // has to be filled before a draw reads it.
        encoder->APICopyTextureToTexture(&from, &to, &layer_size);
        VORN_TRY_ASSIGN(Ref<TextureViewBase> view,
                        device->CreateTextureView(temporary.Get(), &view_descriptor));
        source_views.push_back(std::move(view));
    }

    for (uint32_t layer = 0; layer < copy_size.depthOrArrayLayers; ++layer) {
        VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                        utils::MakeBindGroup(device, layout, {{0, source_views[layer]}},
                                             UsageValidationMode::Internal));
        WGPUTextureViewDescriptor view_descriptor = {};
        view_descriptor.dimension = WGPUTextureViewDimension_2D;
        view_descriptor.baseMipLevel = destination.mipLevel;
        view_descriptor.mipLevelCount = 1;
        view_descriptor.baseArrayLayer = destination.origin.z + layer;
        view_descriptor.arrayLayerCount = 1;
        // A depth-stencil attachment has to show each aspect its format has, unlike the source
        // view.
        view_descriptor.aspect = WGPUTextureAspect_All;
        VORN_TRY_ASSIGN(Ref<TextureViewBase> destination_view,
                        device->CreateTextureView(destination_texture, &view_descriptor));
        WGPURenderPassDepthStencilAttachment attachment = {};
        attachment.view = reinterpret_cast<WGPUTextureView>(destination_view.Get());
        attachment.depthLoadOp = WGPULoadOp_Load;
        attachment.depthStoreOp = WGPUStoreOp_Store;
        // The stencil operations may be set only for a format that has stencil. Load and store
        // together carry the existing stencil values through the pass.
        if (format.HasStencil()) {
            attachment.stencilLoadOp = WGPULoadOp_Load;
            attachment.stencilStoreOp = WGPUStoreOp_Store;
        }
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.depthStencilAttachment = &attachment;
        Ref<RenderPassEncoder> pass = encoder->BeginRenderPass(&pass_descriptor);
        pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
        pass->APISetPipeline(pipeline.Get());
        // Three vertices make the one triangle. No viewport or scissor is set, so it covers the
        // whole attachment, and the copy has to span the whole destination subresource.
        pass->APIDraw(3, 1, 0, 0);
        pass->End();
    }
    return {};
}

}  // namespace vorn::native
