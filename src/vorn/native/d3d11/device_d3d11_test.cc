// Tests of the Direct3D 11 backend over the stand-in, through the C functions: discovery,
// serials, buffers and textures read back byte for byte, copies between 2D and 3D textures,
// clears, occlusion query resolves and device removal.

#include "vorn/native/d3d11/device_d3d11.h"

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d11/test_device_d3d11.h"
#include "vorn/native/instance.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/queue.h"

namespace vorn::native::d3d11 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::HasSubstr;

constexpr uint32_t kRowPitch = 256;

class D3D11DeviceTest : public D3D11DeviceTestBase {
  protected:
    WGPUTexture CreateTexture(WGPUTextureDimension dimension,
                              WGPUExtent3D size,
                              WGPUTextureUsageFlags usage,
                              WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.usage = usage;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 1;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // Writes `texels` (tightly packed RGBA8 rows) into a region of the texture.
    void WriteTexels(WGPUTexture texture,
                     WGPUOrigin3D origin,
                     WGPUExtent3D size,
                     const std::vector<uint8_t>& texels) {
        WGPUImageCopyTexture destination = {};
        destination.texture = texture;
        destination.origin = origin;
        destination.aspect = WGPUTextureAspect_All;
        WGPUTextureDataLayout layout = {};
        layout.bytesPerRow = size.width * 4;
        layout.rowsPerImage = size.height;
        wgpuQueueWriteTexture(queue_, &destination, texels.data(), texels.size(), &layout, &size);
    }

    // The texels of the region, tightly packed, through a copy with rows of 256 bytes.
    std::vector<uint8_t> ReadTexels(WGPUTexture texture, WGPUOrigin3D origin, WGPUExtent3D size) {
        const uint64_t buffer_size = uint64_t{kRowPitch} * size.height * size.depthOrArrayLayers;
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = texture;
        source.origin = origin;
        source.aspect = WGPUTextureAspect_All;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.bytesPerRow = kRowPitch;
        destination.layout.rowsPerImage = size.height;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
        Submit(encoder);
        std::vector<uint8_t> rows = ReadBack(buffer, buffer_size);
        wgpuBufferRelease(buffer);
        std::vector<uint8_t> texels;
        for (uint32_t row = 0; row < size.height * size.depthOrArrayLayers && !rows.empty();
             ++row) {
            const uint8_t* start = rows.data() + uint64_t{row} * kRowPitch;
            texels.insert(texels.end(), start, start + size.width * 4);
        }
        return texels;
    }

    void CopyTexture(WGPUTexture from,
                     WGPUOrigin3D from_origin,
                     WGPUTexture to,
                     WGPUOrigin3D to_origin,
                     WGPUExtent3D size) {
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = from;
        source.origin = from_origin;
        source.aspect = WGPUTextureAspect_All;
        WGPUImageCopyTexture destination = {};
        destination.texture = to;
        destination.origin = to_origin;
        destination.aspect = WGPUTextureAspect_All;
        wgpuCommandEncoderCopyTextureToTexture(encoder, &source, &destination, &size);
        Submit(encoder);
    }
};

std::vector<uint8_t> Sequence(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST_F(D3D11DeviceTest, TheAdapterIsTheStandInsOnDirect3D11) {
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(adapter_, &properties);
    EXPECT_EQ(properties.backendType, WGPUBackendType_D3D11);
    EXPECT_EQ(properties.vendorID, 0x1414u);
    wgpuAdapterPropertiesFreeMembers(properties);
    // The adapter's own limits, before the frontend puts them in tiers; the per-stage counts are
    // then capped at what the frontend's bindings hold (12 uniform buffers, 8 storage buffers).
    // Feature level 11.1 gives 64 UAV slots.
    const WGPULimits& limits = GetDevice()->GetPhysicalDevice()->GetLimits().v1;
    EXPECT_EQ(GetDevice()->GetUAVSlotCount(), 64u);
    EXPECT_EQ(limits.maxUniformBuffersPerShaderStage, 12u);
    EXPECT_EQ(limits.maxStorageBuffersPerShaderStage, 8u);
    EXPECT_EQ(limits.maxTextureDimension3D, 2048u);
    EXPECT_EQ(limits.maxDynamicUniformBuffersPerPipelineLayout, 13u);
}

TEST(D3D11Discovery, OnlyARequestNamingDirect3D11FindsIt) {
    standin::ScopedRuntime runtime;
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPUAdapter any = testing_utils::RequestAdapter(instance, nullptr);
    ASSERT_NE(any, nullptr);
    WGPUAdapterProperties properties = {};
    wgpuAdapterGetProperties(any, &properties);
    EXPECT_NE(properties.backendType, WGPUBackendType_D3D11);
    wgpuAdapterPropertiesFreeMembers(properties);
    wgpuAdapterRelease(any);
    wgpuInstanceRelease(instance);
}

TEST(D3D11Discovery, WithoutTheRuntimeThereIsNoAdapter) {
    standin::ScopedRuntime runtime;
    runtime->SetLibraryAbsent("d3d11.dll", true);
    WGPUInstance instance = testing_utils::CreateTestInstance();
    WGPURequestAdapterOptions options = {};
    options.backendType = WGPUBackendType_D3D11;
    EXPECT_EQ(testing_utils::RequestAdapter(instance, &options), nullptr);
    wgpuInstanceRelease(instance);
}

TEST_F(D3D11DeviceTest, ATickWithoutWorkSignalsNothing) {
    QueueBase* queue = GetDevice()->GetQueue();
    wgpuDeviceTick(device_);
    const ExecutionSerial submitted = queue->GetLastSubmittedSerial();
    wgpuDeviceTick(device_);
    EXPECT_EQ(queue->GetLastSubmittedSerial(), submitted);
    // A queue write marks the immediate context, so the next tick closes a serial.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 16);
    const uint32_t word = 7;
    wgpuQueueWriteBuffer(queue_, buffer, 0, &word, sizeof(word));
    wgpuDeviceTick(device_);
    EXPECT_EQ(queue->GetLastSubmittedSerial(), submitted + 1);
    ASSERT_TRUE(GetDevice()->WaitForSerial(submitted + 1).IsSuccess());
    EXPECT_EQ(queue->GetCompletedSerial(), submitted + 1);
    wgpuBufferRelease(buffer);
}

TEST_F(D3D11DeviceTest, WrittenAndCopiedBytesReadBackByteForByte) {
    constexpr uint64_t kSize = 64;
    // A uniform buffer keeps a constant-buffer twin, which the copies must keep in step.
    WGPUBuffer source = CreateBuffer(
        WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc | WGPUBufferUsage_Uniform, kSize);
    WGPUBuffer middle = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc, kSize);
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, kSize);

