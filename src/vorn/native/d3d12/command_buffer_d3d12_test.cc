// Tests of the Direct3D 12 command recording over the stand-in, through the C functions: the
// texture-region copies and whole-resource copies that copies become, read from the call log,
// and cleared textures, multisampled or not, whose resolves or copies read back their clear colour.

#include "vorn/native/d3d12/command_buffer_d3d12.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/multisample_test_utils.h"

namespace vorn::native::d3d12 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Without lazy clears, so that the log holds the copies of the commands alone.
class D3D12CommandBufferTest : public D3D12DeviceTestBase {
  protected:
    // GoogleTest runs the constructor before SetUp, so the toggle is in place by the time SetUp
    // runs. The assignment replaces the whole list. A derived fixture that sets only
    // enabled_toggles_ keeps this one.
    D3D12CommandBufferTest() { disabled_toggles_ = {"lazy_clear_resource_on_first_use"}; }

    // An RGBA8 texture.
    WGPUTexture CreateTexture(WGPUTextureDimension dimension,
                              WGPUExtent3D size,
                              uint32_t mips,
                              WGPUTextureUsageFlags usage = WGPUTextureUsage_CopySrc |
                                                            WGPUTextureUsage_CopyDst) {
        // The qualified name is needed because this function hides the base's function of the same
        // name. Tests that want another format or a sample count call the base version the same
        // way.
        return D3D12DeviceTestBase::CreateTexture(WGPUTextureFormat_RGBA8Unorm, dimension, size,
                                                  mips, usage);
    }

    // The copies that one submitted command buffer made, in order.
    std::vector<std::string> SubmitAndTakeCopies(WGPUCommandEncoder encoder) {
        // The words select which log lines are kept. With "invalid" among them, a line that
        // reports something invalid ends up in the result and breaks the expected list instead of
        // going unnoticed.
        return SubmitAndTake(encoder, {"Copy", "invalid"});
    }

    // Copies from mip 0 and origin (0, 0, 0) of one texture to the same place in the other, since
    // the zeroed structs leave the mip level and the origin at zero. Only the extent varies
    // between callers.
    static void CopyTextureToTexture(WGPUCommandEncoder encoder,
                                     WGPUTexture source,
                                     WGPUTexture destination,
                                     WGPUExtent3D size) {
        WGPUImageCopyTexture from = {};
        from.texture = source;
        from.aspect = WGPUTextureAspect_All;
        // Starting from a copy of the source keeps the aspect, mip and origin identical on both
        // sides, so only the texture has to be replaced.
        WGPUImageCopyTexture to = from;
        to.texture = destination;
        wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    }
};

// Both textures have the same size and a single mip, and the extent takes in both layers, so the
// copy covers each resource completely. One call then replaces a region copy per layer.
TEST_F(D3D12CommandBufferTest, AWholeSingleMipCopyIsOneResourceCopy) {
    WGPUTexture a = CreateTexture(WGPUTextureDimension_2D, {8, 4, 2}, 1);
    WGPUTexture b = CreateTexture(WGPUTextureDimension_2D, {8, 4, 2}, 1);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    CopyTextureToTexture(encoder, a, b, {8, 4, 2});
    EXPECT_THAT(SubmitAndTakeCopies(encoder),
                ElementsAre("ID3D12GraphicsCommandList::CopyResource"));
    wgpuTextureRelease(a);
    wgpuTextureRelease(b);
}

// The extent covers mip 0 alone, so the source is not copied whole, and the textures no longer
// have matching mip counts as CopyResource requires. In the log the destination subresource and
// offset come first, then the source subresource and its box. The destination has one mip, so its
// layer 1 is subresource 0 + 1 x 1 = 1, against 0 + 2 x 1 = 2 in the source.
TEST_F(D3D12CommandBufferTest, WithASecondMipTheCopyGoesLayerByLayer) {
    WGPUTexture a = CreateTexture(WGPUTextureDimension_2D, {8, 4, 2}, 2);
    WGPUTexture b = CreateTexture(WGPUTextureDimension_2D, {8, 4, 2}, 1);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    CopyTextureToTexture(encoder, a, b, {8, 4, 2});
    // Subresource index = mip + mips x layer: layer 1 of the source is subresource 2.
    EXPECT_THAT(SubmitAndTakeCopies(encoder),
                ElementsAre("ID3D12GraphicsCommandList::CopyTextureRegion(subresource 0, (0, 0, "
                            "0), subresource 0, (0, 0, 0)-(8, 4, 1))",
                            "ID3D12GraphicsCommandList::CopyTextureRegion(subresource 1, (0, 0, "
                            "0), subresource 2, (0, 0, 0)-(8, 4, 1))"));
    wgpuTextureRelease(a);
    wgpuTextureRelease(b);
}

