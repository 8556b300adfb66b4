// Tests of the Direct3D 12 command recording over the stand-in, through the C functions: the
// texture-region copies and whole-resource copies that copies become, read from the call log.

#include "vorn/native/d3d12/command_buffer_d3d12.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Without lazy clears, so that the log holds the copies of the commands alone.
class D3D12CommandBufferTest : public D3D12DeviceTestBase {
  protected:
    D3D12CommandBufferTest() { disabled_toggles_ = {"lazy_clear_resource_on_first_use"}; }

    WGPUTexture CreateTexture(WGPUTextureDimension dimension,
                              WGPUExtent3D size,
                              uint32_t mips,
                              WGPUTextureUsageFlags usage = WGPUTextureUsage_CopySrc |
                                                            WGPUTextureUsage_CopyDst) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = mips;
        descriptor.sampleCount = 1;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // The copies that one submitted command buffer made, in order.
    std::vector<std::string> SubmitAndTakeCopies(WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        runtime_->GetCallLog().Clear();
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        std::vector<std::string> copies;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            if (call.find("Copy") != std::string::npos ||
                call.find("invalid") != std::string::npos) {
                copies.push_back(call);
            }
        }
        return copies;
    }

    static void CopyTextureToTexture(WGPUCommandEncoder encoder,
                                     WGPUTexture source,
                                     WGPUTexture destination,
                                     WGPUExtent3D size) {
        WGPUImageCopyTexture from = {};
        from.texture = source;
        from.aspect = WGPUTextureAspect_All;
        WGPUImageCopyTexture to = from;
        to.texture = destination;
        wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    }
};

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

TEST_F(D3D12CommandBufferTest, ArrayLayersBecomeTheSlicesOfAVolume) {
    WGPUTexture layers = CreateTexture(WGPUTextureDimension_2D, {4, 4, 3}, 1);
    WGPUTexture volume = CreateTexture(WGPUTextureDimension_3D, {4, 4, 3}, 1);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    CopyTextureToTexture(encoder, layers, volume, {4, 4, 3});
    std::vector<std::string> copies = SubmitAndTakeCopies(encoder);
    ASSERT_EQ(copies.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i], "ID3D12GraphicsCommandList::CopyTextureRegion(subresource 0, (0, 0, " +
                                 std::to_string(i) + "), subresource " + std::to_string(i) +
                                 ", (0, 0, 0)-(4, 4, 1))");
    }
    wgpuTextureRelease(layers);
    wgpuTextureRelease(volume);
}

TEST_F(D3D12CommandBufferTest, CopiesOfNothingRecordNothing) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1);
    WGPUTexture other = CreateTexture(WGPUTextureDimension_2D, {4, 4, 1}, 1);
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 1024);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUImageCopyTexture texture_copy = {};
    texture_copy.texture = texture;
    texture_copy.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture other_copy = texture_copy;
    other_copy.texture = other;
    WGPUImageCopyBuffer buffer_copy = {};
    buffer_copy.buffer = buffer;
    buffer_copy.layout.bytesPerRow = 256;
    buffer_copy.layout.rowsPerImage = 4;
    for (WGPUExtent3D empty :
         {WGPUExtent3D{0, 4, 1}, WGPUExtent3D{4, 0, 1}, WGPUExtent3D{4, 4, 0}}) {
        wgpuCommandEncoderCopyBufferToTexture(encoder, &buffer_copy, &texture_copy, &empty);
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &texture_copy, &buffer_copy, &empty);
        wgpuCommandEncoderCopyTextureToTexture(encoder, &texture_copy, &other_copy, &empty);
    }
    WGPUBuffer other_buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 1024);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, buffer, 0, other_buffer, 512, 0);
    wgpuCommandEncoderClearBuffer(encoder, buffer, 0, 0);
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
    D3D12SplitRowsPerImageTest() {
        enabled_toggles_ = {"d3d12_split_buffer_texture_copy_for_rows_per_image_paddings"};
    }
};

// Four layers of height 4 with 8 rows per image, into a buffer that ends right after the last
// written row: three layers in one copy, the last one on its own at 24 rows in.
TEST_F(D3D12SplitRowsPerImageTest, TheLastLayerIsCopiedOnItsOwn) {
    WGPUTexture texture = CreateTexture(WGPUTextureDimension_2D, {4, 4, 4}, 1);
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
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_THAT(copies[2], HasSubstr("footprint 4096,"));
    EXPECT_EQ(copies[3],
              "ID3D12GraphicsCommandList::CopyTextureRegion(footprint 6144, (0, 0, 0), "
              "subresource 3, (0, 0, 0)-(4, 4, 1))");
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
}

}  // namespace
}  // namespace vorn::native::d3d12
