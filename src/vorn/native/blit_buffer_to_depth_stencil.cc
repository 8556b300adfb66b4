// Copies of buffer data into depth and stencil aspects by drawing, for backends whose own copies
// do not reach later passes; also what every render blit shares.

#include "vorn/native/blit_buffer_to_depth_stencil.h"

#include <array>
#include <string>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/device.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/queue.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

// Writes buffer bytes into depth or stencil by first copying them to an unsigned integer colour
// texture and then drawing a triangle that reads them back. The staging entry points upload
// through the device and submit a command buffer of their own; the others record copy and draw
// into the caller's encoder. Both ways end in `BlitRG8ToDepth16Unorm` or `BlitR8ToStencil`, which
// run one render pass per array layer. Pipelines are built on first use and kept in the device's
// internal pipeline store. The triangle here reaches to 3 on both axes, so it covers the whole
// viewport without a diagonal seam.
const char kFullscreenTriangleVertexShader[] = R"(
@vertex
fn vert_fullscreen_quad(@builtin(vertex_index) vertex_index : u32) -> @builtin(position) vec4f {
  var pos = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
  return vec4f(pos[vertex_index], 0.0, 1.0);
}
)";

// Fragment positions lie at pixel centres, so the conversion to `vec2u` drops the half: with
// origin (8, 16), the fragment at (10.5, 20.5) loads texel (2, 4). The subtraction is unsigned and
// relies on the scissor to keep out fragments before the origin. Bytes 0x34, 0x12 give 0x1234 =
// 4660, and a depth of 4660 / 65535, about 0.071.
const std::string kBlitRG8ToDepthShader = std::string(kFullscreenTriangleVertexShader) + R"(
struct Params {
  origin : vec2u,
}

@group(0) @binding(0) var src_tex : texture_2d<u32>;
@group(0) @binding(1) var<uniform> params : Params;

// The texel's first byte is the low byte of the 16-bit depth.
fn depthFromBytes(low : u32, high : u32) -> f32 {
  let depth_u16_val = (high << 8u) + low;
  return f32(depth_u16_val) * (1.0 / f32(0xFFFF));
}

@fragment
fn blit_to_depth(@builtin(position) position : vec4f) -> @builtin(frag_depth) f32 {
  let src_texel = textureLoad(src_tex, vec2u(position.xy) - params.origin, 0u);
  return depthFromBytes(src_texel.x, src_texel.y);
}
)";

// The fragment shader does not output a stencil value; it only decides, by discarding, whether the
// fixed stencil reference gets written. One draw can therefore settle one bit, and a full byte
// takes eight. The bit travels as a flat value because integers cannot be interpolated between
// vertices.
const char kBlitR8ToStencilShader[] = R"(
struct VertexOutputs {
  @location(0) @interpolate(flat) stencil_val : u32,
  @builtin(position) position : vec4f,
}

// The bit under test arrives as the draw's first instance.
@vertex
fn vert_fullscreen_quad(@builtin(vertex_index) vertex_index : u32,
                        @builtin(instance_index) instance_index : u32) -> VertexOutputs {
  var pos = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
  return VertexOutputs(instance_index, vec4f(pos[vertex_index], 0.0, 1.0));
}

struct Params {
  origin : vec2u,
}

@group(0) @binding(0) var src_tex : texture_2d<u32>;
@group(0) @binding(1) var<uniform> params : Params;

@fragment
fn frag_noop() {}

// The bit pipeline of `stencil_bit` writes where the source byte has that bit.
fn sourceHasBit(src_val : u32, stencil_bit : u32) -> bool {
  return (src_val & stencil_bit) != 0u;
}

@fragment
fn frag_check_src_stencil(input : VertexOutputs) {
  let src_val = textureLoad(src_tex, vec2u(input.position.xy) - params.origin, 0u)[0];
  if (!sourceHasBit(src_val, input.stencil_val)) {
    discard;
  }
}
)";

// Holds the state the blits share. The caller still has to set the shader stages and the
// depth-stencil state, and a layout unless it wants one inferred from the shaders. A sample count
// of 1 means the destination must be single-sampled.
WGPURenderPipelineDescriptor MakeInternalRenderPipelineDescriptor() {
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
    descriptor.primitive.frontFace = WGPUFrontFace_CCW;
    descriptor.primitive.cullMode = WGPUCullMode_None;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.multisample.alphaToCoverageEnabled = false;
    return descriptor;
}