    std::vector<uint8_t> data = Sequence(20, 101);
    wgpuQueueWriteBuffer(queue_, source, 12, data.data(), data.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 12, middle, 36, 20);
    wgpuCommandEncoderClearBuffer(encoder, middle, 0, 8);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, middle, 0, readback, 4, 60);
    Submit(encoder);

    std::vector<uint8_t> expected(kSize, 0);
    for (size_t index = 0; index < data.size(); ++index) {
        expected[4 + 36 + index] = data[index];
    }
    EXPECT_EQ(ReadBack(readback, kSize), expected);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuBufferRelease(readback);
    wgpuBufferRelease(middle);
    wgpuBufferRelease(source);
}

TEST_F(D3D11DeviceTest, TexelsReadBackAndNeverWrittenOnesAreZero) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1},
                                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    // Only a 2×2 region is written: the rest of the level reads as zero.
    std::vector<uint8_t> texels = Sequence(2 * 2 * 4, 1);
    WriteTexels(texture, {1, 2, 0}, {2, 2, 1}, texels);
    std::vector<uint8_t> expected(4 * 4 * 4, 0);
    for (uint32_t y = 0; y < 2; ++y) {
        std::memcpy(&expected[((2 + y) * 4 + 1) * 4], &texels[y * 8], 8);
    }
    EXPECT_EQ(ReadTexels(texture, {0, 0, 0}, {4, 4, 1}), expected);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(texture);
}

TEST_F(D3D11DeviceTest, CopiesBetween2DLayersAnd3DSlices) {
    const WGPUTextureUsageFlags kUsage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
    WGPUTexture layers = CreateTexture(WGPUTextureDimension_2D, {4, 4, 3}, kUsage);
    WGPUTexture volume = CreateTexture(WGPUTextureDimension_3D, {4, 4, 4}, kUsage);
    WGPUTexture back = CreateTexture(WGPUTextureDimension_2D, {4, 4, 2}, kUsage);
    std::vector<uint8_t> texels = Sequence(4 * 4 * 4 * 3, 0);
    WriteTexels(layers, {0, 0, 0}, {4, 4, 3}, texels);

    // Layers 1 and 2 go to slices 2 and 3; slices 0 and 1 stay zero.
    CopyTexture(layers, {0, 0, 1}, volume, {0, 0, 2}, {4, 4, 2});
    std::vector<uint8_t> expected(4 * 4 * 4 * 4, 0);
    std::memcpy(&expected[2 * 64], &texels[1 * 64], 2 * 64);
    EXPECT_EQ(ReadTexels(volume, {0, 0, 0}, {4, 4, 4}), expected);

    // And back: slices 2 and 3 of a 2×2 corner into both layers.
    CopyTexture(volume, {2, 2, 2}, back, {0, 0, 0}, {2, 2, 2});
    std::vector<uint8_t> corner = ReadTexels(back, {0, 0, 0}, {2, 2, 2});
    std::vector<uint8_t> expected_corner;
    for (uint32_t layer = 1; layer <= 2; ++layer) {
        for (uint32_t y = 2; y < 4; ++y) {
            const uint8_t* row = &texels[(layer * 16 + y * 4 + 2) * 4];
            expected_corner.insert(expected_corner.end(), row, row + 8);
        }
    }
    EXPECT_EQ(corner, expected_corner);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(back);
    wgpuTextureRelease(volume);
    wgpuTextureRelease(layers);
}

