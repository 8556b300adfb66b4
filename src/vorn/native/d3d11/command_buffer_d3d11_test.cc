// Tests that the Direct3D 11 command execution binds every slot that its shaders and input
// layouts read: the stand-in warns of an empty one as the debug layer does, which fails the test.

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d11/test_device_d3d11.h"

namespace vorn::native::d3d11 {
namespace {

// Sends dispatches, draws, a clear and a copy through the WebGPU C API to a Direct3D 11 device and
// expects an empty error list afterwards. The tests create their resources first, then record and
// submit the work, and take the errors last, on the handles that the base class holds. The
// dispatch and draw tests also read the runtime's call log, which shows that the context calls
// were reached, so an empty error list cannot come from work that was dropped. Shader results are
// not read back: what is checked is the binding, not the arithmetic.
class D3D11SlotsTest : public D3D11DeviceTestBase {
  protected:
    /// A 4x4 texture.
    WGPUTexture CreateTexture(WGPUTextureFormat format, WGPUTextureUsageFlags usage) {
        // The base class must be named here, because this two-parameter function hides the base's
        // function of the same name.
        return D3D11DeviceTestBase::CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, usage,
                                                  format);
    }

    // Takes over the caller's reference to `layout` and releases it once the group exists, so the
    // result of a GetBindGroupLayout call can be passed straight in. The caller must not use that
    // reference again, and has to release the returned group.
    WGPUBindGroup CreateBindGroup(WGPUBindGroupLayout layout,
                                  const std::vector<WGPUBindGroupEntry>& entries) {
        WGPUBindGroupDescriptor descriptor = {};
        descriptor.layout = layout;
        descriptor.entryCount = entries.size();
        descriptor.entries = entries.data();
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &descriptor);
        wgpuBindGroupLayoutRelease(layout);
        return group;
    }

    static WGPUBindGroupEntry BufferEntry(uint32_t binding, WGPUBuffer buffer, uint64_t size) {
        // Zeroing leaves the offset at 0 and the sampler and texture view null, so the entry
        // describes a buffer range from its start; a caller that needs another range sets the
        // offset afterwards.
        WGPUBindGroupEntry entry = {};
        entry.binding = binding;
        entry.buffer = buffer;
        entry.size = size;
        return entry;
    }
};