// As returned, this state passes every test and changes nothing: depth writes are off and all
// stencil operations are Keep. Callers switch on just the write they need, so the other aspect of
// a combined format stays as it was. The full stencil write mask matters only once an operation
// other than Keep is set.
WGPUDepthStencilState MakeInternalDepthStencilState(WGPUTextureFormat format) {
    WGPUDepthStencilState state = {};
    state.format = format;
    state.depthWriteEnabled = false;
    state.depthCompare = WGPUCompareFunction_Always;
    WGPUStencilFaceState face = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                 WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
    state.stencilFront = face;
    state.stencilBack = face;
    state.stencilReadMask = 0xFFFFFFFF;
    state.stencilWriteMask = 0xFFFFFFFF;
    return state;
}

namespace {

// The colour texture that holds one destination texel's bytes per texel.
ResultOrError<Ref<TextureBase>> CreateDataTexture(DeviceBase* device,
                                                  WGPUTextureFormat format,
                                                  const WGPUExtent3D& copy_size) {
    // The size is that of the copy and not of the destination, so texel (0, 0) of layer 0 stands
    // for the destination's origin. The shaders and the layer views both make up for that shift.
    WGPUTextureDescriptor descriptor = {};
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = copy_size;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    // CopyDst lets the bytes in, and TextureBinding lets the fragment shader load them.
    descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
    descriptor.format = format;
    return device->CreateTexture(&descriptor);
}

// Narrows a texture to one mip level of one layer. A depth-stencil attachment has to be a single
// subresource, and the shaders declare their source as `texture_2d`, so both ends of a blit need
// such a view.
ResultOrError<Ref<TextureViewBase>> CreateLayerView(DeviceBase* device,
                                                    TextureBase* texture,
                                                    uint32_t mip_level,
                                                    uint32_t layer) {
    WGPUTextureViewDescriptor descriptor = {};
    descriptor.dimension = WGPUTextureViewDimension_2D;
    descriptor.baseMipLevel = mip_level;
    descriptor.mipLevelCount = 1;
    descriptor.baseArrayLayer = layer;
    descriptor.arrayLayerCount = 1;
    descriptor.aspect = WGPUTextureAspect_All;
    return device->CreateTextureView(texture, &descriptor);
}

// Two 32-bit values, 8 bytes, laid out like `origin : vec2u` in the shaders. The z origin is left
// out because the destination view already selects the layer.
ResultOrError<Ref<BufferBase>> CreateOriginBuffer(DeviceBase* device, const WGPUOrigin3D& origin) {
    return utils::CreateBufferFromData<uint32_t>(device, WGPUBufferUsage_Uniform,
                                                 {origin.x, origin.y});
}

// The data texture's bytes, copied through the queue's staging upload (a colour copy, so it
// takes the backend's own path), then drawn into the destination on a command buffer of its own.
using BlitFromDataTexture = MaybeError (*)(DeviceBase*,
                                           CommandEncoder*,
                                           TextureBase*,
                                           const TextureCopy&,
                                           const WGPUExtent3D&);

// The caller gives no encoder here, so the draw gets one that is finished and submitted before
// returning. The upload has to be issued first, since the draw reads what it wrote.
MaybeError BlitStagingThroughDataTexture(DeviceBase* device,
                                         WGPUTextureFormat data_format,
                                         BlitFromDataTexture blit,
                                         const BufferBase* staging,
                                         const WGPUTextureDataLayout& layout,
                                         const TextureCopy& destination,
                                         const WGPUExtent3D& copy_size) {
    VORN_TRY_ASSIGN(Ref<TextureBase> data_texture,
                    CreateDataTexture(device, data_format, copy_size));
    TextureCopy data_copy;
    data_copy.texture = data_texture;
    data_copy.aspect = Aspect::Color;
    VORN_TRY(device->CopyFromStagingToTexture(staging, layout, data_copy, copy_size));
    VORN_TRY_ASSIGN(Ref<CommandEncoder> encoder, device->CreateCommandEncoder());
    VORN_TRY(blit(device, encoder.Get(), data_texture.Get(), destination, copy_size));
    VORN_TRY_ASSIGN(Ref<CommandBufferBase> commands, encoder->Finish(nullptr));
    // `APISubmit` takes an array of raw pointers; `commands` keeps the reference that holds the
    // buffer alive during the call.
    CommandBufferBase* submitted = commands.Get();
    device->GetQueue()->APISubmit(1, &submitted);
    return {};
}

// Records only; nothing runs until the caller finishes and submits the encoder. The blit thus
// keeps its place among the caller's other commands. `layout` describes the source buffer
// unchanged, which works because a data texel is as large as a destination texel of the copied
// aspect.
MaybeError BlitBufferThroughDataTexture(DeviceBase* device,
                                        WGPUTextureFormat data_format,
                                        BlitFromDataTexture blit,
                                        CommandEncoder* encoder,
                                        BufferBase* buffer,
                                        const WGPUTextureDataLayout& layout,
                                        const TextureCopy& destination,
                                        const WGPUExtent3D& copy_size) {
    VORN_TRY_ASSIGN(Ref<TextureBase> data_texture,
                    CreateDataTexture(device, data_format, copy_size));
    WGPUImageCopyBuffer source = {};
    source.layout = layout;
    source.buffer = reinterpret_cast<WGPUBuffer>(buffer);
    WGPUImageCopyTexture data = {};
    data.texture = reinterpret_cast<WGPUTexture>(data_texture.Get());
    data.aspect = WGPUTextureAspect_All;
    // Must be recorded before the blit, whose draws load from the data texture.
    encoder->APICopyBufferToTexture(&source, &data, &copy_size);
    return blit(device, encoder, data_texture.Get(), destination, copy_size);
}

// Builds the pipeline on the first call and returns the stored one afterwards. No layout is set,
// so it is inferred from the shader, and `BlitRG8ToDepth16Unorm` has to ask the pipeline for its
// bind group layout.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateRG8ToDepth16UnormPipeline(DeviceBase* device) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (store->rg8ToDepth16UnormPipeline != nullptr) {
        return store->rg8ToDepth16UnormPipeline;
    }
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    utils::CreateShaderModule(device, kBlitRG8ToDepthShader.c_str()));
    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.vertex.entryPoint = "vert_fullscreen_quad";
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    fragment.entryPoint = "blit_to_depth";
    descriptor.fragment = &fragment;
    WGPUDepthStencilState depth_stencil =
        MakeInternalDepthStencilState(WGPUTextureFormat_Depth16Unorm);
    // Together with the Always comparison, this makes every fragment replace the stored depth,
    // whatever was there.
    depth_stencil.depthWriteEnabled = true;
    descriptor.depthStencil = &depth_stencil;
    VORN_TRY_ASSIGN(store->rg8ToDepth16UnormPipeline, device->CreateRenderPipeline(&descriptor));
    return store->rg8ToDepth16UnormPipeline;
}