// Copies between textures of different dimensions always go through a temporary buffer: each
// layer into its own 1024-byte image of the buffer, then the volume in one copy.
TEST_F(D3D12CommandBufferTest, ArrayLayersReachAVolumeThroughABuffer) {
    // The same {4, 4, 3} means three array layers here and three depth slices in the volume below.
    // Layers are separate subresources, while the slices of a volume belong to one, which is why
    // the two halves of the copy need different numbers of calls.
    WGPUTexture layers = CreateTexture(WGPUTextureDimension_2D, {4, 4, 3}, 1);
    WGPUTexture volume = CreateTexture(WGPUTextureDimension_3D, {4, 4, 3}, 1);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    CopyTextureToTexture(encoder, layers, volume, {4, 4, 3});
    std::vector<std::string> copies = SubmitAndTakeCopies(encoder);
    // An assertion, because the checks below index the list and must not run on a shorter one.
    ASSERT_EQ(copies.size(), 4u);
    // A row of 4 texels is 16 bytes and is padded to the 256-byte row pitch of Direct3D 12. Four
    // rows make 1024 bytes, so the layers land at 0, 1024 and 2048.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i], "ID3D12GraphicsCommandList::CopyTextureRegion(footprint " +
                                 std::to_string(i * 1024) + ", (0, 0, 0), subresource " +
                                 std::to_string(i) + ", (0, 0, 0)-(4, 4, 1))");
    }
    // The way out reads all three images at once: the footprint starts at 0, its box is 3 deep,
    // and the destination is the volume's only subresource.
    EXPECT_EQ(copies[3],
              "ID3D12GraphicsCommandList::CopyTextureRegion(subresource 0, (0, 0, 0), footprint 0, "
              "(0, 0, 0)-(4, 4, 3))");
    wgpuTextureRelease(layers);
    wgpuTextureRelease(volume);
}

// Goes through the copy commands with an extent or a size of zero and expects no copy in the log.
// The other arguments stay valid, so that the empty size alone decides the outcome.
TEST_F(D3D12CommandBufferTest, CopiesOfNothingRecordNothing) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1);
    WGPUTexture other = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1);
    // The buffer is the source of some copies and the destination of others, so it needs both
    // usages.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 1024);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUImageCopyTexture texture_copy = {};
    texture_copy.texture = texture;
    texture_copy.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture other_copy = texture_copy;
    other_copy.texture = other;
    WGPUImageCopyBuffer buffer_copy = {};
    buffer_copy.buffer = buffer;
    // One image is 256 x 4 = 1024 bytes, exactly the size of the buffer.
    buffer_copy.layout.bytesPerRow = 256;
    buffer_copy.layout.rowsPerImage = 4;
    // Each extent has a single zero, in the width, the height or the layer count in turn. One
    // empty dimension has to be enough to drop the copy, whatever the other two hold.
    for (WGPUExtent3D empty :
         {WGPUExtent3D{0, 4, 1}, WGPUExtent3D{4, 0, 1}, WGPUExtent3D{4, 4, 0}}) {
        wgpuCommandEncoderCopyBufferToTexture(encoder, &buffer_copy, &texture_copy, &empty);
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &texture_copy, &buffer_copy, &empty);
        wgpuCommandEncoderCopyTextureToTexture(encoder, &texture_copy, &other_copy, &empty);
    }
    // A second buffer is needed because WebGPU does not allow a copy from a buffer to itself, even
    // an empty one.
    WGPUBuffer other_buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 1024);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, buffer, 0, other_buffer, 512, 0);
    wgpuCommandEncoderClearBuffer(encoder, buffer, 0, 0);
    // ElementsAre without arguments matches only an empty list, so a single leftover copy fails
    // the test.
    EXPECT_THAT(SubmitAndTakeCopies(encoder), ElementsAre());
    wgpuBufferRelease(other_buffer);
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
    wgpuTextureRelease(other);
}

// Three layers of 256-byte rows and 3 rows per image: the odd layer's footprint is split apart
// on its own (768 bytes per layer is no multiple of 512), and the even layers' lists are 1536
// bytes apart.
TEST_F(D3D12CommandBufferTest, LayersAreCopiedFromTheirEvenAndOddLists) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 3, 3}, 1);
    // Three layers of 3 x 256 = 768 bytes each: 3 x 768 = 2304.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 2304);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUImageCopyTexture texture_copy = {};
    texture_copy.texture = texture;
    texture_copy.aspect = WGPUTextureAspect_All;
    WGPUImageCopyBuffer buffer_copy = {};
    buffer_copy.buffer = buffer;
    buffer_copy.layout.bytesPerRow = 256;
    buffer_copy.layout.rowsPerImage = 3;
    WGPUExtent3D size = {4, 3, 3};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &texture_copy, &buffer_copy, &size);
    // Direct3D 12 wants placed footprints at multiples of 512. Layer 1 starts at byte 768, so its
    // footprint is placed at 512 and the remaining 256 bytes, exactly one row, become the y offset
    // of 1. Layers 0 and 2 start at 0 and 1536, both multiples of 512, and need no offset.
    EXPECT_THAT(
        SubmitAndTakeCopies(encoder),
        ElementsAre("ID3D12GraphicsCommandList::CopyTextureRegion(footprint 0, (0, 0, 0), "
                    "subresource 0, (0, 0, 0)-(4, 3, 1))",
                    "ID3D12GraphicsCommandList::CopyTextureRegion(footprint 512, (0, 1, 0), "
                    "subresource 1, (0, 0, 0)-(4, 3, 1))",
                    "ID3D12GraphicsCommandList::CopyTextureRegion(footprint 1536, (0, 0, 0), "
                    "subresource 2, (0, 0, 0)-(4, 3, 1))"));
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
}

