// The queue's copies of a texture or an external texture into a texture with flip, alpha and
// colour-space conversion: their validation, their uniforms and the draw that does them.

#include "vorn/native/copy_texture_for_browser_helper.h"

#include <bitset>
#include <cstring>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/formatters.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/queue.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

// Copies a rectangle of a texture or an external texture into another texture by drawing it, so
// that the flip, the alpha changes and the colour conversion happen in a fragment shader. The
// validation functions have to pass first, since the copy functions do not repeat their checks. A
// copy function looks up a pipeline cached by destination format and hands it, with its source, to
// one shared draw routine. That routine turns the options into a uniform block whose bit mask
// selects the shader's steps, then records one render pass and submits it. The shader's bit values
// and uniform layout must agree with the C++ side.
const char kCopyForBrowserShader[] = R"(
struct GammaTransferParamsInternal {
  G : f32,
  A : f32,
  B : f32,
  C : f32,
  D : f32,
  E : f32,
  F : f32,
  padding : u32,
}

struct Uniforms {
  scale : vec2f,
  offset : vec2f,
  steps_mask : u32,
  conversion_matrix : mat3x3f,
  gamma_decoding_params : GammaTransferParamsInternal,
  gamma_encoding_params : GammaTransferParamsInternal,
  gamma_decoding_for_dst_srgb_params : GammaTransferParamsInternal,
}

@binding(0) @group(0) var<uniform> uniforms : Uniforms;

struct VertexOutputs {
  @location(0) texcoords : vec2f,
  @builtin(position) position : vec4f,
}

const kUnpremultiplyStep = 0x01u;
const kDecodeToLinearStep = 0x02u;
const kConvertToDstGamutStep = 0x04u;
const kEncodeToGammaStep = 0x08u;
const kPremultiplyStep = 0x10u;
const kDecodeForSrgbDstFormat = 0x20u;
const kClearSrcAlphaToOne = 0x40u;

fn sourceTexcoord(texcoord : vec2f, scale : vec2f, offset : vec2f) -> vec2f {
  return texcoord * scale + offset;
}

// The three vertices span a region that covers the whole viewport.
@vertex
fn vs_main(@builtin(vertex_index) VertexIndex : u32) -> VertexOutputs {
  var texcoord = array(vec2f(-0.5, 0.0), vec2f(1.5, 0.0), vec2f(0.5, 2.0));
  var output : VertexOutputs;
  output.position = vec4f((texcoord[VertexIndex] * 2.0 - vec2f(1.0, 1.0)), 0.0, 1.0);
  output.texcoords = sourceTexcoord(texcoord[VertexIndex], uniforms.scale, uniforms.offset);
  return output;
}

@binding(1) @group(0) var mySampler : sampler;
@binding(2) @group(0) var mySourceTexture : texture_2d<f32>;
@binding(2) @group(0) var mySourceExternalTexture : texture_external;

// The parameters G, A, B, C in `head` and D, E, F in `tail`.
fn gammaConversion(v : f32, head : vec4f, tail : vec4f) -> f32 {
  let absolute = abs(v);
  if (absolute < tail.x) {
    return sign(v) * (head.w * absolute + tail.z);
  }
  return sign(v) * (pow(head.y * absolute + head.z, head.x) + tail.y);
}

fn applyGamma(color : vec4f, head : vec4f, tail : vec4f) -> vec4f {
  return vec4f(gammaConversion(color.r, head, tail), gammaConversion(color.g, head, tail),
               gammaConversion(color.b, head, tail), color.a);
}

fn paramsHead(params : GammaTransferParamsInternal) -> vec4f {
  return vec4f(params.G, params.A, params.B, params.C);
}

fn paramsTail(params : GammaTransferParamsInternal) -> vec4f {
  return vec4f(params.D, params.E, params.F, 0.0);
}

