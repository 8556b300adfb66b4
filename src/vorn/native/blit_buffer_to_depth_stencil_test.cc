// Tests of the render blits: buffer data into depth and stencil, depth into depth, the load of
// a single-sampled attachment into its implicit multisampled texture; the commands they record
// on the null device and the shaders' arithmetic run on the host.

#include "vorn/native/blit_buffer_to_depth_stencil.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/blit_depth_to_depth.h"
#include "vorn/native/blit_test_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/render_pipeline.h"

namespace vorn::native {
namespace {

using testing_utils::RecordedCommands;
using testing_utils::WgslFunctions;

using Lines = std::vector<std::string>;

// Joins the parts in order into one new list, so that an expected command log can be spelled as
// blocks repeated once per layer or pass. An empty part adds nothing.
Lines Concatenate(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The bytes go in as they lie in the buffer: 0x34 then 0x12 must read as 0x1234, 4660 / 65535 or
// about 0.0711, where the swapped order would give 0x3412 and about 0.2034. The two ends of the
// range are compared exactly, since 0xFFFF has to reach 1.0 and not a value just below it.
TEST(BlitRG8ToDepthShader, TheFirstByteIsTheLowByte) {
    WgslFunctions shader(kBlitRG8ToDepthShader);
    EXPECT_FLOAT_EQ(shader.CallF32("depthFromBytes", {shader.U(0x34), shader.U(0x12)}),
                    static_cast<float>(0x1234 / 65535.0));
    EXPECT_EQ(shader.CallF32("depthFromBytes", {shader.U(0xFF), shader.U(0xFF)}), 1.0f);
    EXPECT_EQ(shader.CallF32("depthFromBytes", {shader.U(0), shader.U(0)}), 0.0f);
}

// Creates the device with the toggles that send ordinary copies through the blits, so the tests
// call the public copy, write and pass functions and not the blit functions themselves. What
// happened is then read from two places: the commands of the finished command buffer and the
// pipelines left in the device's store.
class RenderBlitTest : public testing_utils::EncoderTest {
  protected:
    RenderBlitTest()
        : EncoderTest({WGPUFeatureName_MSAARenderToSingleSampled},
                      {"use_blit_for_buffer_to_depth_texture_copy",
                       "use_blit_for_buffer_to_stencil_texture_copy",
                       "use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource"}) {}

    // The API handle is the device object's own pointer, hence the cast. The blits cache their
    // pipelines in this store, where they can still be inspected after the encoder is finished.
    InternalPipelineStore* Store() {
        return reinterpret_cast<DeviceBase*>(device)->GetInternalPipelineStore();
    }
    void CopyBufferToTexture(WGPUCommandEncoder encoder,
                             WGPUBuffer buffer,
                             WGPUTexture texture,
                             WGPUTextureAspect aspect,
                             uint32_t mip_level,
                             WGPUOrigin3D origin,
                             WGPUExtent3D size) {
        WGPUImageCopyBuffer source = {};
        source.buffer = buffer;
        // WebGPU wants the row pitch of a buffer copy to be a multiple of 256, although four
        // texels of a 16-bit format fill only 8 bytes.
        source.layout.bytesPerRow = 256;
        // Layers follow each other without spare rows. For three layers of 4 rows they start at 0,
        // 1024 and 2048, and the last row ends at 2048 + 3 * 256 + 8 = 2824, inside the 4096-byte
        // buffers of the tests.
        source.layout.rowsPerImage = size.height;
        WGPUImageCopyTexture destination = {};
        destination.texture = texture;
        destination.mipLevel = mip_level;
        destination.origin = origin;
        destination.aspect = aspect;
        wgpuCommandEncoderCopyBufferToTexture(encoder, &source, &destination, &size);
    }
};

// The log of one destination layer. The order is compared too, so reordering the calls in the blit
// means changing this list. The draw's numbers are vertex count, instance count, first vertex and
// first instance; the scissor is the copied rectangle of 4 by 4 texels.
const Lines kDepthLayer = {"BeginRenderPass",   "SetBindGroup", "SetScissorRect 0 0 4 4",
                           "SetRenderPipeline", "Draw 3 1 0 0", "EndRenderPass"};

TEST_F(RenderBlitTest, BufferToDepthDrawsOneLayerPerPassAndKeepsItsPipeline) {
    WGPUTexture depth =
        Texture(WGPUTextureFormat_Depth16Unorm,
                WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment, 8, 8, 5, 2);
    WGPUBuffer buffer = Buffer(4096, WGPUBufferUsage_CopySrc);
    WGPUCommandEncoder encoder = Encoder();
    // Mip 1 of an 8 by 8 texture is 4 by 4, so the size covers the whole level, as WebGPU demands
    // of copies into depth. Origin 2 with three layers reaches layers 2 to 4, the last of the
    // five.
    CopyBufferToTexture(encoder, buffer, depth, WGPUTextureAspect_DepthOnly, 1, {0, 0, 2},
                        {4, 4, 3});
    // For a format without stencil, aspect All means the depth aspect, so this copy has to take
    // the same path as DepthOnly.
    CopyBufferToTexture(encoder, buffer, depth, WGPUTextureAspect_All, 1, {0, 0, 0}, {4, 4, 1});
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // Each call makes a single copy out of the buffer for all its layers, ahead of the first pass,
    // because a copy cannot be recorded while a render pass is open. After it comes one pass per
    // layer: three for the first call, one for the second.
    EXPECT_EQ(RecordedCommands(commands), Concatenate({{"CopyBufferToTexture"},
                                                       kDepthLayer,
                                                       kDepthLayer,
                                                       kDepthLayer,
                                                       {"CopyBufferToTexture"},
                                                       kDepthLayer}));
    EXPECT_NE(Store()->rg8ToDepth16UnormPipeline, nullptr);
}

// The destinations need not be render attachments or bindable: the blits use the internal
// usages that the toggles give them.
TEST_F(RenderBlitTest, DestinationsWithOnlyTheirCopyUsagesTakeTheBlits) {
    WGPUTexture depth = Texture(WGPUTextureFormat_Depth16Unorm, WGPUTextureUsage_CopyDst, 4, 4);
    WGPUTexture stencil = Texture(WGPUTextureFormat_Stencil8, WGPUTextureUsage_CopyDst, 4, 4);
    // Two layers, so that the depth copy below also writes a layer other than 0.
    WGPUTexture source = Texture(WGPUTextureFormat_Depth32Float, WGPUTextureUsage_CopySrc, 4, 4, 2);
    WGPUTexture target = Texture(WGPUTextureFormat_Depth32Float, WGPUTextureUsage_CopyDst, 4, 4, 2);
    WGPUBuffer buffer = Buffer(4096, WGPUBufferUsage_CopySrc);
    WGPUCommandEncoder encoder = Encoder();
    CopyBufferToTexture(encoder, buffer, depth, WGPUTextureAspect_DepthOnly, 0, {0, 0, 0},
                        {4, 4, 1});
    CopyBufferToTexture(encoder, buffer, stencil, WGPUTextureAspect_StencilOnly, 0, {0, 0, 0},
                        {4, 4, 1});
    WGPUImageCopyTexture from = {};
    from.texture = source;
    from.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture to = {};
    to.texture = target;
    to.aspect = WGPUTextureAspect_All;
    WGPUExtent3D size = {4, 4, 2};
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    // The command buffer itself is not looked at here; finishing matters because it brings out any
    // validation error of the recorded copies.
    Finish(encoder);
    EXPECT_EQ(Error(), "");
}

// Each layer is one pass of nine draws: one that clears, then one for each bit. Both layers share
// the buffer copy at the front and the one pipeline set, which the store keeps under the texture's
// format.
TEST_F(RenderBlitTest, BufferToStencilSetsEachBitWithItsOwnPipeline) {
    WGPUTexture stencil =
        Texture(WGPUTextureFormat_Depth24PlusStencil8,
                WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment, 4, 4, 2);
    WGPUBuffer buffer = Buffer(4096, WGPUBufferUsage_CopySrc);
    WGPUCommandEncoder encoder = Encoder();
    CopyBufferToTexture(encoder, buffer, stencil, WGPUTextureAspect_StencilOnly, 0, {0, 0, 0},
                        {4, 4, 2});
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // The reference is 0 for the clearing draw and 255 for all the bit draws. It is set once
    // before the eight of them, as it stays in force when the pipeline changes.
    Lines layer = {"BeginRenderPass",        "SetBindGroup",      "SetScissorRect 0 0 4 4",
                   "SetStencilReference 0",  "SetRenderPipeline", "Draw 3 1 0 0",
                   "SetStencilReference 255"};
    for (uint32_t bit = 0; bit < 8; ++bit) {
        layer.push_back("SetRenderPipeline");
        // The first instance is the mask of the bit, 1, 2, 4 and so on up to 128, and not its
        // index; the shader's sourceHasBit is tested below with the same masks.
        layer.push_back("Draw 3 1 0 " + std::to_string(1u << bit));
    }
    layer.push_back("EndRenderPass");
    EXPECT_EQ(RecordedCommands(commands), Concatenate({{"CopyBufferToTexture"}, layer, layer}));
    ASSERT_EQ(Store()->r8ToStencilPipelineSets.size(), 1u);
    const R8ToStencilPipelineSet& set =
        Store()->r8ToStencilPipelineSets.at(WGPUTextureFormat_Depth24PlusStencil8);
    EXPECT_NE(set.clearPipeline, nullptr);
    for (const Ref<RenderPipelineBase>& pipeline : set.bitPipelines) {
        EXPECT_NE(pipeline, nullptr);
    }
}

// The stencil each source byte leaves, from the pipelines' own stencil states and the shader's
// test: the clear pipeline with reference 0, then bit pipeline i with reference 0xFF where the
// fragment is kept.
TEST_F(RenderBlitTest, TheStencilPipelinesLeaveExactlyTheSourceBits) {
    WGPUTexture stencil =
        Texture(WGPUTextureFormat_Stencil8,
                WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment, 4, 4);
    WGPUBuffer buffer = Buffer(4096, WGPUBufferUsage_CopySrc);
    WGPUCommandEncoder encoder = Encoder();
    CopyBufferToTexture(encoder, buffer, stencil, WGPUTextureAspect_StencilOnly, 0, {0, 0, 0},
                        {4, 4, 1});
    Finish(encoder);
    EXPECT_EQ(Error(), "");
    const R8ToStencilPipelineSet& set =
        Store()->r8ToStencilPipelineSets.at(WGPUTextureFormat_Stencil8);
    WgslFunctions shader(kBlitR8ToStencilShader);
    // Does by hand what the stencil hardware does for a fragment that is kept: bits under the
    // write mask come from the reference, the others stay. This formula holds only for compare
    // Always with Replace on pass, so both are checked first.
    auto draw = [](const RenderPipelineBase* pipeline, uint32_t reference, uint32_t stencil) {
        const WGPUDepthStencilState& state = pipeline->GetDepthStencilState();
        EXPECT_EQ(state.stencilFront.compare, WGPUCompareFunction_Always);
        EXPECT_EQ(state.stencilFront.passOp, WGPUStencilOperation_Replace);
        // The API's write mask has 32 bits but a stencil value has 8, so the upper bits are
        // dropped.
        uint32_t mask = state.stencilWriteMask & 0xFF;
        return (stencil & ~mask) | (reference & mask);
    };
    for (uint32_t source : {0b10100001u, 0u, 0xFFu, 0x5Au}) {
        // The old values show whether the clear works: bit draws can only add ones, so anything
        // left of 0xFF or 0x3C would stay. For 0b10100001 over 0x3C the value must go to 0, then
        // through bits 0, 5 and 7 to 0x01, 0x21 and 0xA1. Source 0 keeps no fragment and rests on
        // the clear alone.
        for (uint32_t old : {0u, 0xFFu, 0x3Cu}) {
            SCOPED_TRACE(testing::Message() << source << " over " << old);
            uint32_t value = draw(set.clearPipeline.Get(), 0, old);
            for (uint32_t bit = 0; bit < 8; ++bit) {
                const auto* kept =
                    shader.Call("sourceHasBit", {shader.U(source), shader.U(1u << bit)});
                // An assertion and not an expectation, because the result is dereferenced next.
                ASSERT_NE(kept, nullptr);
                if (kept->ValueAs<bool>()) {
                    value = draw(set.bitPipelines[bit].Get(), 0xFF, value);
                }
            }
            EXPECT_EQ(value, source);
        }
    }
}

// A queue write leaves the test no command buffer to read, so the pipelines found in the store
// afterwards are the evidence that the blits ran. The data is all zeros, as its values are not
// checked.
TEST_F(RenderBlitTest, QueueWritesIntoDepthAndStencilGoThroughTheBlits) {
    WGPUTexture depth = Texture(WGPUTextureFormat_Depth16Unorm,
                                WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment, 4, 4);
    WGPUTexture stencil =
        Texture(WGPUTextureFormat_Stencil8,
                WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment, 4, 4);
    std::vector<uint8_t> data(256 * 4);
    WGPUTextureDataLayout layout = {};
    layout.bytesPerRow = 256;
    layout.rowsPerImage = 4;
    WGPUExtent3D size = {4, 4, 1};
    WGPUImageCopyTexture destination = {};
    destination.texture = depth;
    destination.aspect = WGPUTextureAspect_DepthOnly;
    wgpuQueueWriteTexture(queue, &destination, data.data(), data.size(), &layout, &size);
    destination.texture = stencil;
    destination.aspect = WGPUTextureAspect_StencilOnly;
    wgpuQueueWriteTexture(queue, &destination, data.data(), data.size(), &layout, &size);
    EXPECT_EQ(Error(), "");
    EXPECT_NE(Store()->rg8ToDepth16UnormPipeline, nullptr);
    EXPECT_EQ(Store()->r8ToStencilPipelineSets.count(WGPUTextureFormat_Stencil8), 1u);
}

TEST_F(RenderBlitTest, DepthToDepthCopiesLaterSourceLayersThroughTemporaryTextures) {
    WGPUTextureUsageFlags usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst |
                                  WGPUTextureUsage_RenderAttachment |
                                  WGPUTextureUsage_TextureBinding;
    WGPUTexture source = Texture(WGPUTextureFormat_Depth32Float, usage, 8, 8, 3, 2);
    WGPUTexture destination = Texture(WGPUTextureFormat_Depth32Float, usage, 8, 8, 7, 2);
    WGPUImageCopyTexture from = {};
    from.texture = source;
    from.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture to = {};
    to.texture = destination;
    to.origin = {0, 0, 4};
    to.aspect = WGPUTextureAspect_All;
    // Source layers 0 to 2 land in layers 4 to 6 of the destination's seven, so a mix-up of source
    // and destination layer indices has room to show.
    WGPUExtent3D size = {8, 8, 3};
    WGPUCommandEncoder encoder = Encoder();
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    // Mip 1, layer 0 of both: one pass and no temporary texture.
    from.mipLevel = 1;
    to.mipLevel = 1;
    to.origin = {0, 0, 0};
    WGPUExtent3D level = {4, 4, 1};
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &level);
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    Lines pass = {"BeginRenderPass", "SetBindGroup", "SetRenderPipeline", "Draw 3 1 0 0",
                  "EndRenderPass"};
    // The first call copies source layers 1 and 2 into temporary textures before its first pass,
    // while layer 0 is read in place: two copies and three passes. The fourth pass belongs to the
    // second call.
    EXPECT_EQ(
        RecordedCommands(commands),
        Concatenate({{"CopyTextureToTexture", "CopyTextureToTexture"}, pass, pass, pass, pass}));
    // The four passes share one pipeline, although they differ in mip level and layer.
    EXPECT_EQ(Store()->depthToDepthBlitPipelines.size(), 1u);
}

TEST_F(RenderBlitTest, MultisampleLoadDrawsFirstAndKeysOnTheDepthStencilFormat) {
    WGPUTexture color =
        Texture(WGPUTextureFormat_RGBA8Unorm,
                WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding, 8, 8);
    // The last argument gives 4 samples, matching implicitSampleCount below, since all attachments
    // of a pass must have the same sample count.
    WGPUTexture depth =
        Texture(WGPUTextureFormat_Depth24Plus, WGPUTextureUsage_RenderAttachment, 8, 8, 1, 1, 4);
    WGPUVornRenderPassColorAttachmentRenderToSingleSampled implicit = {};
    implicit.chain.sType = WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled;
    implicit.implicitSampleCount = 4;
    WGPURenderPassColorAttachment attachment = {};
    attachment.nextInChain = &implicit.chain;
    attachment.view = View(color);
    attachment.loadOp = WGPULoadOp_Load;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDepthStencilAttachment depth_attachment = {};
    depth_attachment.view = View(depth);
    depth_attachment.depthLoadOp = WGPULoadOp_Clear;
    depth_attachment.depthStoreOp = WGPUStoreOp_Store;
    depth_attachment.depthClearValue = 1;
    WGPURenderPassDescriptor descriptor = {};
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    WGPUCommandEncoder encoder = Encoder();
    // The third pass repeats the first one's formats and must find its pipeline again, so three
    // passes leave two entries in the store.
    for (bool with_depth : {false, true, false}) {
        descriptor.depthStencilAttachment = with_depth ? &depth_attachment : nullptr;
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
        wgpuRenderPassEncoderEnd(pass);
        wgpuRenderPassEncoderRelease(pass);
    }
    // With load op Clear there is nothing to load.
    attachment.loadOp = WGPULoadOp_Clear;
    descriptor.depthStencilAttachment = nullptr;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // The passes are ended as soon as they begin, so the draw seen here is the load itself.
    Lines load = {"BeginRenderPass", "SetBindGroup", "SetRenderPipeline", "Draw 3 1 0 0",
                  "EndRenderPass"};
    EXPECT_EQ(RecordedCommands(commands),
              Concatenate({load, load, load, {"BeginRenderPass", "EndRenderPass"}}));
    // Colour format and sample count are equal in all passes; the two keys differ only in the
    // depth-stencil format, absent or Depth24Plus.
    EXPECT_EQ(Store()->multisampleLoadPipelines.size(), 2u);
}

}  // namespace
}  // namespace vorn::native