class D3D12SplitRowsPerImageTest : public D3D12CommandBufferTest {
  protected:
    // Sets only the enabled list. The base constructor has already run, so lazy clears stay off
    // here too.
    D3D12SplitRowsPerImageTest() {
        enabled_toggles_ = {"d3d12_split_buffer_texture_copy_for_rows_per_image_paddings"};
    }
};

// Four layers of height 4 with 8 rows per image, into a buffer that ends right after the last
// written row: three layers in one copy, the last one on its own at 24 rows in.
TEST_F(D3D12SplitRowsPerImageTest, TheLastLayerIsCopiedOnItsOwn) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 4}, 1);
    // Three full images of 8 rows and the first 3 rows of the last layer make 27 x 256 = 6912
    // bytes. The last row then adds only its 16 bytes of texels, for 6928. There is no room for
    // that row's padding or for the 4 unused rows below it.
    uint64_t size = 256 * (8 * 3 + 3) + 16;
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, size);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUImageCopyTexture texture_copy = {};
    texture_copy.texture = texture;
    texture_copy.aspect = WGPUTextureAspect_All;
    WGPUImageCopyBuffer buffer_copy = {};
    buffer_copy.buffer = buffer;
    buffer_copy.layout.bytesPerRow = 256;
    buffer_copy.layout.rowsPerImage = 8;
    WGPUExtent3D extent = {4, 4, 4};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &texture_copy, &buffer_copy, &extent);
    std::vector<std::string> copies = SubmitAndTakeCopies(encoder);
    // Each array layer is its own subresource, so the three layers that are copied together still
    // show up as three calls, and the separate last layer makes the fourth.
    ASSERT_EQ(copies.size(), 4u);
    // Layer 2 starts at 2 x 8 x 256 = 4096. The comma in the pattern ends the number, so a longer
    // offset with the same leading digits does not match.
    EXPECT_THAT(copies[2], HasSubstr("footprint 4096,"));
    // Layer 3 starts at 3 x 8 x 256 = 6144. Its rows there end at 6144 + 3 x 256 + 16 = 6928, the
    // last byte of the buffer.
    EXPECT_EQ(copies[3],
              "ID3D12GraphicsCommandList::CopyTextureRegion(footprint 6144, (0, 0, 0), "
              "subresource 3, (0, 0, 0)-(4, 4, 1))");
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
}

// --- Passes --------------------------------------------------------------------------------------

WGPURenderPassColorAttachment ColorAttachment(WGPUTextureView view,
                                              WGPUTextureView resolve = nullptr) {
    // The clear value stays zeroed, so a pass that begins with this attachment clears to (0, 0, 0,
    // 0). As the load operation is a clear, even a pass without draws leaves a call in the log.
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = view;
    attachment.resolveTarget = resolve;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    return attachment;
}

// A gap between colour attachments must not move the later ones down: the attachment at index 2
// has to stay target 2 for the shader outputs to reach it. The target count is therefore 3,
// although only two textures are bound.
TEST_F(D3D12CommandBufferTest, AttachmentsAtZeroAndTwoBindThreeTargets) {
    WGPUTextureUsageFlags usage = WGPUTextureUsage_RenderAttachment;
    WGPUTexture a = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1, usage);
    WGPUTexture b = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1, usage);
    WGPUTextureView views[2] = {wgpuTextureCreateView(a, nullptr),
                                wgpuTextureCreateView(b, nullptr)};
    // The middle slot has no view and so leaves the gap. Its load and store operations are then
    // set to undefined, as there is nothing for them to act on.
    WGPURenderPassColorAttachment attachments[3] = {
        ColorAttachment(views[0]), {}, ColorAttachment(views[1])};
    attachments[1].loadOp = WGPULoadOp_Undefined;
    attachments[1].storeOp = WGPUStoreOp_Undefined;
    WGPURenderPassDescriptor pass = {};
    pass.colorAttachmentCount = 3;
    pass.colorAttachments = attachments;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder encoder_pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
    wgpuRenderPassEncoderEnd(encoder_pass);
    wgpuRenderPassEncoderRelease(encoder_pass);
    // The words only filter, and the result keeps the order of the log: both clears come before
    // the targets are bound. The empty slot adds to the count of 3 but gets no clear of its own.
    EXPECT_THAT(SubmitAndTake(encoder, {"OMSetRenderTargets", "ClearRenderTargetView"}),
                ElementsAre("ID3D12GraphicsCommandList::ClearRenderTargetView(0, 0, 0, 0)",
                            "ID3D12GraphicsCommandList::ClearRenderTargetView(0, 0, 0, 0)",
                            "ID3D12GraphicsCommandList::OMSetRenderTargets(3, no depth-stencil)"));
    for (WGPUTextureView view : views) {
        wgpuTextureViewRelease(view);
    }
    wgpuTextureRelease(a);
    wgpuTextureRelease(b);
}