// The steps of `steps`, in order; alpha changes only in the last.
fn transformColor(srcColor : vec4f, steps : u32, m0 : vec3f, m1 : vec3f, m2 : vec3f,
                  decodeHead : vec4f, decodeTail : vec4f, encodeHead : vec4f,
                  encodeTail : vec4f, srgbHead : vec4f, srgbTail : vec4f) -> vec4f {
  var color = srcColor;
  if ((steps & kUnpremultiplyStep) != 0u) {
    if (color.a != 0.0) {
      color = vec4f(color.rgb / color.a, color.a);
    }
  }
  if ((steps & kDecodeToLinearStep) != 0u) {
    color = applyGamma(color, decodeHead, decodeTail);
  }
  if ((steps & kConvertToDstGamutStep) != 0u) {
    color = vec4f(m0 * color.r + m1 * color.g + m2 * color.b, color.a);
  }
  if ((steps & kEncodeToGammaStep) != 0u) {
    color = applyGamma(color, encodeHead, encodeTail);
  }
  if ((steps & kPremultiplyStep) != 0u) {
    color = vec4f(color.rgb * color.a, color.a);
  }
  if ((steps & kDecodeForSrgbDstFormat) != 0u) {
    color = applyGamma(color, srgbHead, srgbTail);
  }
  if ((steps & kClearSrcAlphaToOne) != 0u) {
    color = vec4f(color.rgb, 1.0);
  }
  return color;
}

fn transform(srcColor : vec4f) -> vec4f {
  return transformColor(srcColor, uniforms.steps_mask, uniforms.conversion_matrix[0],
                        uniforms.conversion_matrix[1], uniforms.conversion_matrix[2],
                        paramsHead(uniforms.gamma_decoding_params),
                        paramsTail(uniforms.gamma_decoding_params),
                        paramsHead(uniforms.gamma_encoding_params),
                        paramsTail(uniforms.gamma_encoding_params),
                        paramsHead(uniforms.gamma_decoding_for_dst_srgb_params),
                        paramsTail(uniforms.gamma_decoding_for_dst_srgb_params));
}

fn discardIfOutsideOfCopy(texcoord : vec2f) {
  let clampedTexcoord = clamp(texcoord, vec2f(0.0, 0.0), vec2f(1.0, 1.0));
  if (!all(clampedTexcoord == texcoord)) {
    discard;
  }
}

@fragment
fn copyTexture(@location(0) texcoord : vec2f) -> @location(0) vec4f {
  let color = textureSample(mySourceTexture, mySampler, texcoord);
  discardIfOutsideOfCopy(texcoord);
  return transform(color);
}

@fragment
fn copyExternalTexture(@location(0) texcoord : vec2f) -> @location(0) vec4f {
  let color = textureSampleBaseClampToEdge(mySourceExternalTexture, mySampler, texcoord);
  discardIfOutsideOfCopy(texcoord);
  return transform(color);
}
)";

namespace {

// These are the sRGB formats among the accepted destinations. Another one added there has to be
// added here too, or the format would encode values on top of the encoding they already carry.
bool IsSrgb(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Expects seven floats in the order G, A, B, C, D, E, F. A null pointer is tolerated and gives a
// default-constructed result, so the uniforms can be computed from options that were not
// validated.
GammaTransferParams CopyTransferParams(const float* parameters) {
    GammaTransferParams params;
    if (parameters != nullptr) {
        params.G = parameters[0];
        params.A = parameters[1];
        params.B = parameters[2];
        params.C = parameters[3];
        params.D = parameters[4];
        params.E = parameters[5];
        params.F = parameters[6];
    }
    return params;
}

// The option chooses the mode in which the texture's usages are checked. DoCopyForBrowser derives
// the mode of its bind group in the same way, and the two have to stay in step, or a copy that
// passed here could fail there.
MaybeError ValidateCanUseForBrowser(const TextureBase* texture,
                                    WGPUTextureUsage usage,
                                    const WGPUCopyTextureForBrowserOptions& options) {
    return ValidateCanUseAs(
        texture, usage,
        options.internalUsage ? UsageValidationMode::Internal : UsageValidationMode::Default);
}

// Runs before the usage checks in both validators, so internal mode is refused without the feature
// before it can influence them.
MaybeError ValidateInternalUsageFeature(const DeviceBase* device,
                                        const WGPUCopyTextureForBrowserOptions& options) {
    VORN_INVALID_IF(options.internalUsage && !device->HasFeature(Feature::VornInternalUsages),
                    "The internalUsage is true while the vorn-internal-usages feature is not "
                    "enabled.");
    return {};
}

// One module holds the vertex entry point and both fragment entry points, so the two kinds of
// pipeline share it and it is built on first use.
ResultOrError<Ref<ShaderModuleBase>> GetOrCreateCopyForBrowserShaderModule(
    DeviceBase* device,
    InternalPipelineStore* store) {
    if (store->copyForBrowserShader == nullptr) {
        VORN_TRY_ASSIGN(store->copyForBrowserShader,
                        utils::CreateShaderModule(device, kCopyForBrowserShader));
    }
    return store->copyForBrowserShader;
}

// The two kinds of copy differ only in the fragment entry point, which also decides the type of
// resource expected at binding 2. The shader declares both a texture and an external texture
// there, which is allowed because no single entry point uses both.
ResultOrError<Ref<RenderPipelineBase>> CreateCopyForBrowserPipeline(DeviceBase* device,
                                                                    WGPUTextureFormat format,
                                                                    const char* fragment_entry) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    GetOrCreateCopyForBrowserShaderModule(device, store));
    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.vertex.entryPoint = "vs_main";
    // The descriptor refers to target and fragment by address, so both have to stay alive until
    // CreateRenderPipeline returns.
    WGPUColorTargetState target = {};
    target.format = format;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    fragment.entryPoint = fragment_entry;
    fragment.targetCount = 1;
    fragment.targets = &target;
    descriptor.fragment = &fragment;
    return device->CreateRenderPipeline(&descriptor);
}