// The layout is spelled out rather than inferred because `frag_noop` uses neither binding. An
// inferred layout would differ between the clear and bit pipelines, while this one lets a single
// bind group serve all their draws.
ResultOrError<Ref<BindGroupLayoutBase>> CreateR8ToStencilBindGroupLayout(DeviceBase* device) {
    return utils::MakeBindGroupLayout(
        device, {
                    {0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Uint},
                    {1, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform, false, 8},
                });
}

// Sets are keyed by format, since a render pipeline's depth-stencil format has to match the
// attachment it draws to. Each set holds one clear pipeline and eight bit pipelines that differ
// only in fragment entry point and stencil write mask.
ResultOrError<R8ToStencilPipelineSet> GetOrCreateR8ToStencilPipelines(
    DeviceBase* device,
    WGPUTextureFormat format,
    const Ref<BindGroupLayoutBase>& layout) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (auto found = store->r8ToStencilPipelineSets.find(format);
        found != store->r8ToStencilPipelineSets.end()) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, layout));
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    utils::CreateShaderModule(device, kBlitR8ToStencilShader));
    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.vertex.entryPoint = "vert_fullscreen_quad";
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.fragment = &fragment;
    WGPUDepthStencilState depth_stencil = MakeInternalDepthStencilState(format);
    // Changing the front face is enough: the triangle's vertices run counter-clockwise, which the
    // shared descriptor declares to be the front. Replace writes the pass's stencil reference.
    depth_stencil.stencilFront.passOp = WGPUStencilOperation_Replace;
    descriptor.depthStencil = &depth_stencil;

    // `descriptor` points at `fragment` and `depth_stencil`, so the edits below reach each later
    // `CreateRenderPipeline` call without touching the descriptor. Both locals must outlive those
    // calls.
    R8ToStencilPipelineSet set;
    fragment.entryPoint = "frag_noop";
    VORN_TRY_ASSIGN(set.clearPipeline, device->CreateRenderPipeline(&descriptor));
    fragment.entryPoint = "frag_check_src_stencil";
    for (uint32_t bit = 0; bit < 8; ++bit) {
        // Only this bit of the stencil can change. With bit 2 the mask is 4, so a reference of
        // 0xFF sets 4 and leaves the other seven bits alone.
        depth_stencil.stencilWriteMask = 1u << bit;
        VORN_TRY_ASSIGN(set.bitPipelines[bit], device->CreateRenderPipeline(&descriptor));
    }
    // Stored only after all nine pipelines were created. An error on the way returns early and
    // leaves no partial set for the next call to find.
    store->r8ToStencilPipelineSets.emplace(format, set);
    return set;
}

}  // namespace