// Two passes share one command list, and the first changes its viewport, scissor and stencil
// reference. List state outlives a pass, so the second has to set the defaults again or it would
// inherit the first one's values.
TEST_F(D3D12CommandBufferTest, EveryPassStartsFromTheFullSizeDefaults) {
    WGPUTexture depth =
        D3D12DeviceTestBase::CreateTexture(WGPUTextureFormat_Depth32Float, WGPUTextureDimension_2D,
                                           {8, 6, 1}, 1, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(depth, nullptr);
    // The stencil operations stay zeroed because the format has depth only.
    WGPURenderPassDepthStencilAttachment attachment = {};
    attachment.view = view;
    attachment.depthLoadOp = WGPULoadOp_Clear;
    attachment.depthStoreOp = WGPUStoreOp_Store;
    attachment.depthClearValue = 0.5f;
    WGPURenderPassDescriptor pass = {};
    pass.depthStencilAttachment = &attachment;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    for (int i = 0; i < 2; ++i) {
        WGPURenderPassEncoder encoder_pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
        // Only the first pass changes state. The second sets nothing, so what the log shows for it
        // comes from the start of the pass alone.
        if (i == 0) {
            wgpuRenderPassEncoderSetViewport(encoder_pass, 1, 2, 3, 4, 0, 1);
            wgpuRenderPassEncoderSetScissorRect(encoder_pass, 1, 1, 2, 2);
            wgpuRenderPassEncoderSetStencilReference(encoder_pass, 5);
        }
        wgpuRenderPassEncoderEnd(encoder_pass);
        wgpuRenderPassEncoderRelease(encoder_pass);
    }
    // What the start of a pass records, in order. The viewport and the scissor take the 8 x 6 size
    // of the attachment, and the blend factor and the stencil reference go back to zero.
    std::vector<std::string> defaults = {
        "ID3D12GraphicsCommandList::ClearDepthStencilView(1, 0.5, 0)",
        "ID3D12GraphicsCommandList::OMSetRenderTargets(0, depth-stencil)",
        "ID3D12GraphicsCommandList::RSSetViewports(1, 0 0 8 6 0 1)",
        "ID3D12GraphicsCommandList::RSSetScissorRects(1, 0 0 8 6)",
        "ID3D12GraphicsCommandList::OMSetBlendFactor(0, 0, 0, 0)",
        "ID3D12GraphicsCommandList::OMSetStencilRef(0)"};
    // The descriptor heaps are bound once for the whole list, ahead of the first pass, and so
    // stand outside the defaults that repeat.
    std::vector<std::string> expected = {"ID3D12GraphicsCommandList::SetDescriptorHeaps(2)"};
    expected.insert(expected.end(), defaults.begin(), defaults.end());
    expected.push_back("ID3D12GraphicsCommandList::RSSetViewports(1, 1 2 3 4 0 1)");
    // The API takes an origin and a size, while a Direct3D rectangle holds its edges: origin (1,
    // 1) and size 2 x 2 give right and bottom edges at 1 + 2 = 3. The viewport above keeps its
    // width and height.
    expected.push_back("ID3D12GraphicsCommandList::RSSetScissorRects(1, 1 1 3 3)");
    expected.push_back("ID3D12GraphicsCommandList::OMSetStencilRef(5)");
    expected.insert(expected.end(), defaults.begin(), defaults.end());
    // The filter is the name of the interface, so the comparison takes in every logged call under
    // that name, and an additional state change fails the test as much as a lost one.
    EXPECT_EQ(SubmitAndTake(encoder, {"ID3D12GraphicsCommandList::"}), expected);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(depth);
}

// The pass holds no draws, so the one resolve expected in the log comes from the attachment's
// resolve target alone.
TEST_F(D3D12CommandBufferTest, AMultisampledPassResolvesAtItsEnd) {
    WGPUTexture multisampled =
        D3D12DeviceTestBase::CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D,
                                           {4, 4, 1}, 1, WGPUTextureUsage_RenderAttachment, 4);
    // The resolve target has the format and size of the multisampled texture but one sample.
    // WebGPU asks for the render attachment usage on it as well, even though nothing is drawn into
    // it directly.
    WGPUTexture resolved =
        CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView views[2] = {wgpuTextureCreateView(multisampled, nullptr),
                                wgpuTextureCreateView(resolved, nullptr)};
    WGPURenderPassColorAttachment attachment = ColorAttachment(views[0], views[1]);
    WGPURenderPassDescriptor pass = {};
    pass.colorAttachmentCount = 1;
    pass.colorAttachments = &attachment;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder encoder_pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
    wgpuRenderPassEncoderEnd(encoder_pass);
    wgpuRenderPassEncoderRelease(encoder_pass);
    // Resolved into subresource 0 from subresource 0, in RGBA8 (28).
    EXPECT_THAT(SubmitAndTake(encoder, {"ResolveSubresource"}),
                ElementsAre("ID3D12GraphicsCommandList::ResolveSubresource(0, 0, 28)"));
    for (WGPUTextureView view : views) {
        wgpuTextureViewRelease(view);
    }
    wgpuTextureRelease(multisampled);
    wgpuTextureRelease(resolved);
}