// The colour target's format is part of a pipeline, so there is one pipeline per destination
// format. An entry is stored only after creation has succeeded: an error leaves the map as it was
// and the next call tries again. An entry that holds null counts as a miss and is replaced.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateCopyTextureForBrowserPipeline(
    DeviceBase* device,
    WGPUTextureFormat format) {
    auto& pipelines = device->GetInternalPipelineStore()->copyForBrowserPipelines;
    if (auto found = pipelines.find(format); found != pipelines.end() && found->second != nullptr) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    CreateCopyForBrowserPipeline(device, format, "copyTexture"));
    pipelines[format] = pipeline;
    return pipeline;
}

// Has a cache of its own because the key is just the format. With a shared one, a lookup for
// RGBA8Unorm could return a pipeline that expects an ordinary texture at binding 2.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateCopyExternalTextureForBrowserPipeline(
    DeviceBase* device,
    WGPUTextureFormat format) {
    auto& pipelines = device->GetInternalPipelineStore()->copyExternalForBrowserPipelines;
    if (auto found = pipelines.find(format); found != pipelines.end() && found->second != nullptr) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    CreateCopyForBrowserPipeline(device, format, "copyExternalTexture"));
    pipelines[format] = pipeline;
    return pipeline;
}

// Does the draw for both kinds of source. The source argument carries binding 2 and must suit the
// pipeline's fragment entry point; source_size is the extent that texture coordinates 0 to 1 span.
// The arguments are taken as validated already.
MaybeError DoCopyForBrowser(DeviceBase* device,
                            const WGPUExtent3D& copy_size,
                            const WGPUCopyTextureForBrowserOptions& options,
                            utils::BindingInitializationHelper source,
                            const WGPUExtent2D& source_size,
                            const WGPUOrigin2D& source_origin,
                            const WGPUImageCopyTexture& destination,
                            const Ref<RenderPipelineBase>& pipeline) {
    // An empty copy succeeds without drawing. Returning here also keeps the later divisions by the
    // source size valid: a non-empty copy that passed validation fits in its source, so neither
    // source dimension is zero.
    if (copy_size.width == 0 || copy_size.height == 0 || copy_size.depthOrArrayLayers == 0) {
        return {};
    }
    auto* destination_texture = reinterpret_cast<TextureBase*>(destination.texture);
    // Taking the layout from the pipeline makes the bind group fit whichever fragment entry point
    // was chosen.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    CopyForBrowserUniforms uniforms = ComputeCopyForBrowserUniforms(
        options, source_size, source_origin, copy_size, destination_texture->GetFormat().format);
    // The struct is uploaded byte for byte, so its members, padding included, must lie where the
    // shader's Uniforms expects them.
    VORN_TRY_ASSIGN(
        Ref<BufferBase> uniform_buffer,
        utils::CreateBufferFromData(device, WGPUBufferUsage_CopyDst | WGPUBufferUsage_Uniform,
                                    &uniforms, sizeof(uniforms)));
    WGPUSamplerDescriptor sampler_descriptor = {};
    sampler_descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
    sampler_descriptor.addressModeV = WGPUAddressMode_ClampToEdge;
    sampler_descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
    // Nearest filtering suits a copy without scaling, where pixel centres fall on texel centres.
    // From a level 8 wide, with origin 2 and copy width 4, the first pixel's centre is at 0.125 of
    // the viewport, which becomes 0.125 * 0.5 + 0.25 = 0.3125, the centre of texel 2.
    sampler_descriptor.magFilter = WGPUFilterMode_Nearest;
    sampler_descriptor.minFilter = WGPUFilterMode_Nearest;
    sampler_descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
    sampler_descriptor.lodMinClamp = 0;
    sampler_descriptor.lodMaxClamp = 32;
    sampler_descriptor.compare = WGPUCompareFunction_Undefined;
    sampler_descriptor.maxAnisotropy = 1;
    VORN_TRY_ASSIGN(Ref<SamplerBase> sampler, device->CreateSampler(&sampler_descriptor));
    UsageValidationMode mode =
        options.internalUsage ? UsageValidationMode::Internal : UsageValidationMode::Default;
    VORN_TRY_ASSIGN(
        Ref<BindGroupBase> bind_group,
        utils::MakeBindGroup(device, layout, {{0, uniform_buffer}, {1, sampler}, std::move(source)},
                             mode));

    // Declared outside the condition because the encoder descriptor may point to it until
    // CreateCommandEncoder has been called.
    WGPUVornEncoderInternalUsageDescriptor internal_usage = {};
    internal_usage.chain.sType = WGPUSType_VornEncoderInternalUsageDescriptor;
    internal_usage.useInternalUsages = true;
    WGPUCommandEncoderDescriptor encoder_descriptor = {};
    if (options.internalUsage) {
        encoder_descriptor.nextInChain = &internal_usage.chain;
    }
    VORN_TRY_ASSIGN(Ref<CommandEncoder> encoder, device->CreateCommandEncoder(&encoder_descriptor));

    // A colour attachment has to be a single level and layer. The z origin picks the layer here,
    // while x and y are applied by the viewport.
    WGPUTextureViewDescriptor view_descriptor = {};
    view_descriptor.dimension = WGPUTextureViewDimension_2D;
    view_descriptor.baseMipLevel = destination.mipLevel;
    view_descriptor.mipLevelCount = 1;
    view_descriptor.baseArrayLayer = destination.origin.z;
    view_descriptor.arrayLayerCount = 1;
    view_descriptor.aspect = WGPUTextureAspect_All;
    VORN_TRY_ASSIGN(Ref<TextureViewBase> destination_view,
                    device->CreateTextureView(destination_texture, &view_descriptor));

    WGPURenderPassColorAttachment attachment = {};
    attachment.view = reinterpret_cast<WGPUTextureView>(destination_view.Get());
    // Load keeps the texels outside the copied rectangle. A clear would wipe them, as it applies
    // to the whole attachment and not just to the viewport.
    attachment.loadOp = WGPULoadOp_Load;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {0, 0, 0, 1};
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    Ref<RenderPassEncoder> pass = encoder->BeginRenderPass(&pass_descriptor);
    pass->APISetPipeline(pipeline.Get());
    pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    // Places the copy: clip space maps to exactly the destination rectangle and the triangle is
    // clipped to it, so the shader needs no destination offset.
    pass->APISetViewport(
        static_cast<float>(destination.origin.x), static_cast<float>(destination.origin.y),
        static_cast<float>(copy_size.width), static_cast<float>(copy_size.height), 0.0f, 1.0f);
    // Draws one triangle with clip-space corners (-2, -1), (2, -1) and (0, 3), which contains the
    // whole square from -1 to 1. No vertex buffer is bound, because vs_main picks the corner by
    // vertex index.
    pass->APIDraw(3, 1, 0, 0);
    pass->End();
    VORN_TRY_ASSIGN(Ref<CommandBufferBase> commands, encoder->Finish(nullptr));
    // A raw pointer for the array that APISubmit takes; the reference in commands keeps the object
    // alive during the call.
    CommandBufferBase* submitted = commands.Get();
    device->GetQueue()->APISubmit(1, &submitted);
    return {};
}

}  // namespace

