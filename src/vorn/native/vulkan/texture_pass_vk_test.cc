// Tests of Vulkan textures used by passes on lavapipe: sampled and storage bindings with the
// barriers between dispatches that change a texture's usage, and a depth-stencil texture
// sampled while it is the pass's read-only attachment.

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan {
namespace {

// Runs textures through compute and render passes in which one pass or dispatch consumes what the
// previous one produced, then reads the result back and compares exact bytes. The first test
// chains two dispatches through an intermediate texture inside one compute pass. The second clears
// a depth-stencil texture in one render pass and samples it in the next while it is still
// attached. In both, all the work goes into a single command buffer, so the texture must change
// usage between recorded commands rather than between submissions. Results come back through a 4x4
// texture of four bytes per texel.
class TexturePassTest : public testing::VulkanGpuTest {
  protected:
    // Without this feature WGSL code may not declare bgra8unorm as a storage texture format, which
    // the first test does.
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_BGRA8UnormStorage};
    }

    // The size is fixed at 4x4 because ReadTexels and the single 4x4 workgroup depend on it.
    // Changing it means changing both.
    wgpu::Texture MakeTexture(wgpu::TextureFormat format, wgpu::TextureUsage usage) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = {4, 4, 1};
        descriptor.format = format;
        descriptor.usage = usage;
        return device.CreateTexture(&descriptor);
    }

    /// The 4x4 texture's 64 bytes, copied out through a buffer.
    std::vector<uint8_t> ReadTexels(const wgpu::Texture& texture) {
        // A texture-to-buffer copy needs rows 256 bytes apart, although a row of four texels fills
        // just 16 bytes. The texture must have been created with CopySrc.
        wgpu::Buffer readback =
            MakeBuffer(4 * 256, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture, 0, {0, 0, 0});
        wgpu::ImageCopyBuffer to = utils::MakeImageCopyBuffer(readback, 0, 256, 4);
        wgpu::Extent3D size = {4, 4, 1};
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToBuffer(&from, &to, &size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        std::vector<uint8_t> rows = MapAndRead(readback, 4 * 256);
        std::vector<uint8_t> texels;
        // Dropping the 240 padding bytes of each row packs the texels tightly: texel (x, y) starts
        // at byte y * 16 + x * 4 of the result.
        for (uint32_t y = 0; y < 4; ++y) {
            texels.insert(texels.end(), rows.begin() + y * 256, rows.begin() + y * 256 + 16);
        }
        return texels;
    }
};