// A compute pipeline whose group 0 holds a dynamic uniform buffer and a storage buffer: a root
// descriptor and a descriptor table.
class D3D12ComputePassTest : public D3D12CommandBufferTest {
  protected:
    // The base SetUp has to run first, as the objects below are made from device_. The pipeline
    // layout is written out by hand because a dynamic offset cannot come from a layout derived
    // from the shader.
    void SetUp() override {
        D3D12CommandBufferTest::SetUp();
        WGPUShaderModule module = CreateShaderModule(device_, R"(
            @group(0) @binding(0) var<uniform> step : vec4u;
            @group(0) @binding(1) var<storage, read_write> counts : array<u32>;
            @compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3u) {
                counts[id.x] = counts[id.x] + step.x;
            })");
        WGPUBindGroupLayoutEntry entries[2] = {};
        entries[0].binding = 0;
        entries[0].visibility = WGPUShaderStage_Compute;
        entries[0].buffer.type = WGPUBufferBindingType_Uniform;
        // This flag puts the uniform buffer in a root descriptor, so a new offset means one new
        // address on the list. The storage buffer has no dynamic offset and goes into the
        // descriptor table.
        entries[0].buffer.hasDynamicOffset = true;
        entries[1].binding = 1;
        entries[1].visibility = WGPUShaderStage_Compute;
        entries[1].buffer.type = WGPUBufferBindingType_Storage;
        WGPUBindGroupLayoutDescriptor layout_descriptor = {};
        layout_descriptor.entryCount = 2;
        layout_descriptor.entries = entries;
        WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(device_, &layout_descriptor);
        WGPUPipelineLayoutDescriptor pipeline_layout_descriptor = {};
        pipeline_layout_descriptor.bindGroupLayoutCount = 1;
        pipeline_layout_descriptor.bindGroupLayouts = &layout;
        WGPUPipelineLayout pipeline_layout =
            wgpuDeviceCreatePipelineLayout(device_, &pipeline_layout_descriptor);
        WGPUComputePipelineDescriptor pipeline_descriptor = {};
        pipeline_descriptor.layout = pipeline_layout;
        pipeline_descriptor.compute.module = module;
        pipeline_descriptor.compute.entryPoint = "main";
        pipeline_ = wgpuDeviceCreateComputePipeline(device_, &pipeline_descriptor);
        // The binding covers 16 bytes and the test moves it to offset 256, so it reaches byte 272
        // of the 512.
        uniforms_ = CreateBuffer(WGPUBufferUsage_Uniform, 512);
        counts_ = CreateBuffer(WGPUBufferUsage_Storage, 64);
        WGPUBindGroupEntry bindings[2] = {};
        bindings[0].binding = 0;
        bindings[0].buffer = uniforms_;
        bindings[0].size = 16;
        bindings[1].binding = 1;
        bindings[1].buffer = counts_;
        bindings[1].size = 64;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout;
        group_descriptor.entryCount = 2;
        group_descriptor.entries = bindings;
        group_ = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        // The pipeline and the bind group keep what they need alive, so the local handles can go
        // once both are made.
        wgpuPipelineLayoutRelease(pipeline_layout);
        wgpuBindGroupLayoutRelease(layout);
        wgpuShaderModuleRelease(module);
        // Stops here if creating an object raised an error. GoogleTest then skips the test body,
        // which would otherwise record with unusable objects.
        ASSERT_EQ(TakeErrors(), std::vector<std::string>{});
    }

    // Releases the fixture's own handles before the base tears down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        wgpuBindGroupRelease(group_);
        wgpuBufferRelease(counts_);
        wgpuBufferRelease(uniforms_);
        wgpuComputePipelineRelease(pipeline_);
        D3D12CommandBufferTest::TearDown();
    }

    // The fixture owns one reference to each of these from SetUp until TearDown.
    WGPUComputePipeline pipeline_ = nullptr;
    WGPUBuffer uniforms_ = nullptr;
    WGPUBuffer counts_ = nullptr;
    WGPUBindGroup group_ = nullptr;
};

// Four dispatches are encoded and three reach the list. Bindings are applied when a dispatch needs
// them and only where they have changed, so the log shows exactly which state each dispatch caused
// to be set.
TEST_F(D3D12ComputePassTest, EmptyDispatchesAndUnchangedGroupsRecordNothing) {
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    wgpuComputePassEncoderSetPipeline(pass, pipeline_);
    uint32_t offset = 0;
    wgpuComputePassEncoderSetBindGroup(pass, 0, group_, 1, &offset);
    // A count of zero in one dimension means no workgroups at all, so this dispatch must not
    // appear in the log.
    wgpuComputePassEncoderDispatchWorkgroups(pass, 0, 1, 1);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 4, 1, 1);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 2, 1, 1);
    offset = 256;
    wgpuComputePassEncoderSetBindGroup(pass, 0, group_, 1, &offset);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 3, 1, 1);
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    std::vector<std::string> calls =
        SubmitAndTake(encoder, {"Dispatch(", "RootSignature", "Root", "DescriptorHeaps"});
    // Eight calls: the heaps, the root signature, two bindings and the first dispatch, then the
    // second dispatch alone, then one binding and the last dispatch. The assertion also guards the
    // indexing below.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], "ID3D12GraphicsCommandList::SetDescriptorHeaps(2)");
    EXPECT_EQ(calls[1], "ID3D12GraphicsCommandList::SetComputeRootSignature");
    // The dynamic uniform buffer's root view, then the storage buffer's table.
    EXPECT_THAT(calls[2], HasSubstr("SetComputeRootConstantBufferView("));
    // Set once only. The second SetBindGroup names the same group, and a dynamic offset does not
    // affect the table.
    EXPECT_THAT(calls[3], HasSubstr("SetComputeRootDescriptorTable("));
    EXPECT_THAT(calls[4], HasSubstr("Dispatch(4, 1, 1)"));
    // Nothing changed: the next dispatch applies nothing.
    EXPECT_THAT(calls[5], HasSubstr("Dispatch(2, 1, 1)"));
    // The group set again with a new offset: only its root view, 256 bytes further.
    EXPECT_THAT(calls[6], HasSubstr("SetComputeRootConstantBufferView("));
    EXPECT_THAT(calls[7], HasSubstr("Dispatch(3, 1, 1)"));
    // Reads the hexadecimal number after "0x", stopping at the first character that is not a digit
    // of it. The call must contain such an address.
    auto address = [](const std::string& call) {
        return std::stoull(call.substr(call.find("0x") + 2), nullptr, 16);
    };
    // Compares the distance between the two addresses, since where the buffer itself lies is up to
    // the device: offset 256 less offset 0 is 256.
    EXPECT_EQ(address(calls[6]) - address(calls[2]), 256u);
}

