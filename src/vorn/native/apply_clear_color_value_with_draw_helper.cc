// The clear of 32-bit integer colour attachments to values beyond 2^24 by a draw, for backends
// that take clear values as floats.

#include "vorn/native/apply_clear_color_value_with_draw_helper.h"

#include <cmath>
#include <cstring>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/device.h"
#include "vorn/native/format.h"
#include "vorn/native/render_pass_encoder.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/toggles.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

// Draws large integer clear values into colour attachments instead of handing them to the backend
// as floats. NeedsBigIntegerClearByDraw decides whether a pass takes this path, and
// ApplyClearBigIntegerColorValueWithDraw then records the draw. The key made from the pass
// descriptor ties the steps together: it selects the cached pipeline, shapes the generated
// fragment program and tells which values go into the uniform buffer. Program and buffer both walk
// the key's mask in ascending attachment order and must keep doing so, since nothing else matches
// a value to its output.
const char kBigIntegerClearVertexShader[] = R"(
@vertex
fn main(@builtin(vertex_index) VertexIndex : u32) -> @builtin(position) vec4f {
  var pos = array(vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(-1.0, 1.0),
                  vec2f(-1.0, 1.0), vec2f(1.0, -1.0), vec2f(1.0, 1.0));
  return vec4f(pos[VertexIndex], 0.0, 1.0);
}
)";

namespace {

// A null view gives Undefined, so an empty colour slot keeps its index in the key and in the
// pipeline's targets.
WGPUTextureFormat ViewFormat(WGPUTextureView view) {
    return view != nullptr ? reinterpret_cast<const TextureViewBase*>(view)->GetFormat().format
                           : WGPUTextureFormat_Undefined;
}

bool IsSignedBigInteger(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_R32Sint || format == WGPUTextureFormat_RG32Sint ||
           format == WGPUTextureFormat_RGBA32Sint;
}

bool IsUnsignedBigInteger(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_R32Uint || format == WGPUTextureFormat_RG32Uint ||
           format == WGPUTextureFormat_RGBA32Uint;
}

// Looks the pipeline up in the device's store and builds it on a miss. An error on the way returns
// before the emplace, so a failed build stores nothing and the next pass with this key tries
// again.
ResultOrError<Ref<RenderPipelineBase>> GetOrCreateApplyClearValueWithDrawPipeline(
    DeviceBase* device,
    const BigIntegerClearPipelineKey& key) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (auto found = store->bigIntegerClearPipelines.find(key);
        found != store->bigIntegerClearPipelines.end()) {
        return found->second;
    }
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> vertex,
                    utils::CreateShaderModule(device, kBigIntegerClearVertexShader));
    std::string fragment_source = GetBigIntegerClearFragmentShader(device, key);
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> fragment_module,
                    utils::CreateShaderModule(device, fragment_source.c_str()));

    WGPURenderPipelineDescriptor descriptor = MakeInternalRenderPipelineDescriptor();
    descriptor.vertex.module = reinterpret_cast<WGPUShaderModule>(vertex.Get());
    descriptor.vertex.entryPoint = "main";
    std::array<WGPUColorTargetState, kMaxColorAttachments> targets = {};
    for (uint32_t i = 0; i < key.attachmentCount; ++i) {
        targets[i].format = key.attachmentFormats[i];
        // Each attachment is listed, as the targets must match the pass, but those outside the
        // mask get no writes and keep what their load op gave them. With mask 0b101, target 1 has
        // write mask None.
        targets[i].writeMask =
            (key.clearByDrawMask >> i) & 1 ? WGPUColorWriteMask_All : WGPUColorWriteMask_None;
    }
    WGPUFragmentState fragment = {};
    fragment.module = reinterpret_cast<WGPUShaderModule>(fragment_module.Get());
    fragment.entryPoint = "main";
    fragment.targetCount = key.attachmentCount;
    fragment.targets = targets.data();
    // `descriptor` points into locals from here on: `fragment`, `targets` and, below,
    // `depth_stencil` must live until CreateRenderPipeline returns.
    descriptor.fragment = &fragment;
    // The pass's depth-stencil attachment is part of the state the pipeline must match; the
    // draw leaves depth and stencil as they are.
    WGPUDepthStencilState depth_stencil = MakeInternalDepthStencilState(key.depthStencilFormat);
    if (key.depthStencilFormat != WGPUTextureFormat_Undefined) {
        descriptor.depthStencil = &depth_stencil;
    }
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline, device->CreateRenderPipeline(&descriptor));
    store->bigIntegerClearPipelines.emplace(key, pipeline);
    return pipeline;
}

}  // namespace