TEST_F(TexturePassTest, DispatchesReadWhatTheDispatchBeforeStored) {
    // First dispatch: A (sampled) -> B (BGRA8 storage, so through its RGBA8 view); second: B
    // (now sampled) -> C (storage). B changes from storage to sampled between the two
    // dispatches of one pass, which only a barrier between them makes safe.
    wgpu::Texture a = MakeTexture(wgpu::TextureFormat::RGBA8Unorm,
                                  wgpu::TextureUsage::TextureBinding | wgpu::TextureUsage::CopyDst);
    // B has no copy usage, so its content is checked only through what the second dispatch makes
    // of it in C.
    wgpu::Texture b =
        MakeTexture(wgpu::TextureFormat::BGRA8Unorm,
                    wgpu::TextureUsage::TextureBinding | wgpu::TextureUsage::StorageBinding);
    wgpu::Texture c = MakeTexture(wgpu::TextureFormat::RGBA8Unorm,
                                  wgpu::TextureUsage::StorageBinding | wgpu::TextureUsage::CopySrc);
    std::vector<uint8_t> input(64);
    for (size_t i = 0; i < input.size(); ++i) {
        // The values run from 1 to 63 * 3 + 1 = 190 without wrapping, so all 64 bytes differ and
        // any misplaced texel or channel changes the result.
        input[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    wgpu::ImageCopyTexture destination = utils::MakeImageCopyTexture(a, 0, {0, 0, 0});
    wgpu::TextureDataLayout layout = {};
    // Queue writes are exempt from the 256-byte row alignment, so the rows can be packed at 4
    // texels * 4 bytes.
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 4;
    wgpu::Extent3D size = {4, 4, 1};
    // This write is queued ahead of the submission below, so the first dispatch already sees A
    // filled.
    queue.WriteTexture(&destination, input.data(), input.size(), &layout, &size);

    // Loads and stores work on RGBA components whatever the memory order of the format, so the
    // shader needs no swizzle for BGRA.
    const char* to_bgra = R"(
        @group(0) @binding(0) var source : texture_2d<f32>;
        @group(0) @binding(1) var destination : texture_storage_2d<bgra8unorm, write>;
        @compute @workgroup_size(4, 4) fn main(@builtin(global_invocation_id) id : vec3u) {
            textureStore(destination, id.xy, textureLoad(source, id.xy, 0));
        })";
    // The .abgr swizzle makes C differ from A: the first texel 1, 4, 7, 10 ends up as 10, 7, 4, 1.
    // Eight-bit unorm values survive the trip through floats exactly, so the test can compare for
    // equality.
    const char* to_rgba = R"(
        @group(0) @binding(0) var source : texture_2d<f32>;
        @group(0) @binding(1) var destination : texture_storage_2d<rgba8unorm, write>;
        @compute @workgroup_size(4, 4) fn main(@builtin(global_invocation_id) id : vec3u) {
            textureStore(destination, id.xy, textureLoad(source, id.xy, 0).abgr);
        })";
    wgpu::ComputePipeline first = MakeComputePipeline(to_bgra);
    wgpu::ComputePipeline second = MakeComputePipeline(to_rgba);
    // B is the storage destination in this group and the sampled source in the next. WebGPU
    // accepts both in one pass because each dispatch is a usage scope of its own; within a single
    // dispatch the two uses would conflict.
    wgpu::BindGroup first_group = utils::MakeBindGroup(device, first.GetBindGroupLayout(0),
                                                       {{0, a.CreateView()}, {1, b.CreateView()}});
    wgpu::BindGroup second_group = utils::MakeBindGroup(device, second.GetBindGroupLayout(0),
                                                        {{0, b.CreateView()}, {1, c.CreateView()}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(first);
    pass.SetBindGroup(0, first_group, 0, nullptr);
    // One workgroup of 4x4 invocations covers the texture, one invocation per texel.
    pass.DispatchWorkgroups(1);
    pass.SetPipeline(second);
    pass.SetBindGroup(0, second_group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    ExpectNoErrors();

    // B holds A's colours whatever its byte order; C holds them with the components reversed.
    std::vector<uint8_t> expected(64);
    for (size_t texel = 0; texel < 16; ++texel) {
        for (size_t channel = 0; channel < 4; ++channel) {
            // Channels are mirrored within each texel: expected[0] takes input[3], which is 10,
            // and expected[3] takes input[0], which is 1.
            expected[texel * 4 + channel] = input[texel * 4 + 3 - channel];
        }
    }
    EXPECT_EQ(ReadTexels(c), expected);
}

TEST_F(TexturePassTest, ADepthStencilAttachmentReadOnlyIsSampledInTheSamePass) {
    // Pass 1 clears depth to 0.25 and stencil to 7. Pass 2 keeps both read-only as its
    // attachment and samples the depth aspect of the same texture into a colour target: both
    // aspects are in one read-only layout, which one combined barrier brings them to.
    wgpu::TextureDescriptor depth_descriptor;
    // The extent equals that of the colour target, as attachments of one pass must match in size.
    depth_descriptor.size = {4, 4, 1};
    depth_descriptor.format = wgpu::TextureFormat::Depth24PlusStencil8;
    depth_descriptor.usage =
        wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::TextureBinding;
    wgpu::Texture depth = device.CreateTexture(&depth_descriptor);
    wgpu::Texture colour =
        MakeTexture(wgpu::TextureFormat::RGBA8Unorm,
                    wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc);

    // Both passes are recorded into this encoder, so the change from written attachment to
    // read-only, sampled attachment happens inside one command buffer.
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    {
        // The empty list means no colour attachments. The pass draws nothing; beginning and ending
        // it is enough to perform the clears.
        utils::RenderPassDescriptorWithDefaults clear({}, depth.CreateView());
        clear.depthStencilAttachmentState.depthClearValue = 0.25f;
        clear.depthStencilAttachmentState.stencilClearValue = 7;
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&clear);
        pass.End();
    }

    // The three corners form a triangle that reaches past the viewport and covers all of it, so
    // every one of the 16 pixels runs the fragment shader. Pixel centres such as 2.5 truncate to
    // texel 2, so each pixel reads the depth at its own position.
    const char* wgsl = R"(
        @group(0) @binding(0) var depth : texture_depth_2d;
        @vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
            let corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
            return vec4f(corners[index], 0.5, 1.0);
        }
        @fragment fn fs(@builtin(position) position : vec4f) -> @location(0) vec4f {
            return vec4f(textureLoad(depth, vec2i(position.xy), 0), 0.0, 0.0, 1.0);
        })";
    utils::RenderPipelineDescriptorWithDefaults pipeline_descriptor;
    pipeline_descriptor.vertex.module = utils::CreateShaderModule(device, wgsl);
    pipeline_descriptor.vertex.entryPoint = "vs";
    pipeline_descriptor.fragmentState.module = pipeline_descriptor.vertex.module;
    pipeline_descriptor.fragmentState.entryPoint = "fs";
    wgpu::DepthStencilState* state =
        pipeline_descriptor.EnableDepthStencilState(wgpu::TextureFormat::Depth24PlusStencil8);
    // A pipeline that writes depth cannot be used in a pass whose depth is read-only.
    state->depthWriteEnabled = false;
    // The triangle lies at depth 0.5, behind the stored 0.25, so a Less comparison would reject
    // every fragment and leave the colour target undrawn.
    state->depthCompare = wgpu::CompareFunction::Always;
    wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&pipeline_descriptor);

    // A sampled depth binding must see a single aspect, whereas the attachment view created for
    // the draw pass covers both depth and stencil.
    wgpu::TextureViewDescriptor depth_only;
    depth_only.aspect = wgpu::TextureAspect::DepthOnly;
    wgpu::BindGroup group = utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0),
                                                 {{0, depth.CreateView(&depth_only)}});
    {
        // Marking both aspects read-only is what permits the texture to be attached and bound in
        // the same pass; a writable aspect would conflict with the sampling. WebGPU also requires
        // load and store operations to be left undefined for read-only aspects, whose contents are
        // simply kept from the first pass.
        utils::RenderPassDescriptorWithDefaults draw({colour.CreateView()}, depth.CreateView());
        draw.depthStencilAttachmentState.depthLoadOp = wgpu::LoadOp::Undefined;
        draw.depthStencilAttachmentState.depthStoreOp = wgpu::StoreOp::Undefined;
        draw.depthStencilAttachmentState.depthReadOnly = true;
        draw.depthStencilAttachmentState.stencilLoadOp = wgpu::LoadOp::Undefined;
        draw.depthStencilAttachmentState.stencilStoreOp = wgpu::StoreOp::Undefined;
        draw.depthStencilAttachmentState.stencilReadOnly = true;
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&draw);
        pass.SetPipeline(pipeline);
        pass.SetBindGroup(0, group, 0, nullptr);
        pass.Draw(3, 1, 0, 0);
        pass.End();
    }
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    ExpectNoErrors();

    // 0.25 in unorm8 is 64 (63.75 rounded).
    std::vector<uint8_t> texels = ReadTexels(colour);
    for (size_t texel = 0; texel < 16; ++texel) {
        SCOPED_TRACE(texel);
        // Red carries the sampled depth. The rounding of a 24-bit or float depth is far too small
        // to move 63.75 below 63.5, so 64 holds for either representation.
        EXPECT_EQ(texels[texel * 4], 64);
        // Alpha is the constant 1.0 from the fragment shader.
        EXPECT_EQ(texels[texel * 4 + 3], 255);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