// The view samples the copied level, so its size is the one the coordinates are relative to.
WGPUExtent2D GetCopyForBrowserSourceSize(const WGPUImageCopyTexture& source) {
    WGPUExtent3D level_size =
        reinterpret_cast<const TextureBase*>(source.texture)->GetMipLevelSize(source.mipLevel);
    return {level_size.width, level_size.height};
}

// Works from its arguments alone and needs no device. Parameters of steps that are not selected
// stay as the struct was constructed, which has no effect on the result because the shader applies
// a step only when its bit is in the mask.
CopyForBrowserUniforms ComputeCopyForBrowserUniforms(
    const WGPUCopyTextureForBrowserOptions& options,
    const WGPUExtent2D& source_size,
    const WGPUOrigin2D& source_origin,
    const WGPUExtent3D& copy_size,
    WGPUTextureFormat destination_format) {
    CopyForBrowserUniforms uniforms;
    float width = static_cast<float>(source_size.width);
    float height = static_cast<float>(source_size.height);
    float copy_width = static_cast<float>(copy_size.width);
    float copy_height = static_cast<float>(copy_size.height);
    float x = static_cast<float>(source_origin.x);
    float y = static_cast<float>(source_origin.y);
    // Clip-space y grows upwards while texture rows count downwards, so a positive y scale already
    // turns the image over and the plain copy is the one that needs a negative scale. For an 8x4
    // source, origin (2, 1) and copy size 4x2, flipping gives scale (0.5, 0.5) and offset (0.25,
    // 0.25).
    if (options.flipY) {
        uniforms.scale = {copy_width / width, copy_height / height};
        uniforms.offset = {x / width, y / height};
    } else {
        // The offset starts at the lower edge of the source rectangle and the scale runs back up.
        // The same example gives a y scale of -0.5 and a y offset of 0.25 + 0.5 = 0.75, so the
        // bottom of the viewport samples at 0.75 and the top at 0.25.
        uniforms.scale = {copy_width / width, -copy_height / height};
        uniforms.offset = {x / width, y / height + copy_height / height};
    }

    uint32_t steps = 0;
    // Unpremultiplying is needed when the destination wants unpremultiplied values, and also
    // before a colour conversion, because the transfer curves are not linear and give different
    // results on values scaled by alpha. A premultiplied source going to a premultiplied
    // destination without conversion gets no alpha step.
    if (options.srcAlphaMode == WGPUAlphaMode_Opaque) {
        steps = kClearSrcAlphaToOne;
    } else if (options.srcAlphaMode == WGPUAlphaMode_Premultiplied &&
               (options.needsColorSpaceConversion ||
                options.dstAlphaMode == WGPUAlphaMode_Unpremultiplied)) {
        steps = kUnpremultiplyStep;
    }
    if (options.needsColorSpaceConversion) {
        // The three steps belong together: the matrix works on linear values, so decoding goes
        // before it and encoding after it. With a premultiplied source and destination the mask
        // becomes 0x01 | 0x0E | 0x10 = 0x1F.
        steps |= kDecodeToLinearStep | kConvertToDstGamutStep | kEncodeToGammaStep;
        if (options.dstAlphaMode == WGPUAlphaMode_Premultiplied) {
            steps |= kPremultiplyStep;
        }
        uniforms.gammaDecodingParams = CopyTransferParams(options.srcTransferFunctionParameters);
        uniforms.gammaEncodingParams = CopyTransferParams(options.dstTransferFunctionParameters);
        if (options.conversionMatrix != nullptr) {
            // A mat3x3f in a uniform buffer pads each column to four floats, while the option
            // holds nine packed ones, both column by column. Row 1 of column 2 therefore moves
            // from index 7 to index 9.
            for (uint32_t column = 0; column < 3; ++column) {
                for (uint32_t row = 0; row < 3; ++row) {
                    uniforms.conversionMatrix[column * 4 + row] =
                        options.conversionMatrix[column * 3 + row];
                }
            }
        }
    } else if (options.dstAlphaMode == WGPUAlphaMode_Premultiplied &&
               options.srcAlphaMode == WGPUAlphaMode_Unpremultiplied) {
        // Without conversion this pair of modes needs the multiplication alone.
        steps |= kPremultiplyStep;
    }
    // Writing to an sRGB format makes the hardware encode the shader's output. Decoding first
    // cancels that, so the texture stores the value computed by the earlier steps: 0.5 is decoded
    // to about 0.214 and encoded back to 0.5 on the write.
    if (IsSrgb(destination_format)) {
        steps |= kDecodeForSrgbDstFormat;
        GammaTransferParams& srgb = uniforms.gammaDecodingForDstSrgbParams;
        srgb.G = 2.4f;
        srgb.A = static_cast<float>(1.0 / 1.055);
        srgb.B = static_cast<float>(0.055 / 1.055);
        srgb.C = static_cast<float>(1.0 / 12.92);
        // The point where the linear and the power part meet; both give about 0.00313 there.
        srgb.D = 0.04045f;
        srgb.E = 0;
        srgb.F = 0;
    }
    uniforms.stepsMask = steps;
    return uniforms;
}