// An RG8Uint texel has the same two bytes as a 16-bit depth texel, so the caller's layout needs no
// conversion.
MaybeError BlitStagingBufferToDepth(DeviceBase* device,
                                    const BufferBase* staging,
                                    const WGPUTextureDataLayout& layout,
                                    const TextureCopy& destination,
                                    const WGPUExtent3D& copy_size) {
    VORN_TRY(BlitStagingThroughDataTexture(device, WGPUTextureFormat_RG8Uint,
                                           &BlitRG8ToDepth16Unorm, staging, layout, destination,
                                           copy_size));
    return {};
}

// Differs from the staging variant in that the work lands in `encoder` and runs in the order of
// its commands.
MaybeError BlitBufferToDepth(DeviceBase* device,
                             CommandEncoder* encoder,
                             BufferBase* buffer,
                             const WGPUTextureDataLayout& layout,
                             const TextureCopy& destination,
                             const WGPUExtent3D& copy_size) {
    VORN_TRY(BlitBufferThroughDataTexture(device, WGPUTextureFormat_RG8Uint, &BlitRG8ToDepth16Unorm,
                                          encoder, buffer, layout, destination, copy_size));
    return {};
}

// Expects `data_texture` to hold the copy region from texel (0, 0) and layer 0, as both helpers
// above prepare it. The destination has to be Depth16Unorm, the one format the pipeline is built
// for.
MaybeError BlitRG8ToDepth16Unorm(DeviceBase* device,
                                 CommandEncoder* encoder,
                                 TextureBase* data_texture,
                                 const TextureCopy& destination,
                                 const WGPUExtent3D& copy_size) {
    // Kept in a named variable so that the scope lasts until the function returns; a discarded
    // temporary would end at once, before the passes are recorded.
    auto scope = encoder->MakeInternalUsageScope();
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline, GetOrCreateRG8ToDepth16UnormPipeline(device));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    for (uint32_t z = 0; z < copy_size.depthOrArrayLayers; ++z) {
        VORN_TRY_ASSIGN(Ref<TextureViewBase> source_view,
                        CreateLayerView(device, data_texture, 0, z));
        // Source layers count from 0 and destination layers from the origin: with `origin.z` 3 and
        // two layers, source layers 0 and 1 go to 3 and 4.
        VORN_TRY_ASSIGN(Ref<TextureViewBase> destination_view,
                        CreateLayerView(device, destination.texture.Get(), destination.mipLevel,
                                        destination.origin.z + z));
        VORN_TRY_ASSIGN(Ref<BufferBase> origin, CreateOriginBuffer(device, destination.origin));
        VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                        utils::MakeBindGroup(device, layout, {{0, source_view}, {1, origin}}));

        WGPURenderPassDepthStencilAttachment attachment = {};
        attachment.view = reinterpret_cast<WGPUTextureView>(destination_view.Get());
        // Load and Store keep the texels outside the copy rectangle; Clear would wipe the rest of
        // the layer. The stencil operations stay unset because Depth16Unorm has no stencil.
        attachment.depthLoadOp = WGPULoadOp_Load;
        attachment.depthStoreOp = WGPUStoreOp_Store;
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.depthStencilAttachment = &attachment;
        Ref<RenderPassEncoder> pass = encoder->BeginRenderPass(&pass_descriptor);
        pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
        // The triangle covers the whole attachment, so the scissor alone confines the write to the
        // copy region. For origin (8, 16) and a width of 32, columns 8 to 39 are drawn. Without
        // it, fragments before the origin would wrap around in the shader's unsigned subtraction.
        pass->APISetScissorRect(destination.origin.x, destination.origin.y, copy_size.width,
                                copy_size.height);
        pass->APISetPipeline(pipeline.Get());
        pass->APIDraw(3, 1, 0, 0);
        pass->End();
    }
    return {};
}

