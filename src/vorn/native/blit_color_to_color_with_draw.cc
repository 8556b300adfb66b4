// The load of a single-sampled colour attachment into its implicit multisampled texture, by one
// draw at the start of the pass.

#include "vorn/native/blit_color_to_color_with_draw.h"

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/device.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

// The position of a fragment is its pixel's centre, so (2.5, 3.5) truncates to texel (2, 3), the
// one at the same place in the source. This needs source and target of equal size. The fragment
// runs once per pixel, so its samples all get the same colour.
const char kBlitColorToColorShader[] = R"(
@group(0) @binding(0) var src_tex : texture_2d<f32>;

@fragment
fn blit_to_color(@builtin(position) position : vec4f) -> @location(0) vec4f {
  return textureLoad(src_tex, vec2u(position.xy), 0u);
}
)";

namespace {

// Looks the key up in the device's store and builds the pipeline on a miss. The entry is added as
// the very last step, so a failure on the way returns its error and leaves the store as it was; a
// later call tries again.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateColorBlitPipeline(
    DeviceBase* device,
    const MultisampleLoadPipelineKey& key) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (auto found = store->multisampleLoadPipelines.find(key);
        found != store->multisampleLoadPipelines.end()) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> vertex,
                    utils::CreateShaderModule(device, kFullscreenTriangleVertexShader));
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> fragment_module,
                    utils::CreateShaderModule(device, kBlitColorToColorShader));
    // The single entry matches src_tex at binding 0. Its sample type is an internal one, which the
    // layout accepts only with the flag set.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout,
                    utils::MakeBindGroupLayout(device,
                                               {{0, WGPUShaderStage_Fragment, kInternalSampleType,
                                                 WGPUTextureViewDimension_2D}},
                                               /* allow_internal_binding_types */ true));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, layout));

    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.label = "blit_color_to_color";
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(vertex.Get());
    descriptor.vertex.entryPoint = "vert_fullscreen_quad";
    WGPUColorTargetState target = {};
    target.format = key.colorFormat;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(fragment_module.Get());
    fragment.entryPoint = "blit_to_color";
    fragment.targetCount = 1;
    fragment.targets = &target;
    descriptor.fragment = &fragment;
    // The descriptor holds bare pointers to this struct, the target, the fragment state and the
    // depth-stencil state, so they must all live in this scope until CreateRenderPipeline returns.
    WGPUVornMultisampleStateRenderToSingleSampled render_to_single_sampled = {};
    render_to_single_sampled.chain.sType = WGPUSType_VornMultisampleStateRenderToSingleSampled;
    render_to_single_sampled.enabled = true;
    descriptor.multisample.nextInChain = &render_to_single_sampled.chain;
    // Replaces the default of one sample, because the pass that the draw goes into is
    // multisampled.
    descriptor.multisample.count = key.sampleCount;
    WGPUDepthStencilState depth_stencil = MakeInternalDepthStencilState(key.depthStencilFormat);
    // A pipeline must name the same depth-stencil format as its pass, or none if the pass has
    // none. The attached state writes nothing, so loading the colour leaves depth and stencil
    // alone.
    if (key.depthStencilFormat != WGPUTextureFormat_Undefined) {
        descriptor.depthStencil = &depth_stencil;
    }
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline, device->CreateRenderPipeline(&descriptor));
    store->multisampleLoadPipelines.emplace(key, pipeline);
    return pipeline;
}

}  // namespace

// Must run before any other draw of the pass, or it would paint over that draw's result. Only
// colour attachment 0 is read, so the descriptor needs at least one, with a view. Bind group 0 and
// the pipeline stay set on the pass afterwards.
MaybeError BlitMSAARenderToSingleSampledColorWithDraw(DeviceBase* device,
                                                      RenderPassEncoder* pass,
                                                      const WGPURenderPassDescriptor* descriptor,
                                                      uint32_t sample_count) {
    auto* source = reinterpret_cast<TextureViewBase*>(descriptor->colorAttachments[0].view);
    MultisampleLoadPipelineKey key;
    key.colorFormat = source->GetFormat().format;
    // Without this attachment the key keeps its default format, and the pipeline gets no
    // depth-stencil state.
    if (descriptor->depthStencilAttachment != nullptr) {
        key.depthStencilFormat =
            reinterpret_cast<const TextureViewBase*>(descriptor->depthStencilAttachment->view)
                ->GetFormat()
                .format;
    }
    key.sampleCount = sample_count;
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline, GetOrCreateColorBlitPipeline(device, key));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    // Binds the attachment's own view as the texture to read. It is checked under the internal
    // usage mode, as this bind group is not one the application made.
    VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                    utils::MakeBindGroup(device, layout, {{0, Ref<TextureViewBase>(source)}},
                                         UsageValidationMode::Internal));
    pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    pass->APISetPipeline(pipeline.Get());
    // Three vertices make the one triangle that covers the whole target, so every pixel is loaded.
    pass->APIDraw(3, 1, 0, 0);
    return {};
}

}  // namespace vorn::native