// sRGB formats are refused as sources, so sampling returns the stored values without decoding by
// the hardware, and any decoding is left to the shader's steps.
MaybeError ValidateCopyTextureSourceFormat(WGPUTextureFormat format) {
    switch (format) {
        case WGPUTextureFormat_RGBA8Unorm:
        case WGPUTextureFormat_BGRA8Unorm:
        case WGPUTextureFormat_RGBA16Float:
            return {};
        default:
            return VORN_VALIDATION_ERROR("Source texture format (%s) is not supported.",
                                         static_cast<wgpu::TextureFormat>(format));
    }
}

// Turns the list into a set of bits indexed by the enum's value, then looks the format up in it.
MaybeError ValidateCopyForBrowserDestinationFormat(WGPUTextureFormat format) {
    static constexpr WGPUTextureFormat kAccepted[] = {
        WGPUTextureFormat_R8Unorm,        WGPUTextureFormat_R16Float,
        WGPUTextureFormat_RG8Unorm,       WGPUTextureFormat_R32Float,
        WGPUTextureFormat_RG16Float,      WGPUTextureFormat_RGBA8Unorm,
        WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm,
        WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGB10A2Unorm,
        WGPUTextureFormat_RG32Float,      WGPUTextureFormat_RGBA16Float,
        WGPUTextureFormat_RGBA32Float,
    };
    // Must be greater than the largest value in kAccepted, as bitset::set throws for a position
    // outside the set.
    constexpr size_t kBits = 36;
    std::bitset<kBits> accepted;
    for (WGPUTextureFormat accepted_format : kAccepted) {
        accepted.set(accepted_format);
    }
    // The range test has to come first, because a bitset's operator[] does not check its index and
    // a format's value may lie beyond the set.
    VORN_INVALID_IF(static_cast<uint32_t>(format) >= kBits || !accepted[format],
                    "Destination texture format (%s) is not supported.",
                    static_cast<wgpu::TextureFormat>(format));
    return {};
}