// Indirect commands whose shaders read the workgroup count, or the vertex or instance index, get
// those from root constants that the command signature writes ahead of the native arguments.
// They must execute from the frontend's copy of the arguments, each record behind its
// duplicate, with the layout's signature's stride: the application's tightly sized buffer holds
// no room for the constants. Others execute from the application's buffer unless validation
// made a checked copy. Run with validation and without it.
class D3D12IndirectArgumentsTest : public D3D12DeviceTestBase,
                                   public ::testing::WithParamInterface<bool> {
  protected:
    // The parameter is true for the run with validation. In the other run the toggle is set in the
    // constructor, ahead of SetUp.
    D3D12IndirectArgumentsTest() {
        if (!GetParam()) {
            enabled_toggles_ = {"skip_validation"};
        }
    }

    // The kind selects the commands that Encode records, and with them the size of one argument
    // record: 12, 16 or 20 bytes.
    enum class Kind { kDispatch, kDraw, kDrawIndexed };

    // What ExecuteIndirect names: the argument buffer's GPU address, the offset and the stride.
    struct Executed {
        uint64_t buffer;
        uint64_t offset;
        uint32_t stride;
        // Lets EXPECT_EQ compare whole vectors of calls, with all three fields having to match.
        bool operator==(const Executed&) const = default;
        // GoogleTest finds this through the argument's namespace and uses it in failure messages,
        // so the address is printed in hexadecimal as in the log.
        friend void PrintTo(const Executed& executed, std::ostream* os) {
            *os << "{buffer 0x" << std::hex << executed.buffer << std::dec << ", offset "
                << executed.offset << ", stride " << executed.stride << "}";
        }
    };

    // Turns the text of each logged call into numbers. A line without a buffer or a stride is
    // reported and skipped, which also leaves the result shorter than the list it is compared
    // with.
    static std::vector<Executed> Parse(const std::vector<std::string>& calls) {
        std::vector<Executed> executed;
        for (const std::string& call : calls) {
            const size_t buffer = call.find("buffer 0x");
            const size_t stride = call.find("stride ");
            if (buffer == std::string::npos || stride == std::string::npos) {
                ADD_FAILURE() << call;
                continue;
            }
            size_t end = 0;
            // The 9 skips "buffer 0x". The parser stops at the first character that is not a
            // hexadecimal digit and stores in end how many it used, which locates the number that
            // follows.
            const uint64_t address = std::stoull(call.substr(buffer + 9), &end, 16);
            // The offset is taken to start two characters after the address, past the separator.
            // With an address of four digits it is read from buffer + 9 + 4 + 2.
            const uint64_t offset = std::stoull(call.substr(buffer + 9 + end + 2));
            // The 7 skips "stride " in front of the number.
            executed.push_back(
                {address, offset, static_cast<uint32_t>(std::stoul(call.substr(stride + 7)))});
        }
        return executed;
    }

    // The cast relies on the device under test being a Direct3D 12 one, whose buffers are of this
    // backend's Buffer type.
    static uint64_t AddressOf(BufferBase* buffer) {
        return static_cast<Buffer*>(buffer)->GetD3D12Resource()->GetGPUVirtualAddress();
    }

    // Returns the GPU address of the frontend's scratch buffer for indirect arguments, or 0 while
    // there is none. Call it after the submission whose calls are to be compared, since encoding
    // may be what brings the buffer into being.
    uint64_t ScratchAddress() {
        BufferBase* scratch =
            GetDevice()->GetInternalPipelineStore()->scratchIndirectStorage.GetBuffer();
        return scratch != nullptr ? AddressOf(scratch) : 0;
    }

    // Two commands of `kind` from one buffer of exactly two records, in a pass whose shader
    // reads the builtin or not; the ExecuteIndirect calls made.
    std::vector<std::string> Encode(Kind kind, bool reads, WGPUBuffer arguments) {
        // One module serves all three kinds. Both compute entry points write to counts, so the
        // layout derived from either has binding 0 and the same bind group fits whether or not the
        // workgroup count is read.
        WGPUShaderModule module = CreateShaderModule(device_, R"(
@group(0) @binding(0) var<storage, read_write> counts : array<u32, 3>;
@compute @workgroup_size(1) fn counted(@builtin(num_workgroups) groups : vec3u) {
  counts[0] = groups.x;
}
@compute @workgroup_size(1) fn uncounted() {
  counts[1] = 1u;
}
@vertex fn indexed(@builtin(vertex_index) v : u32, @builtin(instance_index) i : u32)
    -> @builtin(position) vec4f {
  return vec4f(f32(v), f32(i), 0.0, 1.0);
}
@vertex fn unindexed() -> @builtin(position) vec4f { return vec4f(0.0, 0.0, 0.0, 1.0); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)");
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        if (kind == Kind::kDispatch) {
            WGPUComputePipelineDescriptor descriptor = {};
            descriptor.compute.module = module;
            descriptor.compute.entryPoint = reads ? "counted" : "uncounted";
            WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
            // The descriptor names no layout, so the pipeline derives one from its shader, and the
            // bind group has to be made from that layout.
            WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
            // Three 32-bit counters, 3 x 4 = 12 bytes.
            WGPUBuffer counts = CreateBuffer(WGPUBufferUsage_Storage, 12);
            WGPUBindGroupEntry entry = {};
            entry.binding = 0;
            entry.buffer = counts;
            entry.size = 12;
            WGPUBindGroupDescriptor group_descriptor = {};
            group_descriptor.layout = layout;
            group_descriptor.entryCount = 1;
            group_descriptor.entries = &entry;
            WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
            WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
            wgpuComputePassEncoderSetPipeline(pass, pipeline);
            wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
            wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, arguments, 0);
            // The second record follows the first directly: three 32-bit counts take 12 bytes. It
            // ends at byte 24, the end of the buffer.
            wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, arguments, 12);
            wgpuComputePassEncoderEnd(pass);
            wgpuComputePassEncoderRelease(pass);
            wgpuBindGroupRelease(group);
            wgpuBufferRelease(counts);
            wgpuBindGroupLayoutRelease(layout);
            wgpuComputePipelineRelease(pipeline);
        } else {
            // Both draw kinds share this pipeline and pass, and differ only in the commands
            // recorded further down.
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
            descriptor.vertex.entryPoint = reads ? "indexed" : "unindexed";
            descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
            descriptor.multisample.count = 1;
            descriptor.multisample.mask = 0xFFFFFFFF;
            descriptor.fragment = &fragment;
            WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &descriptor);
            WGPUTexture texture =
                CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 1}, 1,
                              WGPUTextureUsage_RenderAttachment);
            WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
            WGPURenderPassColorAttachment attachment = ColorAttachment(view);
            WGPURenderPassDescriptor pass_descriptor = {};
            pass_descriptor.colorAttachmentCount = 1;
            pass_descriptor.colorAttachments = &attachment;
            // Room for three 32-bit indices. It is created for both draw kinds but bound only for
            // the indexed one.
            WGPUBuffer indices = CreateBuffer(WGPUBufferUsage_Index, 12);
            WGPURenderPassEncoder pass =
                wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
            wgpuRenderPassEncoderSetPipeline(pass, pipeline);
            if (kind == Kind::kDraw) {
                wgpuRenderPassEncoderDrawIndirect(pass, arguments, 0);
                // A draw record is four 32-bit words, so the second starts at 16.
                wgpuRenderPassEncoderDrawIndirect(pass, arguments, 16);
            } else {
                wgpuRenderPassEncoderSetIndexBuffer(pass, indices, WGPUIndexFormat_Uint32, 0, 12);
                wgpuRenderPassEncoderDrawIndexedIndirect(pass, arguments, 0);
                // An indexed draw record has five words, so the second starts at 20.
                wgpuRenderPassEncoderDrawIndexedIndirect(pass, arguments, 20);
            }
            wgpuRenderPassEncoderEnd(pass);
            wgpuRenderPassEncoderRelease(pass);
            wgpuBufferRelease(indices);
            wgpuTextureViewRelease(view);
            wgpuTextureRelease(texture);
            wgpuRenderPipelineRelease(pipeline);
        }
        wgpuShaderModuleRelease(module);
        return SubmitAndTake(encoder, {"ExecuteIndirect"});
    }
};