// Stencil values are one byte each, so R8Uint carries them with the staging layout unchanged.
MaybeError BlitStagingBufferToStencil(DeviceBase* device,
                                      const BufferBase* staging,
                                      const WGPUTextureDataLayout& layout,
                                      const TextureCopy& destination,
                                      const WGPUExtent3D& copy_size) {
    VORN_TRY(BlitStagingThroughDataTexture(device, WGPUTextureFormat_R8Uint, &BlitR8ToStencil,
                                           staging, layout, destination, copy_size));
    return {};
}

MaybeError BlitBufferToStencil(DeviceBase* device,
                               CommandEncoder* encoder,
                               BufferBase* buffer,
                               const WGPUTextureDataLayout& layout,
                               const TextureCopy& destination,
                               const WGPUExtent3D& copy_size) {
    VORN_TRY(BlitBufferThroughDataTexture(device, WGPUTextureFormat_R8Uint, &BlitR8ToStencil,
                                          encoder, buffer, layout, destination, copy_size));
    return {};
}

// Rebuilds each stencil byte in nine draws: one zeroes the rectangle, then one per bit sets that
// bit where the source has it. All nine share a pass, so their order is fixed and each layer is
// loaded and stored once.
MaybeError BlitR8ToStencil(DeviceBase* device,
                           CommandEncoder* encoder,
                           TextureBase* data_texture,
                           const TextureCopy& destination,
                           const WGPUExtent3D& copy_size) {
    auto scope = encoder->MakeInternalUsageScope();
    const Format& format = destination.texture->GetFormat();
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, CreateR8ToStencilBindGroupLayout(device));
    VORN_TRY_ASSIGN(R8ToStencilPipelineSet pipelines,
                    GetOrCreateR8ToStencilPipelines(device, format.format, layout));
    // Made once for all layers, since x and y do not change from layer to layer.
    VORN_TRY_ASSIGN(Ref<BufferBase> origin, CreateOriginBuffer(device, destination.origin));
    for (uint32_t z = 0; z < copy_size.depthOrArrayLayers; ++z) {
        VORN_TRY_ASSIGN(Ref<TextureViewBase> source_view,
                        CreateLayerView(device, data_texture, 0, z));
        VORN_TRY_ASSIGN(Ref<TextureViewBase> destination_view,
                        CreateLayerView(device, destination.texture.Get(), destination.mipLevel,
                                        destination.origin.z + z));
        VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                        utils::MakeBindGroup(device, layout, {{0, source_view}, {1, origin}},
                                             UsageValidationMode::Internal));

        WGPURenderPassDepthStencilAttachment attachment = {};
        attachment.view = reinterpret_cast<WGPUTextureView>(destination_view.Get());
        attachment.stencilLoadOp = WGPULoadOp_Load;
        attachment.stencilStoreOp = WGPUStoreOp_Store;
        // For a combined format the view includes depth too, so it is loaded and stored to survive
        // the pass. Stencil-only formats must leave these operations undefined. The pipelines
        // never write depth.
        if (format.HasDepth()) {
            attachment.depthLoadOp = WGPULoadOp_Load;
            attachment.depthStoreOp = WGPUStoreOp_Store;
        }
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.depthStencilAttachment = &attachment;
        Ref<RenderPassEncoder> pass = encoder->BeginRenderPass(&pass_descriptor);
        pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
        pass->APISetScissorRect(destination.origin.x, destination.origin.y, copy_size.width,
                                copy_size.height);
        // The bit draws can set bits but not remove them, so old contents must go first. With an
        // old value of 0xF0 and a source of 0x05, skipping this draw would leave 0xF5.
        pass->APISetStencilReference(0);
        pass->APISetPipeline(pipelines.clearPipeline.Get());
        pass->APIDraw(3, 1, 0, 0);
        // All ones, so that the write mask of each bit pipeline alone decides which bit is set.
        pass->APISetStencilReference(0xFF);
        for (uint32_t bit = 0; bit < 8; ++bit) {
            pass->APISetPipeline(pipelines.bitPipelines[bit].Get());
            // The first instance becomes `instance_index` in the vertex shader and carries the
            // mask to test. It has to name the same bit as the pipeline's write mask. For a source
            // byte of 0x05, the draws with 1 and 4 keep their fragment and the other six discard
            // it, which leaves 0x05.
            pass->APIDraw(3, 1, 0, 1u << bit);
        }
        pass->End();
    }
    return {};
}

}  // namespace vorn::native