MaybeError ValidateCopyForBrowserOptions(const WGPUCopyTextureForBrowserOptions& options) {
    VORN_INVALID_IF(options.nextInChain != nullptr, "nextInChain must be nullptr");
    VORN_TRY(ValidateAlphaMode(options.srcAlphaMode));
    VORN_TRY(ValidateAlphaMode(options.dstAlphaMode));
    // The three pointers are required only for a conversion. Otherwise
    // ComputeCopyForBrowserUniforms never reads them, so null is accepted.
    if (options.needsColorSpaceConversion) {
        VORN_INVALID_IF(options.srcTransferFunctionParameters == nullptr,
                        "srcTransferFunctionParameters is nullptr when doing color conversion");
        VORN_INVALID_IF(options.conversionMatrix == nullptr,
                        "conversionMatrix is nullptr when doing color conversion");
        VORN_INVALID_IF(options.dstTransferFunctionParameters == nullptr,
                        "dstTransferFunctionParameters is nullptr when doing color conversion");
    }
    return {};
}

// Shared by both validators. The object check goes first because the later checks read the
// texture's properties. Whether internalUsage is permitted is not checked here, so
// ValidateInternalUsageFeature has to run before this.
MaybeError ValidateCopyForBrowserDestination(DeviceBase* device,
                                             const WGPUImageCopyTexture& destination,
                                             const WGPUExtent3D& copy_size,
                                             const WGPUCopyTextureForBrowserOptions& options) {
    auto* texture = reinterpret_cast<TextureBase*>(destination.texture);
    VORN_TRY(device->ValidateObject(texture));
    VORN_TRY(texture->ValidateCanUseInSubmitNow());
    VORN_TRY_CONTEXT(ValidateImageCopyTexture(device, destination, copy_size),
                     "validating the ImageCopyTexture for the destination");
    VORN_TRY_CONTEXT(ValidateTextureCopyRange(device, destination, copy_size),
                     "validating that the copy fits in the destination");
    // CopyDst is demanded as for any copy into a texture, and RenderAttachment because this copy
    // is carried out as a draw.
    VORN_TRY(ValidateCanUseForBrowser(texture, WGPUTextureUsage_CopyDst, options));
    VORN_TRY(ValidateCanUseForBrowser(texture, WGPUTextureUsage_RenderAttachment, options));
    VORN_INVALID_IF(texture->GetSampleCount() != 1,
                    "The destination texture sample count (%u) is not 1.",
                    texture->GetSampleCount());
    VORN_TRY(ValidateCopyForBrowserDestinationFormat(texture->GetFormat().format));
    VORN_INVALID_IF(destination.aspect != WGPUTextureAspect_All,
                    "Destination %s aspect (%s) doesn't select all the aspects of the "
                    "destination format.",
                    texture, static_cast<wgpu::TextureAspect>(destination.aspect));
    return {};
}