TEST_P(D3D12IndirectArgumentsTest, DuplicatedArgumentsExecuteWithTheSignaturesStride) {
    const bool validated = GetParam();
    struct Case {
        const char* name;
        Kind kind;
        bool reads;
        uint32_t record_size;
        // The stride of the signature, and of the records in the copy.
        uint32_t stride;
    };
    // A stride is the record plus the constants ahead of it. The three workgroup counts add 12
    // bytes, 12 + 12 = 24, and the vertex and instance values add 8, giving 16 + 8 = 24 and 20 + 8
    // = 28. Plain commands need no constants, so stride and record size agree. The order matters
    // as well: the reading cases bring the scratch buffer into being before the plain ones run.
    const Case cases[] = {
        {"dispatch reading num_workgroups", Kind::kDispatch, true, 12, 24},
        {"draw reading the vertex index", Kind::kDraw, true, 16, 24},
        {"indexed draw reading the instance index", Kind::kDrawIndexed, true, 20, 28},
        {"plain dispatch", Kind::kDispatch, false, 12, 12},
        {"plain draw", Kind::kDraw, false, 16, 16},
        {"plain indexed draw", Kind::kDrawIndexed, false, 20, 20},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Ten words hold two records of the widest kind, 2 x 20 = 40 bytes. The narrower kinds
        // upload only the first 24 or 32 bytes of them.
        const std::vector<uint32_t> words = {1, 1, 0, 0, 0, 1, 1, 0, 0, 0};
        // Exactly two records with no spare bytes, so a call that used the larger stride on this
        // buffer would run past its end.
        WGPUBuffer arguments =
            CreateBuffer(WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst, 2 * test.record_size);
        wgpuQueueWriteBuffer(queue_, arguments, 0, words.data(), 2 * test.record_size);
        std::vector<Executed> executed = Parse(Encode(test.kind, test.reads, arguments));
        // The C handle is a pointer to the frontend object, hence the cast.
        const uint64_t application = AddressOf(reinterpret_cast<BufferBase*>(arguments));
        std::vector<Executed> expected;
        // Only without validation and without a builtin to supply does nothing need a copy. Both
        // calls then name the application's own buffer, with the offsets that Encode passed.
        if (!test.reads && !validated) {
            expected = {{application, 0, test.stride},
                        {application, test.record_size, test.stride}};
        } else if (test.kind == Kind::kDispatch) {
            // Each dispatch's counts are checked (or copied) into the start of the scratch buffer
            // right before it.
            expected = {{ScratchAddress(), 0, test.stride}, {ScratchAddress(), 0, test.stride}};
        } else {
            // The draws of a pass have their records one after another.
            expected = {{ScratchAddress(), 0, test.stride},
                        {ScratchAddress(), test.stride, test.stride}};
        }
        // Holds for the plain cases without validation too, because the scratch buffer from the
        // earlier reading cases is still there. It also keeps the expected addresses from being 0,
        // the value for no buffer.
        EXPECT_NE(ScratchAddress(), 0u);
        EXPECT_EQ(executed, expected);
        if (test.reads) {
            // The copy holds the whole record the signature reads.
            BufferBase* scratch =
                GetDevice()->GetInternalPipelineStore()->scratchIndirectStorage.GetBuffer();
            ASSERT_NE(scratch, nullptr);
            // The last record must fit with its constants. For the plain-indexed size of 20 that
            // means 28 + 28 = 56 bytes after two draws, and for dispatches, which reuse offset 0,
            // it means 24.
            EXPECT_GE(scratch->GetSize(), expected.back().offset + test.stride);
        }
        wgpuBufferRelease(arguments);
    }
}