// Storage buffers that a pass only reads are shader-resource views; the workgroup counts are
// in the builtin constant buffer.
TEST_F(D3D11SlotsTest, DispatchesBindTheirViewsConstantBuffersAndCounts) {
    // `main` uses all three bindings and the workgroup counts. That matters because the pipeline
    // gets no explicit layout: its bind group layout is derived from the shader, and a binding
    // that the entry point did not use would be left out of it.
    WGPUShaderModule module = CreateShaderModule(device_, R"(
@group(0) @binding(0) var<storage, read_write> written : array<u32, 4>;
@group(0) @binding(1) var<storage, read> input : array<u32, 4>;
@group(0) @binding(2) var<uniform> scale : vec4u;
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) counts : vec3u) {
    written[0] = input[1] * scale.x + counts.y;
}
)");
    WGPUComputePipelineDescriptor pipeline_descriptor = {};
    pipeline_descriptor.compute.module = module;
    pipeline_descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &pipeline_descriptor);
    ASSERT_NE(pipeline, nullptr);
    WGPUBuffer written = CreateBuffer(WGPUBufferUsage_Storage, 16);
    WGPUBuffer input = CreateBuffer(WGPUBufferUsage_Storage, 16);
    WGPUBuffer scale = CreateBuffer(WGPUBufferUsage_Uniform, 16);
    // Indirect dispatch arguments are three 32-bit counts, hence 12 bytes; CopyDst is what allows
    // the queue write below.
    WGPUBuffer indirect = CreateBuffer(WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst, 12);
    const uint32_t counts[3] = {1, 2, 3};
    wgpuQueueWriteBuffer(queue_, indirect, 0, counts, sizeof(counts));
    WGPUBindGroup group = CreateBindGroup(
        wgpuComputePipelineGetBindGroupLayout(pipeline, 0),
        {BufferEntry(0, written, 16), BufferEntry(1, input, 16), BufferEntry(2, scale, 16)});

    // Logging starts after the pipeline and buffers have been created, so their creation calls
    // stay out of the log.
    runtime_->GetCallLog().SetEnabled(true);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderSetPipeline(pass, pipeline);
    wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 2, 3, 4);
    // These counts come from a GPU buffer, so `counts.y` has to become 2 here after being 3 in the
    // direct dispatch before it. The values differ so that the two dispatches need different
    // contents in the builtin constant buffer.
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 0);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    Submit(encoder);
    // Encoding merely records commands; the context calls are made when the command buffer
    // executes, so errors and log are both read after the submit.
    EXPECT_THAT(TakeErrors(), testing::IsEmpty());
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_THAT(calls,
                testing::Contains(testing::HasSubstr("ID3D11DeviceContext::Dispatch(2, 3, 4)")));
    // The match stops at the parenthesis because the first argument is a buffer pointer, which has
    // no fixed text.
    EXPECT_THAT(calls,
                testing::Contains(testing::HasSubstr("ID3D11DeviceContext::DispatchIndirect(")));

    wgpuBindGroupRelease(group);
    for (WGPUBuffer buffer : {written, input, scale, indirect}) {
        wgpuBufferRelease(buffer);
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// A draw reads two vertex buffers, the first vertex and instance, a uniform buffer in each
// stage, and a texture with its sampler.
TEST_F(D3D11SlotsTest, DrawsBindTheirVertexBuffersViewsSamplersAndConstantBuffers) {
    // `offset` is read in the vertex stage and `tint` in the fragment stage, so constant buffers
    // are needed in both. Direct3D's own vertex and instance IDs do not include the first vertex
    // and instance of a draw, while the WebGPU builtins do, so the shader also depends on those
    // values being supplied to it.
    WGPUShaderModule module = CreateShaderModule(device_, R"(
@group(0) @binding(0) var<uniform> offset : vec4f;
@group(0) @binding(1) var colours : texture_2d<f32>;
@group(0) @binding(2) var linear : sampler;
@group(0) @binding(3) var<uniform> tint : vec4f;
struct Varyings {
    @builtin(position) position : vec4f,
    @location(0) uv : vec2f,
}
@vertex fn vs(@location(0) position : vec2f, @location(1) shift : f32,
              @builtin(vertex_index) vertex : u32,
              @builtin(instance_index) instance : u32) -> Varyings {
    let moved = position + vec2f(shift + f32(vertex + instance));
    return Varyings(vec4f(moved, 0.0, 1.0) + offset, moved);
}
@fragment fn fs(in : Varyings) -> @location(0) vec4f {
    return textureSample(colours, linear, in.uv) * tint;
}
)");
    WGPUVertexAttribute position = {WGPUVertexFormat_Float32x2, 0, 0};
    WGPUVertexAttribute shift = {WGPUVertexFormat_Float32, 0, 1};
    WGPUVertexBufferLayout buffers[2] = {};
    // The strides are the tightly packed attribute sizes: 8 bytes for two floats per vertex, 4
    // bytes for one float per instance. Two layouts make the input layout read two vertex buffer
    // slots.
    buffers[0] = {8, WGPUVertexStepMode_Vertex, 1, &position};
    buffers[1] = {4, WGPUVertexStepMode_Instance, 1, &shift};
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.vertex.bufferCount = 2;
    descriptor.vertex.buffers = buffers;
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    // The zeroed descriptor would leave a sample count of 0, which WebGPU rejects, and a mask that
    // discards every sample.
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = 0xFFFFFFFF;
    descriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &descriptor);
    ASSERT_NE(pipeline, nullptr);

    // One buffer serves both uniforms, with `offset` at byte 0 and `tint` at byte 256. WebGPU's
    // default limit requires uniform offsets to be multiples of 256, so the second range cannot
    // directly follow the first 16 bytes.
    WGPUBuffer uniforms = CreateBuffer(WGPUBufferUsage_Uniform, 512);
    WGPUBuffer vertices = CreateBuffer(WGPUBufferUsage_Vertex, 64);
    WGPUBuffer indices = CreateBuffer(WGPUBufferUsage_Index, 64);
    WGPUBuffer indirect = CreateBuffer(WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst, 32);
    // Both indirect draws read from byte 0: the plain one takes four words (16 bytes) and the
    // indexed one five (20 bytes), so the 32 bytes cover either.
    const uint32_t arguments[8] = {3, 1, 0, 0, 3, 1, 0, 0};
    wgpuQueueWriteBuffer(queue_, indirect, 0, arguments, sizeof(arguments));
    WGPUTexture colours =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_TextureBinding);
    WGPUTextureView colours_view = wgpuTextureCreateView(colours, nullptr);
    WGPUSampler sampler = wgpuDeviceCreateSampler(device_, nullptr);
    WGPUBindGroupEntry texture_entry = {};
    texture_entry.binding = 1;
    texture_entry.textureView = colours_view;
    WGPUBindGroupEntry sampler_entry = {};
    sampler_entry.binding = 2;
    sampler_entry.sampler = sampler;
    WGPUBindGroupEntry tint_entry = BufferEntry(3, uniforms, 16);
    tint_entry.offset = 256;
    WGPUBindGroup group =
        CreateBindGroup(wgpuRenderPipelineGetBindGroupLayout(pipeline, 0),
                        {BufferEntry(0, uniforms, 16), texture_entry, sampler_entry, tint_entry});
    WGPUTexture target_texture =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView target_view = wgpuTextureCreateView(target_texture, nullptr);

    runtime_->GetCallLog().SetEnabled(true);
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = target_view;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderSetPipeline(pass, pipeline);
    wgpuRenderPassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
    // The same buffer fills both slots, half each. Slot 0 holds 32 / 8 = 4 vertices and slot 1
    // holds 32 / 4 = 8 instances, so the direct draw below, with vertices 1 to 3 and instances 1
    // and 2, stays in range.
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, 32);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 1, vertices, 32, 32);
    wgpuRenderPassEncoderSetIndexBuffer(pass, indices, WGPUIndexFormat_Uint16, 0, 64);
    // Nonzero first values make the offsets count: the first vertex of the first instance must see
    // vertex 1 and instance 1, which adds 2 to `shift` in the shader, where Direct3D's own IDs
    // would add 0.
    wgpuRenderPassEncoderDraw(pass, 3, 2, 1, 1);
    wgpuRenderPassEncoderDrawIndexed(pass, 3, 1, 0, 1, 0);
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 0);
    wgpuRenderPassEncoderDrawIndexedIndirect(pass, indirect, 0);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    Submit(encoder);
    EXPECT_THAT(TakeErrors(), testing::IsEmpty());
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    // The direct draws are expected in their instanced form even for a single instance, as in the
    // indexed draw. No name here is a substring of another, so each match needs its own call;
    // their order is not checked.
    for (const char* draw : {"DrawInstanced(3, 2, 1, 1)", "DrawIndexedInstanced(3, 1, 0, 1, 0)",
                             "DrawInstancedIndirect(", "DrawIndexedInstancedIndirect("}) {
        EXPECT_THAT(calls, testing::Contains(testing::HasSubstr(draw)));
    }

    wgpuTextureViewRelease(target_view);
    wgpuTextureRelease(target_texture);
    wgpuBindGroupRelease(group);
    wgpuSamplerRelease(sampler);
    wgpuTextureViewRelease(colours_view);
    wgpuTextureRelease(colours);
    for (WGPUBuffer buffer : {uniforms, vertices, indices, indirect}) {
        wgpuBufferRelease(buffer);
    }
    wgpuRenderPipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// The backend's own draws: clears of integers too large for floats, and copies into stencil,