// Checks the source, then the destination, then the rules that concern both, and returns the first
// error. It records no work.
MaybeError ValidateCopyTextureForBrowser(DeviceBase* device,
                                         const WGPUImageCopyTexture* source,
                                         const WGPUImageCopyTexture* destination,
                                         const WGPUExtent3D* copy_size,
                                         const WGPUCopyTextureForBrowserOptions* options) {
    auto* texture = reinterpret_cast<TextureBase*>(source->texture);
    VORN_TRY(device->ValidateObject(texture));
    VORN_TRY(texture->ValidateCanUseInSubmitNow());
    VORN_TRY_CONTEXT(ValidateImageCopyTexture(device, *source, *copy_size),
                     "validating the ImageCopyTexture for the source");
    VORN_TRY_CONTEXT(ValidateTextureCopyRange(device, *source, *copy_size),
                     "validating that the copy fits in the source");
    // DoCopyTextureForBrowser samples a view of layer 0, so a z origin could not be honoured.
    VORN_INVALID_IF(source->origin.z > 0, "Source has a non-zero z origin (%u).", source->origin.z);
    VORN_INVALID_IF(texture->GetSampleCount() > 1,
                    "The source texture sample count (%u) is not 1. ", texture->GetSampleCount());
    VORN_TRY(ValidateInternalUsageFeature(device, *options));
    // The source needs TextureBinding besides CopySrc because the shader samples it.
    VORN_TRY(ValidateCanUseForBrowser(texture, WGPUTextureUsage_CopySrc, *options));
    VORN_TRY(ValidateCanUseForBrowser(texture, WGPUTextureUsage_TextureBinding, *options));
    VORN_TRY(ValidateCopyTextureSourceFormat(texture->GetFormat().format));
    VORN_TRY(ValidateCopyForBrowserDestination(device, *destination, *copy_size, *options));
    // A depth of 0 gets past this check; DoCopyForBrowser then returns without drawing.
    VORN_INVALID_IF(copy_size->depthOrArrayLayers > 1, "Copy is for more than one array layer (%u)",
                    copy_size->depthOrArrayLayers);
    VORN_TRY(ValidateTextureToTextureCopyCommonRestrictions(*source, *destination, *copy_size));
    VORN_TRY(ValidateCopyForBrowserOptions(*options));
    return {};
}