// Bool() supplies false and true, so each test of the suite runs once in each mode.
INSTANTIATE_TEST_SUITE_P(Validation,
                         D3D12IndirectArgumentsTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the runs after their mode instead of the parameter's index,
                             // which makes a failing one easy to pick out or filter for.
                             return info.param ? "Validated" : "SkippingValidation";
                         });

// --- Multisampled textures -----------------------------------------------------------------------

// A cleared 4-sample texture resolves to the clear colour, and so does a whole copy of it that a
// later pass loads, with the native render pass asked for (the stand-in has no list that offers
// it, so both go through the emulated pass and its ResolveSubresource) and without it.
class D3D12MultisampleTest : public D3D12DeviceTestBase,
                             public ::testing::WithParamInterface<bool> {
  protected:
    // The parameter chooses which of the two lists receives the toggle. It is thus explicitly on
    // or explicitly off, and neither run depends on the default.
    D3D12MultisampleTest() {
        (GetParam() ? enabled_toggles_ : disabled_toggles_) = {"use_d3d12_render_pass"};
    }
};

// The helper returns two readbacks from one run: the resolve of the cleared texture, and the
// resolve of its copy after a later pass has loaded it. Checking both separates a bad clear or
// resolve from a copy that lost samples.
TEST_P(D3D12MultisampleTest, AResolvedClearAndAResolvedCopyReadTheClearColour) {
    const testing_utils::MultisampleRoundTrip read =
        testing_utils::RunMultisampleRoundTrip(device_, queue_, {1, 0, 1, 1});
    // In 8 bits per channel the clear colour {1, 0, 1, 1} becomes ff, 00, ff, ff. That texel is
    // repeated for the whole square, so each pixel is compared, not just one.
    const std::vector<uint8_t> magenta = testing_utils::RepeatedTexel(
        {0xff, 0x00, 0xff, 0xff}, testing_utils::kRoundTripSize * testing_utils::kRoundTripSize);
    EXPECT_EQ(read.resolved, magenta);
    EXPECT_EQ(read.copied_and_resolved, magenta);
    // Device errors are collected rather than thrown, so they have to be asked for. An error would
    // otherwise go unseen if the pixels happened to match.
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// Render-target clears of linear and sRGB formats, read back single-sampled and resolved: an sRGB
// view's clear colour is linear and is stored encoded.
TEST_P(D3D12MultisampleTest, EightBitClearsReadTheirEncoding) {
    // The checks sit in a helper that takes just the device and the queue. As an example of the
    // difference, a linear 0.5 is stored as about 128 in a linear format but as about 188 in an
    // sRGB one.
    testing_utils::ExpectEightBitClearsReadTheirEncoding(device_, queue_);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// The prefix is left empty, so the generated names begin with the suite's own name. A second
// instantiation of this suite would need a prefix of its own.
INSTANTIATE_TEST_SUITE_P(,
                         D3D12MultisampleTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The name says "asked for" because true only requests the native
                             // pass. Whether it is used depends on the command list that the
                             // device offers.
                             return info.param ? "NativeRenderPassAskedFor" : "EmulatedRenderPass";
                         });

}  // namespace
}  // namespace vorn::native::d3d12