TEST_F(D3D11DeviceTest, ARenderPassClearsItsAttachment) {
    WGPUTexture texture =
        CreateTexture(WGPUTextureDimension_2D, {4, 4, 1},
                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = view;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {1.0, 0.0, 1.0, 1.0};
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    Submit(encoder);

    std::vector<uint8_t> expected;
    for (int texel = 0; texel < 16; ++texel) {
        expected.insert(expected.end(), {255, 0, 255, 255});
    }
    EXPECT_EQ(ReadTexels(texture, {0, 0, 0}, {4, 4, 1}), expected);
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
}

constexpr char kFullScreenTriangle[] = R"(
@vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
    var corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[index], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

TEST_F(D3D11DeviceTest, OcclusionQueriesResolveThroughPredicatedClears) {
    WGPUShaderModuleWGSLDescriptor source = {};
    source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    source.code = kFullScreenTriangle;
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &source.chain;
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(device_, &module_descriptor);
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor pipeline_descriptor = {};
    pipeline_descriptor.vertex.module = module;
    pipeline_descriptor.vertex.entryPoint = "vs";
    pipeline_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    pipeline_descriptor.multisample.count = 1;
    pipeline_descriptor.multisample.mask = 0xFFFFFFFF;
    pipeline_descriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &pipeline_descriptor);
    ASSERT_NE(pipeline, nullptr);

    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_Occlusion;
    query_descriptor.count = 3;
    WGPUQuerySet queries = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUTexture texture =
        CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = view;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    pass_descriptor.occlusionQuerySet = queries;

    // The resolve goes to the middle of a buffer whose other bytes must stay as written.
    constexpr uint64_t kSize = 512;
    WGPUBuffer resolved = CreateBuffer(
        WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, kSize);
    std::vector<uint8_t> filler(kSize, 0xAA);
    wgpuQueueWriteBuffer(queue_, resolved, 0, filler.data(), filler.size());
    WGPUBuffer readback = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, kSize);

    // Query 0 sees a draw, query 1 none, query 2 is never begun.
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderSetPipeline(pass, pipeline);
    wgpuRenderPassEncoderBeginOcclusionQuery(pass, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEndOcclusionQuery(pass);
    wgpuRenderPassEncoderBeginOcclusionQuery(pass, 1);
    wgpuRenderPassEncoderEndOcclusionQuery(pass);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    wgpuCommandEncoderResolveQuerySet(encoder, queries, 0, 3, resolved, 256);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, readback, 0, kSize);
    runtime_->GetCallLog().Clear();
    Submit(encoder);
    std::vector<std::string> calls = runtime_->GetCallLog().Take();

    std::vector<uint8_t> expected = filler;
    std::fill(expected.begin() + 256, expected.begin() + 256 + 24, 0);
    std::fill(expected.begin() + 256, expected.begin() + 256 + 8, 1);
    EXPECT_EQ(ReadBack(readback, kSize), expected);
    // The clear of query 1's slot ran under its predicate and was suppressed.
    EXPECT_THAT(calls, testing::Contains(HasSubstr("suppressed by predication")));
    EXPECT_TRUE(TakeErrors().empty());

    wgpuBufferRelease(readback);
    wgpuBufferRelease(resolved);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
    wgpuQuerySetRelease(queries);
    wgpuRenderPipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

TEST_F(D3D11DeviceTest, DeviceRemovalReachesTheLostCallback) {
    runtime_->UpdateSettings([](standin::Settings* settings) { settings->device_removed = true; });
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 16);
    const uint32_t word = 1;
    wgpuQueueWriteBuffer(queue_, buffer, 0, &word, sizeof(word));
    wgpuDeviceTick(device_);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.lost.size(), 1u);
    EXPECT_THAT(recorder_.lost[0].message, HasSubstr("DXGI_ERROR_DEVICE_REMOVED"));
    wgpuBufferRelease(buffer);
}

}  // namespace
}  // namespace vorn::native::d3d11