bool AttachmentNeedsBigIntegerClearByDraw(const WGPURenderPassColorAttachment& attachment) {
    if (attachment.view == nullptr || attachment.loadOp != WGPULoadOp_Clear) {
        return false;
    }
    WGPUTextureFormat format = ViewFormat(attachment.view);
    bool is_signed = IsSignedBigInteger(format);
    if (!is_signed && !IsUnsignedBigInteger(format)) {
        return false;
    }
    // 2^24, up to which a float holds every integer; 16777217 would round to 16777216. The test is
    // on size alone, so 4e9 takes the draw although a float can hold it.
    constexpr double kMaxExact = 16777216.0;
    const WGPUColor& value = attachment.clearValue;
    // All four channels count, also those the format lacks: a blue of 16777217 on R32Uint asks for
    // the draw.
    for (double channel : {value.r, value.g, value.b, value.a}) {
        // Unsigned formats need no lower bound, because a negative value is clamped to 0, which a
        // float holds. A NaN fails both comparisons and does not ask for the draw by itself.
        if (channel > kMaxExact || (is_signed && channel < -kMaxExact)) {
            return true;
        }
    }
    return false;
}

bool NeedsBigIntegerClearByDraw(const DeviceBase* device,
                                const WGPURenderPassDescriptor* descriptor) {
    if (!device->IsToggleEnabled(Toggle::ApplyClearBigIntegerColorValueWithDraw)) {
        return false;
    }
    for (size_t i = 0; i < descriptor->colorAttachmentCount; ++i) {
        if (AttachmentNeedsBigIntegerClearByDraw(descriptor->colorAttachments[i])) {
            return true;
        }
    }
    return false;
}

BigIntegerClearPipelineKey MakeBigIntegerClearPipelineKey(
    const WGPURenderPassDescriptor* descriptor) {
    BigIntegerClearPipelineKey key;
    key.attachmentCount = static_cast<uint8_t>(descriptor->colorAttachmentCount);
    for (uint32_t i = 0; i < key.attachmentCount && i < kMaxColorAttachments; ++i) {
        const WGPURenderPassColorAttachment& attachment = descriptor->colorAttachments[i];
        key.attachmentFormats[i] = ViewFormat(attachment.view);
        if (AttachmentNeedsBigIntegerClearByDraw(attachment)) {
            // Bit i stands for attachment i, whether or not earlier ones are drawn: big values in
            // attachments 0 and 2 of three give 0b101.
            key.clearByDrawMask |= static_cast<uint8_t>(1u << i);
        }
    }
    if (descriptor->depthStencilAttachment != nullptr) {
        key.depthStencilFormat = ViewFormat(descriptor->depthStencilAttachment->view);
    }
    return key;
}