// An external texture has no mip level or format to check here, so the copy range is compared with
// the natural size given by the caller instead of going through ValidateTextureCopyRange.
MaybeError ValidateCopyExternalTextureForBrowser(DeviceBase* device,
                                                 const WGPUImageCopyExternalTexture* source,
                                                 const WGPUImageCopyTexture* destination,
                                                 const WGPUExtent3D* copy_size,
                                                 const WGPUCopyTextureForBrowserOptions* options) {
    auto* external = reinterpret_cast<ExternalTextureBase*>(source->externalTexture);
    VORN_TRY(device->ValidateObject(external));
    VORN_TRY(external->ValidateCanUseInSubmitNow());
    const WGPUExtent2D& natural = source->naturalSize;
    // The sums are made in 64 bits because they could wrap in 32: an x origin of 4294967295 plus a
    // width of 2 would become 1 and seem to fit. A range that ends exactly at the edge is
    // accepted.
    VORN_INVALID_IF(
        uint64_t{natural.width} < uint64_t{source->origin.x} + copy_size->width ||
            uint64_t{natural.height} < uint64_t{source->origin.y} + copy_size->height ||
            source->origin.z > 0,
        "Texture copy range (origin: %s, copySize: %s) touches outside of %s source size (%s).",
        &source->origin, copy_size, external, &natural);
    VORN_TRY(ValidateInternalUsageFeature(device, *options));
    VORN_TRY(ValidateCopyForBrowserDestination(device, *destination, *copy_size, *options));
    VORN_INVALID_IF(copy_size->depthOrArrayLayers > 1, "Copy is for more than one array layer (%u)",
                    copy_size->depthOrArrayLayers);
    VORN_TRY(ValidateCopyForBrowserOptions(*options));
    return {};
}

// Expects arguments that ValidateCopyTextureForBrowser accepted. The view and the pipeline are
// made even for an empty copy, since the test for that is in DoCopyForBrowser.
MaybeError DoCopyTextureForBrowser(DeviceBase* device,
                                   const WGPUImageCopyTexture* source,
                                   const WGPUImageCopyTexture* destination,
                                   const WGPUExtent3D* copy_size,
                                   const WGPUCopyTextureForBrowserOptions* options) {
    auto* texture = reinterpret_cast<TextureBase*>(source->texture);
    // The view exposes just the copied level, so the shader's sampling at coordinates 0 to 1 spans
    // that level and cannot reach another one.
    WGPUTextureViewDescriptor view_descriptor = {};
    view_descriptor.dimension = WGPUTextureViewDimension_2D;
    view_descriptor.baseMipLevel = source->mipLevel;
    view_descriptor.mipLevelCount = 1;
    view_descriptor.baseArrayLayer = 0;
    view_descriptor.arrayLayerCount = 1;
    view_descriptor.aspect = WGPUTextureAspect_All;
    VORN_TRY_ASSIGN(Ref<TextureViewBase> view,
                    device->CreateTextureView(texture, &view_descriptor));
    auto* destination_texture = reinterpret_cast<TextureBase*>(destination->texture);
    VORN_TRY_ASSIGN(
        Ref<RenderPipelineBase> pipeline,
        GetOrCreateCopyTextureForBrowserPipeline(device, destination_texture->GetFormat().format));
    // The 2 is the binding of mySourceTexture in the shader. The origin is in texels of the copied
    // level, the same units as the size passed with it.
    VORN_TRY(DoCopyForBrowser(device, *copy_size, *options, {2, view},
                              GetCopyForBrowserSourceSize(*source),
                              {source->origin.x, source->origin.y}, *destination, pipeline));
    return {};
}

// Takes the same path as the texture copy but makes no view: the external texture is bound
// directly, and its pipeline comes from the separate cache.
MaybeError DoCopyExternalTextureForBrowser(DeviceBase* device,
                                           const WGPUImageCopyExternalTexture* source,
                                           const WGPUImageCopyTexture* destination,
                                           const WGPUExtent3D* copy_size,
                                           const WGPUCopyTextureForBrowserOptions* options) {
    auto* destination_texture = reinterpret_cast<TextureBase*>(destination->texture);
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    GetOrCreateCopyExternalTextureForBrowserPipeline(
                        device, destination_texture->GetFormat().format));
    // Holds a reference for the length of the copy, as the bind group entry is built from a Ref
    // and not from the raw handle.
    Ref<ExternalTextureBase> external(
        reinterpret_cast<ExternalTextureBase*>(source->externalTexture));
    // The natural size stands where the texture copy passes its level's size, so the origin and
    // copy size are measured in the units that validation compared them in.
    VORN_TRY(DoCopyForBrowser(device, *copy_size, *options, {2, external}, source->naturalSize,
                              {source->origin.x, source->origin.y}, *destination, pipeline));
    return {};
}

}  // namespace vorn::native