// which the device's default toggles make with draws.
TEST_F(D3D11SlotsTest, TheBackendsOwnDrawsBindWhatTheyRead) {
    WGPUTexture integers =
        CreateTexture(WGPUTextureFormat_RGBA32Uint, WGPUTextureUsage_RenderAttachment);
    // 4294967295 is 2^32 - 1 and 16777217 is 2^24 + 1, the first positive integer that a 32-bit
    // float cannot hold: it would round to 16777216. ClearRenderTargetView takes floats, so exact
    // values need a draw. The doubles passed here hold both exactly.
    ClearColorAttachment(integers, {4294967295.0, 16777217.0, 2.0, 1.0});
    // Taken before the copy starts, so an error of the clear is not mistaken for one of the copy.
    EXPECT_THAT(TakeErrors(), testing::IsEmpty());

    WGPUTexture stencil = CreateTexture(
        WGPUTextureFormat_Stencil8, WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment);
    // WebGPU wants rows of a buffer copy to start at multiples of 256 bytes. A stencil texel is
    // one byte, so each of the four rows uses 4 of its 256 bytes.
    WGPUBuffer source = CreateBuffer(WGPUBufferUsage_CopySrc, 256 * 4);
    WGPUImageCopyBuffer from = {};
    from.buffer = source;
    from.layout.bytesPerRow = 256;
    from.layout.rowsPerImage = 4;
    WGPUImageCopyTexture to = {};
    to.texture = stencil;
    to.aspect = WGPUTextureAspect_StencilOnly;
    WGPUExtent3D size = {4, 4, 1};
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderCopyBufferToTexture(encoder, &from, &to, &size);
    Submit(encoder);
    EXPECT_THAT(TakeErrors(), testing::IsEmpty());

    wgpuBufferRelease(source);
    wgpuTextureRelease(stencil);
    wgpuTextureRelease(integers);
}

}  // namespace
}  // namespace vorn::native::d3d11