std::string GetBigIntegerClearFragmentShader(const DeviceBase* device,
                                             const BigIntegerClearPipelineKey& key) {
    std::string outputs;
    std::string colors;
    std::string assignments;
    // Members keep the attachment's index, so mask 0b101 yields output0 and output2 and nothing
    // for 1. Running past attachmentCount is harmless with a key from
    // MakeBigIntegerClearPipelineKey, which sets no bits there.
    for (uint32_t i = 0; i < kMaxColorAttachments; ++i) {
        if (((key.clearByDrawMask >> i) & 1) == 0) {
            continue;
        }
        const Format& format = device->GetValidInternalFormat(key.attachmentFormats[i]);
        // The output must be signed or unsigned as its attachment is, or the pipeline would not
        // validate. Formats with fewer channels use vec4 too, which gives each uniform member the
        // 16 bytes that MakeBigIntegerClearValues writes.
        const char* type =
            format.GetAspectInfo(Aspect::Color).baseType == TextureComponentType::Sint ? "i32"
                                                                                       : "u32";
        std::string index = std::to_string(i);
        outputs += "  @location(" + index + ") output" + index + " : vec4<" + type + ">,\n";
        colors += "  color" + index + " : vec4<" + type + ">,\n";
        assignments += "  outputColor.output" + index + " = clearColors.color" + index + ";\n";
    }
    return "struct OutputColor {\n" + outputs + "}\n\nstruct ClearColors {\n" + colors +
           "}\n\n@group(0) @binding(0) var<uniform> clearColors : ClearColors;\n\n"
           "@fragment\nfn main() -> OutputColor {\n  var outputColor : OutputColor;\n" +
           assignments + "  return outputColor;\n}\n";
}

std::vector<uint8_t> MakeBigIntegerClearValues(const WGPURenderPassDescriptor* descriptor,
                                               const BigIntegerClearPipelineKey& key) {
    std::vector<uint8_t> data;
    // Writes 16 bytes per set bit without padding, the layout of consecutive vec4 members in
    // ClearColors. For mask 0b101, attachment 2 starts at byte 16, not 32.
    for (uint32_t i = 0; i < key.attachmentCount; ++i) {
        if (((key.clearByDrawMask >> i) & 1) == 0) {
            continue;
        }
        const WGPURenderPassColorAttachment& attachment = descriptor->colorAttachments[i];
        const Format& format =
            reinterpret_cast<const TextureViewBase*>(attachment.view)->GetFormat();
        WGPUColor clamped = ClampClearColorToFormatRange(attachment.clearValue, format);
        bool is_signed = IsSignedBigInteger(format.format);
        for (double channel : {clamped.r, clamped.g, clamped.b, clamped.a}) {
            // Clamped into the 32-bit range, so the truncation is defined; NaN clears to 0.
            uint32_t bits = 0;
            if (!std::isnan(channel)) {
                // A signed value goes through int32_t, as a negative double has no defined
                // conversion to uint32_t; the second cast keeps its two's complement bits.
                // -16777217.9 becomes -16777217, then 0xFEFFFFFF.
                bits = is_signed ? static_cast<uint32_t>(static_cast<int32_t>(channel))
                                 : static_cast<uint32_t>(channel);
            }
            uint8_t bytes[4];
            std::memcpy(bytes, &bits, sizeof(bits));
            data.insert(data.end(), bytes, bytes + 4);
        }
    }
    return data;
}

// Call it only when NeedsBigIntegerClearByDraw holds: with no bit in the mask the generated
// structs would have no members, which WGSL rejects, and the uniform data would be empty.
MaybeError ApplyClearBigIntegerColorValueWithDraw(RenderPassEncoder* pass,
                                                  const WGPURenderPassDescriptor* descriptor) {
    DeviceBase* device = pass->GetDevice();
    BigIntegerClearPipelineKey key = MakeBigIntegerClearPipelineKey(descriptor);
    VORN_TRY_ASSIGN(Ref<RenderPipelineBase> pipeline,
                    GetOrCreateApplyClearValueWithDrawPipeline(device, key));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    std::vector<uint8_t> values = MakeBigIntegerClearValues(descriptor, key);
    VORN_TRY_ASSIGN(
        Ref<BufferBase> buffer,
        utils::CreateBufferFromData(device, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                    values.data(), values.size()));
    VORN_TRY_ASSIGN(
        Ref<BindGroupBase> bind_group,
        utils::MakeBindGroup(device, layout, {{0, buffer}}, UsageValidationMode::Internal));
    // The draw has to precede the pass's other commands: it relies on the initial viewport and
    // scissor, which cover the whole attachment, and would overwrite anything drawn earlier.
    pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    pass->APISetPipeline(pipeline.Get());
    pass->APIDraw(6, 1, 0, 0);
    return {};
}

}  // namespace vorn::native
