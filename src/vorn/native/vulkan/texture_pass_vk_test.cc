// Tests of Vulkan textures used by compute passes on lavapipe: sampled and storage bindings,
// with the barriers between dispatches that change a texture's usage.

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan {
namespace {

class TexturePassTest : public testing::VulkanGpuTest {
  protected:
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_BGRA8UnormStorage};
    }

    wgpu::Texture MakeTexture(wgpu::TextureFormat format, wgpu::TextureUsage usage) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = {4, 4, 1};
        descriptor.format = format;
        descriptor.usage = usage;
        return device.CreateTexture(&descriptor);
    }

    /// The 4x4 texture's 64 bytes, copied out through a buffer.
    std::vector<uint8_t> ReadTexels(const wgpu::Texture& texture) {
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
    wgpu::Texture b =
        MakeTexture(wgpu::TextureFormat::BGRA8Unorm,
                    wgpu::TextureUsage::TextureBinding | wgpu::TextureUsage::StorageBinding);
    wgpu::Texture c = MakeTexture(wgpu::TextureFormat::RGBA8Unorm,
                                  wgpu::TextureUsage::StorageBinding | wgpu::TextureUsage::CopySrc);
    std::vector<uint8_t> input(64);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    wgpu::ImageCopyTexture destination = utils::MakeImageCopyTexture(a, 0, {0, 0, 0});
    wgpu::TextureDataLayout layout = {};
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 4;
    wgpu::Extent3D size = {4, 4, 1};
    queue.WriteTexture(&destination, input.data(), input.size(), &layout, &size);

    const char* to_bgra = R"(
        @group(0) @binding(0) var source : texture_2d<f32>;
        @group(0) @binding(1) var destination : texture_storage_2d<bgra8unorm, write>;
        @compute @workgroup_size(4, 4) fn main(@builtin(global_invocation_id) id : vec3u) {
            textureStore(destination, id.xy, textureLoad(source, id.xy, 0));
        })";
    const char* to_rgba = R"(
        @group(0) @binding(0) var source : texture_2d<f32>;
        @group(0) @binding(1) var destination : texture_storage_2d<rgba8unorm, write>;
        @compute @workgroup_size(4, 4) fn main(@builtin(global_invocation_id) id : vec3u) {
            textureStore(destination, id.xy, textureLoad(source, id.xy, 0).abgr);
        })";
    wgpu::ComputePipeline first = MakeComputePipeline(to_bgra);
    wgpu::ComputePipeline second = MakeComputePipeline(to_rgba);
    wgpu::BindGroup first_group = utils::MakeBindGroup(device, first.GetBindGroupLayout(0),
                                                       {{0, a.CreateView()}, {1, b.CreateView()}});
    wgpu::BindGroup second_group = utils::MakeBindGroup(device, second.GetBindGroupLayout(0),
                                                        {{0, b.CreateView()}, {1, c.CreateView()}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(first);
    pass.SetBindGroup(0, first_group, 0, nullptr);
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
            expected[texel * 4 + channel] = input[texel * 4 + 3 - channel];
        }
    }
    EXPECT_EQ(ReadTexels(c), expected);
}

}  // namespace
}  // namespace vorn::native::vulkan
