// Render passes on lavapipe: triangles and a textured quad drawn into offscreen textures, read
// back and compared pixel by pixel with what the rasterisation rules give; clears, depth,
// multisampling, bundles, dynamic state and occlusion queries.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/multisample_test_utils.h"
#include "vorn/native/vulkan/command_buffer_vk.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

constexpr uint32_t kSize = 16;
constexpr uint32_t kRed = 0xFF0000FF;  // RGBA8 bytes R, G, B, A read as a little-endian word.
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;

// Vertices in normalised device coordinates, y up.
struct Vertex {
    float x;
    float y;
};

/// Whether the pixel's centre is inside the triangle; `near_edge` is set when the centre lies
/// within `margin` (in device coordinates) of an edge, where the fill rule or the sample
/// positions decide, and the pixel is left out of the comparison.
bool Covers(const std::array<Vertex, 3>& triangle,
            uint32_t px,
            uint32_t py,
            float margin,
            bool* near_edge) {
    // The pixel centre in device coordinates: row 0 is the top.
    float x = (static_cast<float>(px) + 0.5f) / kSize * 2.0f - 1.0f;
    float y = 1.0f - (static_cast<float>(py) + 0.5f) / kSize * 2.0f;
    float area = 0;
    std::array<float, 3> edges;
    for (int i = 0; i < 3; ++i) {
        const Vertex& a = triangle[i];
        const Vertex& b = triangle[(i + 1) % 3];
        edges[i] =
            ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
        area += a.x * b.y - b.x * a.y;
    }
    *near_edge = false;
    bool inside = true;
    for (float edge : edges) {
        *near_edge = *near_edge || std::fabs(edge) < margin;
        inside = inside && (area > 0 ? edge > 0 : edge < 0);
    }
    return inside;
}

class RenderPassTest : public VulkanGpuTest {
  protected:
    wgpu::Texture MakeTarget(wgpu::TextureFormat format = wgpu::TextureFormat::RGBA8Unorm,
                             uint32_t samples = 1) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = {kSize, kSize, 1};
        descriptor.format = format;
        descriptor.sampleCount = samples;
        descriptor.usage = wgpu::TextureUsage::RenderAttachment |
                           (samples == 1 ? wgpu::TextureUsage::CopySrc : wgpu::TextureUsage::None);
        return device.CreateTexture(&descriptor);
    }

    /// The texels of the region `size` at `origin` of the texture's first level, as words of
    /// `texel_bytes` bytes (4 or 16), row by row and slice by slice, through one copy with rows
    /// of 256 bytes: at the end of `encoder` when one is given, which is then submitted.
    std::vector<uint32_t> ReadRegion(const wgpu::Texture& texture,
                                     wgpu::Origin3D origin,
                                     wgpu::Extent3D size,
                                     uint32_t texel_bytes = 4,
                                     wgpu::CommandEncoder encoder = nullptr) {
        const uint32_t row = 256;
        const uint32_t rows = size.height * size.depthOrArrayLayers;
        wgpu::Buffer readback =
            MakeBuffer(row * rows, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::ImageCopyTexture source = utils::MakeImageCopyTexture(texture, 0, origin);
        wgpu::ImageCopyBuffer destination =
            utils::MakeImageCopyBuffer(readback, 0, row, size.height);
        if (!encoder) {
            encoder = device.CreateCommandEncoder();
        }
        encoder.CopyTextureToBuffer(&source, &destination, &size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        std::vector<uint8_t> bytes = MapAndRead(readback, row * rows);
        const uint32_t words_per_row = size.width * texel_bytes / 4;
        std::vector<uint32_t> texels(words_per_row * rows);
        for (uint32_t y = 0; y < rows; ++y) {
            std::memcpy(&texels[y * words_per_row], &bytes[y * row], size.width * texel_bytes);
        }
        return texels;
    }

    /// The target's texels as words of `texel_bytes` bytes (4 or 16), row by row.
    std::vector<uint32_t> ReadTarget(const wgpu::Texture& target, uint32_t texel_bytes = 4) {
        return ReadRegion(target, {0, 0, 0}, {kSize, kSize, 1}, texel_bytes);
    }

    /// An RGBA8Unorm volume that is drawn into and copied from.
    wgpu::Texture MakeVolume(wgpu::Extent3D size) {
        wgpu::TextureDescriptor descriptor;
        descriptor.dimension = wgpu::TextureDimension::e3D;
        descriptor.size = size;
        descriptor.format = wgpu::TextureFormat::RGBA8Unorm;
        descriptor.usage = wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc;
        return device.CreateTexture(&descriptor);
    }

    /// A pipeline drawing float2 vertices from buffer 0 in one colour, into RGBA8Unorm.
    wgpu::RenderPipeline MakeSolidPipeline(const char* colour,
                                           uint32_t samples = 1,
                                           bool depth = false) {
        std::string wgsl = R"(
            @vertex fn vs(@location(0) position : vec2f, @builtin(instance_index) instance : u32)
                -> @builtin(position) vec4f {
                // Instances move towards the viewer.
                return vec4f(position, 0.5 - f32(instance) * 0.25, 1.0);
            }
            @fragment fn fs() -> @location(0) vec4f { return )" +
                           std::string(colour) + "; }";
        utils::RenderPipelineDescriptorWithDefaults descriptor;
        descriptor.vertex.module = utils::CreateShaderModule(device, wgsl.c_str());
        descriptor.vertex.entryPoint = "vs";
        descriptor.vertex.bufferCount = 1;
        descriptor.vertexBuffers[0].arrayStride = sizeof(Vertex);
        descriptor.vertexBuffers[0].attributeCount = 1;
        descriptor.vertexAttributes[0].format = wgpu::VertexFormat::Float32x2;
        descriptor.fragmentState.module = descriptor.vertex.module;
        descriptor.fragmentState.entryPoint = "fs";
        descriptor.multisample.count = samples;
        if (depth) {
            wgpu::DepthStencilState* state =
                descriptor.EnableDepthStencilState(wgpu::TextureFormat::Depth32Float);
            state->depthWriteEnabled = true;
            state->depthCompare = wgpu::CompareFunction::Less;
        }
        return device.CreateRenderPipeline(&descriptor);
    }

    wgpu::Buffer MakeVertices(const std::vector<Vertex>& vertices) {
        return utils::CreateBufferFromData(
            device, vertices.data(), vertices.size() * sizeof(Vertex), wgpu::BufferUsage::Vertex);
    }

    void Submit(const wgpu::CommandEncoder& encoder) {
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
    }

    /// Every pixel is `inside` where the triangle covers its centre and `outside` elsewhere;
    /// with several samples, pixels that an edge crosses (half a pixel's diagonal from their
    /// centre) are left out.
    void ExpectTriangle(const std::vector<uint32_t>& pixels,
                        const std::array<Vertex, 3>& triangle,
                        uint32_t inside,
                        uint32_t outside,
                        uint32_t samples = 1) {
        const float margin = samples == 1 ? 1e-3f : std::sqrt(2.0f) / kSize;
        uint32_t compared = 0;
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                bool near_edge = false;
                bool covered = Covers(triangle, x, y, margin, &near_edge);
                if (near_edge) {
                    continue;
                }
                ++compared;
                ASSERT_EQ(pixels[y * kSize + x], covered ? inside : outside)
                    << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(compared, kSize * kSize / 3);
    }
};

// Neither symmetric nor axis-aligned: a flipped or shifted image does not match.
const std::array<Vertex, 3> kTriangle = {{{-0.9f, -0.7f}, {0.8f, -0.2f}, {-0.3f, 0.85f}}};

TEST_F(RenderPassTest, ATriangleCoversThePixelsWhoseCentresItContains) {
    wgpu::Texture target = MakeTarget();
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)");
    wgpu::Buffer vertices = MakeVertices({kTriangle.begin(), kTriangle.end()});

    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 1, 1};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.Draw(3, 1, 0, 0);
    pass.End();
    Submit(encoder);

    ExpectTriangle(ReadTarget(target), kTriangle, kRed, kBlue);
}

TEST_F(RenderPassTest, IndirectDrawsTakeTheirArgumentsFromTheBuffer) {
    // The same triangle twice: drawn indirectly, and drawn indexed indirectly with a base vertex
    // that skips three vertices of padding.
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)");
    std::vector<Vertex> padded = {{5, 5}, {5, 5}, {5, 5}};
    padded.insert(padded.end(), kTriangle.begin(), kTriangle.end());
    wgpu::Buffer vertices = MakeVertices(padded);
    std::vector<uint32_t> indices = {0, 1, 2, 0};
    wgpu::Buffer index_buffer =
        utils::CreateBufferFromData(device, indices.data(), 16, wgpu::BufferUsage::Index);
    // Draw: vertex count, instance count, first vertex, first instance. Indexed: index count,
    // instance count, first index, base vertex, first instance.
    std::vector<uint32_t> arguments = {3, 1, 3, 0, 3, 1, 0, 3, 0};
    wgpu::Buffer indirect =
        utils::CreateBufferFromData(device, arguments.data(), 36, wgpu::BufferUsage::Indirect);
    std::array<wgpu::Texture, 2> targets = {MakeTarget(), MakeTarget()};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    for (int i = 0; i < 2; ++i) {
        utils::RenderPassDescriptorWithDefaults pass_descriptor({targets[i].CreateView()});
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
        pass.SetPipeline(pipeline);
        pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
        if (i == 0) {
            pass.DrawIndirect(indirect, 0);
        } else {
            pass.SetIndexBuffer(index_buffer, wgpu::IndexFormat::Uint32, 0, wgpu::kWholeSize);
            pass.DrawIndexedIndirect(indirect, 16);
        }
        pass.End();
    }
    Submit(encoder);
    for (const wgpu::Texture& target : targets) {
        ExpectTriangle(ReadTarget(target), kTriangle, kRed, 0);
    }
}

// 3D render attachments are behind the unsafe APIs.
class VolumeRenderPassTest : public RenderPassTest {
  protected:
    const WGPUInstanceDescriptor* InstanceDescriptor() const override {
        return testing_utils::UnsafeInstanceDescriptor();
    }
};

TEST_F(VolumeRenderPassTest, ASliceOfA3DTextureIsDrawnAlone) {
    // Slice 2 of a 16x16x4 texture is cleared to blue and the triangle drawn into it; the other
    // slices are never written and read as zero.
    wgpu::Texture volume = MakeVolume({kSize, kSize, 4});
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)");
    wgpu::Buffer vertices = MakeVertices({kTriangle.begin(), kTriangle.end()});

    utils::RenderPassDescriptorWithDefaults pass_descriptor({volume.CreateView()});
    pass_descriptor.colorAttachmentStates[0].depthSlice = 2;
    pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 1, 1};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.Draw(3, 1, 0, 0);
    pass.End();
    Submit(encoder);

    for (uint32_t slice = 0; slice < 4; ++slice) {
        SCOPED_TRACE(slice);
        std::vector<uint32_t> pixels = ReadRegion(volume, {0, 0, slice}, {kSize, kSize, 1});
        if (slice == 2) {
            ExpectTriangle(pixels, kTriangle, kRed, kBlue);
        } else {
            EXPECT_EQ(pixels, std::vector<uint32_t>(kSize * kSize, 0));
        }
    }
}

TEST_F(VolumeRenderPassTest, TheOtherSlicesOfAPassIntoOneAreZero) {
    // Resources start with the testing fill. A pass into slice 3 of a never-written 4x4x6 level
    // counts the whole level as written: the other slices read zero, and so does a load of
    // slice 3; the whole level is read back with one copy.
    struct Case {
        wgpu::LoadOp load;
        uint32_t drawn;
    };
    for (const Case& test : {Case{wgpu::LoadOp::Clear, kBlue}, Case{wgpu::LoadOp::Load, 0}}) {
        SCOPED_TRACE(static_cast<int>(test.load));
        wgpu::Texture volume = MakeVolume({4, 4, 6});
        utils::RenderPassDescriptorWithDefaults pass_descriptor({volume.CreateView()});
        pass_descriptor.colorAttachmentStates[0].depthSlice = 3;
        pass_descriptor.colorAttachmentStates[0].loadOp = test.load;
        pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 1, 1};
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.BeginRenderPass(&pass_descriptor).End();
        const std::vector<uint32_t> texels = ReadRegion(volume, {0, 0, 0}, {4, 4, 6}, 4, encoder);
        ASSERT_EQ(texels.size(), 16u * 6);
        for (uint32_t slice = 0; slice < 6; ++slice) {
            const std::vector<uint32_t> pixels(texels.begin() + slice * 16,
                                               texels.begin() + (slice + 1) * 16);
            EXPECT_EQ(pixels, std::vector<uint32_t>(16, slice == 3 ? test.drawn : 0))
                << "slice " << slice;
        }
    }
}

TEST_F(RenderPassTest, ATexturedQuadShowsEveryTexelWhereItBelongs) {
    // A 4x4 texture, each texel its own colour, sampled with nearest filtering by a quad that
    // covers the target: pixel (x, y) shows texel (x / 4, y / 4).
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i) {
        texels[i] = 0xFF000000u | (i * 16u) | ((255u - i * 13u) << 8) | ((i * 7u + 3u) << 16);
    }
    wgpu::TextureDescriptor texture_descriptor;
    texture_descriptor.size = {4, 4, 1};
    texture_descriptor.format = wgpu::TextureFormat::RGBA8Unorm;
    texture_descriptor.usage = wgpu::TextureUsage::TextureBinding | wgpu::TextureUsage::CopyDst;
    wgpu::Texture texture = device.CreateTexture(&texture_descriptor);
    wgpu::ImageCopyTexture destination = utils::MakeImageCopyTexture(texture);
    wgpu::TextureDataLayout layout = utils::MakeTextureDataLayout(0, 16, 4);
    wgpu::Extent3D size = {4, 4, 1};
    queue.WriteTexture(&destination, texels.data(), texels.size() * 4, &layout, &size);

    wgpu::ShaderModule module = utils::CreateShaderModule(device, R"(
        struct Varyings {
            @builtin(position) position : vec4f,
            @location(0) uv : vec2f,
        }
        @vertex fn vs(@location(0) position : vec2f) -> Varyings {
            return Varyings(vec4f(position, 0.0, 1.0),
                            vec2f(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5));
        }
        @group(0) @binding(0) var image : texture_2d<f32>;
        @group(0) @binding(1) var nearest : sampler;
        @fragment fn fs(@location(0) uv : vec2f) -> @location(0) vec4f {
            return textureSample(image, nearest, uv);
        })");
    utils::RenderPipelineDescriptorWithDefaults descriptor;
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.vertex.bufferCount = 1;
    descriptor.vertexBuffers[0].arrayStride = sizeof(Vertex);
    descriptor.vertexBuffers[0].attributeCount = 1;
    descriptor.vertexAttributes[0].format = wgpu::VertexFormat::Float32x2;
    descriptor.fragmentState.module = module;
    descriptor.fragmentState.entryPoint = "fs";
    wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&descriptor);
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0),
                             {{0, texture.CreateView()}, {1, device.CreateSampler()}});

    wgpu::Buffer vertices = MakeVertices({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    wgpu::Buffer index_buffer =
        utils::CreateBufferFromData(device, indices.data(), 12, wgpu::BufferUsage::Index);
    wgpu::Texture target = MakeTarget();
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.SetIndexBuffer(index_buffer, wgpu::IndexFormat::Uint16, 0, wgpu::kWholeSize);
    pass.DrawIndexed(6, 1, 0, 0, 0);
    pass.End();
    Submit(encoder);

    std::vector<uint32_t> pixels = ReadTarget(target);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            ASSERT_EQ(pixels[y * kSize + x], texels[(y / 4) * 4 + x / 4])
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(RenderPassTest, ClearValuesOfFloatSignedAndUnsignedTargets) {
    // The integer clear colours reach the attachment as 32-bit integers, truncated toward zero;
    // the float one as floats.
    wgpu::Texture sint = MakeTarget(wgpu::TextureFormat::RGBA32Sint);
    wgpu::Texture uint = MakeTarget(wgpu::TextureFormat::RGBA32Uint);
    wgpu::Texture unorm = MakeTarget(wgpu::TextureFormat::RGBA8Unorm);
    // Two passes: the three targets together pass the bytes-per-sample limit.
    utils::RenderPassDescriptorWithDefaults first({sint.CreateView(), unorm.CreateView()});
    first.colorAttachmentStates[0].clearValue = {-3.7, 5, 1e6, -2147483648.0};
    first.colorAttachmentStates[1].clearValue = {1, 0, 1, 0};
    utils::RenderPassDescriptorWithDefaults second({uint.CreateView()});
    second.colorAttachmentStates[0].clearValue = {4294967295.0, 0, 7.9, 65536};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.BeginRenderPass(&first).End();
    encoder.BeginRenderPass(&second).End();
    Submit(encoder);

    std::vector<uint32_t> signed_texels = ReadTarget(sint, 16);
    std::vector<uint32_t> unsigned_texels = ReadTarget(uint, 16);
    std::vector<uint32_t> unorm_texels = ReadTarget(unorm);
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        ASSERT_EQ(static_cast<int32_t>(signed_texels[4 * i]), -3);
        ASSERT_EQ(static_cast<int32_t>(signed_texels[4 * i + 1]), 5);
        ASSERT_EQ(static_cast<int32_t>(signed_texels[4 * i + 2]), 1000000);
        ASSERT_EQ(static_cast<int32_t>(signed_texels[4 * i + 3]), INT32_MIN);
        ASSERT_EQ(unsigned_texels[4 * i], 4294967295u);
        ASSERT_EQ(unsigned_texels[4 * i + 1], 0u);
        ASSERT_EQ(unsigned_texels[4 * i + 2], 7u);
        ASSERT_EQ(unsigned_texels[4 * i + 3], 65536u);
        ASSERT_EQ(unorm_texels[i], 0x00FF00FFu);
    }
}

TEST_F(RenderPassTest, LoadingANeverWrittenTargetSeesZeros) {
    wgpu::Texture target = MakeTarget();
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    pass_descriptor.colorAttachmentStates[0].loadOp = wgpu::LoadOp::Load;
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.BeginRenderPass(&pass_descriptor).End();
    Submit(encoder);
    EXPECT_EQ(ReadTarget(target), std::vector<uint32_t>(kSize * kSize, 0));
}

TEST_F(RenderPassTest, DepthTestingAndMultisampleResolve) {
    // Four samples resolved into a single-sample target, with a depth buffer: the second
    // instance is nearer, so its colour wins where both cover, whatever the order; a third draw
    // behind both changes nothing.
    wgpu::Texture multisampled = MakeTarget(wgpu::TextureFormat::RGBA8Unorm, 4);
    wgpu::Texture resolved = MakeTarget();
    wgpu::TextureDescriptor depth_descriptor;
    depth_descriptor.size = {kSize, kSize, 1};
    depth_descriptor.format = wgpu::TextureFormat::Depth32Float;
    depth_descriptor.sampleCount = 4;
    depth_descriptor.usage = wgpu::TextureUsage::RenderAttachment;
    wgpu::Texture depth = device.CreateTexture(&depth_descriptor);

    wgpu::RenderPipeline green = MakeSolidPipeline("vec4f(0.0, 1.0, 0.0, 1.0)", 4, true);
    wgpu::RenderPipeline red = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)", 4, true);
    wgpu::Buffer vertices = MakeVertices({kTriangle.begin(), kTriangle.end()});

    utils::RenderPassDescriptorWithDefaults pass_descriptor({multisampled.CreateView()},
                                                            depth.CreateView());
    pass_descriptor.colorAttachmentStates[0].resolveTarget = resolved.CreateView();
    pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 1, 1};
    pass_descriptor.UnsetLoadStoreOpsForMissingAspects(wgpu::TextureFormat::Depth32Float);
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.SetPipeline(green);
    pass.Draw(3, 1, 0, 1);  // depth 0.25
    pass.SetPipeline(red);
    pass.Draw(3, 1, 0, 0);  // depth 0.5: behind
    pass.End();
    Submit(encoder);

    ExpectTriangle(ReadTarget(resolved), kTriangle, kGreen, kBlue, 4);
}

// A cleared 4-sample texture resolves to the clear colour, and so does a whole copy of it that a
// later pass loads: the round trip that the Direct3D backends' tests run as well.
TEST_F(RenderPassTest, AResolvedClearAndAResolvedCopyReadTheClearColour) {
    const testing_utils::MultisampleRoundTrip read =
        testing_utils::RunMultisampleRoundTrip(device.Get(), queue.Get(), {1, 0, 1, 1});
    const std::vector<uint8_t> magenta = testing_utils::RepeatedTexel(
        {0xff, 0x00, 0xff, 0xff}, testing_utils::kRoundTripSize * testing_utils::kRoundTripSize);
    EXPECT_EQ(read.resolved, magenta);
    EXPECT_EQ(read.copied_and_resolved, magenta);
}

// Clears of linear and sRGB formats, read back single-sampled and resolved, as the Direct3D
// backends' tests read them: an sRGB attachment's clear colour is linear and is stored encoded.
TEST_F(RenderPassTest, EightBitClearsReadTheirEncoding) {
    testing_utils::ExpectEightBitClearsReadTheirEncoding(device.Get(), queue.Get());
}

TEST_F(RenderPassTest, BundlesScissorsAndViewports) {
    // A full-screen pair of triangles drawn from a bundle, clipped by a scissor to the left half
    // and, in a second pass, by a viewport to the bottom-right quarter.
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(0.0, 1.0, 0.0, 1.0)");
    wgpu::Buffer vertices = MakeVertices({{-1, -1}, {3, -1}, {-1, 3}});
    wgpu::RenderBundleEncoderDescriptor bundle_descriptor;
    wgpu::TextureFormat format = wgpu::TextureFormat::RGBA8Unorm;
    bundle_descriptor.colorFormatCount = 1;
    bundle_descriptor.colorFormats = &format;
    wgpu::RenderBundleEncoder bundle_encoder = device.CreateRenderBundleEncoder(&bundle_descriptor);
    bundle_encoder.SetPipeline(pipeline);
    bundle_encoder.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    bundle_encoder.Draw(3, 1, 0, 0);
    wgpu::RenderBundle bundle = bundle_encoder.Finish();

    wgpu::Texture scissored = MakeTarget();
    wgpu::Texture viewported = MakeTarget();
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    {
        utils::RenderPassDescriptorWithDefaults pass_descriptor({scissored.CreateView()});
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
        pass.SetScissorRect(0, 0, kSize / 2, kSize);
        pass.ExecuteBundles(1, &bundle);
        pass.End();
    }
    {
        utils::RenderPassDescriptorWithDefaults pass_descriptor({viewported.CreateView()});
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
        pass.SetViewport(kSize / 2, kSize / 2, kSize / 2, kSize / 2, 0, 1);
        // The same bundle twice: its stream is replayed each time.
        std::array<wgpu::RenderBundle, 2> twice = {bundle, bundle};
        pass.ExecuteBundles(2, twice.data());
        pass.End();
    }
    Submit(encoder);

    std::vector<uint32_t> left = ReadTarget(scissored);
    std::vector<uint32_t> corner = ReadTarget(viewported);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            ASSERT_EQ(left[y * kSize + x], x < kSize / 2 ? kGreen : 0u);
            ASSERT_EQ(corner[y * kSize + x], x >= kSize / 2 && y >= kSize / 2 ? kGreen : 0u);
        }
    }
}

TEST_F(RenderPassTest, OcclusionQueriesCountWhatPassesTheTests) {
    wgpu::QuerySetDescriptor query_descriptor;
    query_descriptor.type = wgpu::QueryType::Occlusion;
    query_descriptor.count = 4;
    wgpu::QuerySet queries = device.CreateQuerySet(&query_descriptor);
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)");
    wgpu::Buffer vertices = MakeVertices({kTriangle.begin(), kTriangle.end()});
    wgpu::Buffer resolved =
        MakeBuffer(4 * 8, wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    // Queries 0, 1 and 3 are written (two resets: 0..1 and 3); 0 sees the triangle, 1 a draw
    // scissored away, 3 nothing.
    wgpu::Texture target = MakeTarget();
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    pass_descriptor.occlusionQuerySet = queries;
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.BeginOcclusionQuery(0);
    pass.Draw(3, 1, 0, 0);
    pass.EndOcclusionQuery();
    pass.SetScissorRect(15, 0, 1, 1);
    pass.BeginOcclusionQuery(1);
    pass.Draw(3, 1, 0, 0);
    pass.EndOcclusionQuery();
    pass.BeginOcclusionQuery(3);
    pass.EndOcclusionQuery();
    pass.End();
    encoder.ResolveQuerySet(queries, 0, 4, resolved, 0);
    Submit(encoder);

    std::vector<uint64_t> results = Read<uint64_t>(resolved, 0, 4);
    EXPECT_GT(results[0], 0u);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[2], 0u);
    EXPECT_EQ(results[3], 0u);
}

TEST_F(RenderPassTest, FragmentDepthIsClampedToTheViewportsDepthRange) {
    // The fragment shader writes depth 0.9. The left half is drawn with the depth range 0.2 to
    // 0.6, set before the pipeline; the right half with 0.1 to 0.3, set after it.
    wgpu::ShaderModule module = utils::CreateShaderModule(device, R"(
        @vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
            let corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
            return vec4f(corners[index], 0.0, 1.0);
        }
        @fragment fn fs() -> @builtin(frag_depth) f32 { return 0.9; })");
    utils::RenderPipelineDescriptorWithDefaults descriptor;
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = "vs";
    descriptor.fragmentState.module = module;
    descriptor.fragmentState.entryPoint = "fs";
    descriptor.fragmentState.targetCount = 0;
    wgpu::DepthStencilState* depth_state =
        descriptor.EnableDepthStencilState(wgpu::TextureFormat::Depth32Float);
    depth_state->depthWriteEnabled = true;
    depth_state->depthCompare = wgpu::CompareFunction::Always;
    wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&descriptor);

    wgpu::TextureDescriptor depth_descriptor;
    depth_descriptor.size = {kSize, kSize, 1};
    depth_descriptor.format = wgpu::TextureFormat::Depth32Float;
    depth_descriptor.usage = wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc;
    wgpu::Texture depth = device.CreateTexture(&depth_descriptor);
    utils::RenderPassDescriptorWithDefaults pass_descriptor({}, depth.CreateView());
    pass_descriptor.UnsetLoadStoreOpsForMissingAspects(wgpu::TextureFormat::Depth32Float);
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetViewport(0, 0, kSize, kSize, 0.2f, 0.6f);
    pass.SetScissorRect(0, 0, kSize / 2, kSize);
    pass.SetPipeline(pipeline);
    pass.Draw(3, 1, 0, 0);
    pass.SetViewport(0, 0, kSize, kSize, 0.1f, 0.3f);
    pass.SetScissorRect(kSize / 2, 0, kSize / 2, kSize);
    pass.Draw(3, 1, 0, 0);
    pass.End();
    Submit(encoder);

    wgpu::Buffer readback =
        MakeBuffer(256 * kSize, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
    wgpu::ImageCopyTexture source =
        utils::MakeImageCopyTexture(depth, 0, {0, 0, 0}, wgpu::TextureAspect::DepthOnly);
    wgpu::ImageCopyBuffer destination = utils::MakeImageCopyBuffer(readback, 0, 256, kSize);
    wgpu::Extent3D size = {kSize, kSize, 1};
    encoder = device.CreateCommandEncoder();
    encoder.CopyTextureToBuffer(&source, &destination, &size);
    Submit(encoder);
    std::vector<uint8_t> bytes = MapAndRead(readback, 256 * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            float value;
            std::memcpy(&value, &bytes[y * 256 + x * 4], 4);
            ASSERT_EQ(value, x < kSize / 2 ? 0.6f : 0.3f) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(RenderPassTest, AnEmptyViewportDrawsNothing) {
    wgpu::Texture target = MakeTarget();
    wgpu::RenderPipeline pipeline = MakeSolidPipeline("vec4f(1.0, 0.0, 0.0, 1.0)");
    wgpu::Buffer vertices = MakeVertices({{-1, -1}, {3, -1}, {-1, 3}});
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetVertexBuffer(0, vertices, 0, wgpu::kWholeSize);
    pass.SetViewport(4, 4, 0, 8, 0, 1);
    pass.Draw(3, 1, 0, 0);
    pass.End();
    Submit(encoder);
    EXPECT_EQ(ReadTarget(target), std::vector<uint32_t>(kSize * kSize, 0));
}

class SplitTest : public RenderPassTest, public ::testing::WithParamInterface<bool> {
  protected:
    std::vector<const char*> EnabledToggles() const override {
        std::vector<const char*> toggles = RenderPassTest::EnabledToggles();
        if (GetParam()) {
            toggles.push_back("vulkan_split_command_buffer_on_compute_pass_after_render_pass");
        }
        return toggles;
    }
    std::vector<const char*> DisabledToggles() const override {
        if (GetParam()) {
            return {};
        }
        return {"vulkan_split_command_buffer_on_compute_pass_after_render_pass"};
    }
};

TEST_P(SplitTest, AComputePassAfterARenderPassStartsANewCommandBuffer) {
    // Render, compute, compute: with the toggle, the first compute pass goes into a second
    // Vulkan command buffer and the second compute pass stays there.
    wgpu::Texture target = MakeTarget();
    wgpu::Buffer data = MakeStorage(std::vector<uint32_t>(4, 0));
    wgpu::ComputePipeline increment = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 4>;
        @compute @workgroup_size(1) fn main() { data[0] = data[0] + 1u; })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, increment.GetBindGroupLayout(0), {{0, data, 0, 16}});
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.BeginRenderPass(&pass_descriptor).End();
    for (int i = 0; i < 2; ++i) {
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(increment);
        pass.SetBindGroup(0, group, 0, nullptr);
        pass.DispatchWorkgroups(1);
        pass.End();
    }
    wgpu::CommandBuffer commands = encoder.Finish();

    CommandRecordingContext* context = vulkan_device->GetPendingRecordingContext();
    size_t before = context->commandBufferList.size();
    auto* vulkan_commands =
        static_cast<CommandBuffer*>(reinterpret_cast<CommandBufferBase*>(commands.Get()));
    ASSERT_TRUE(vulkan_commands->RecordCommands(context).IsSuccess());
    EXPECT_EQ(context->commandBufferList.size(), before + (GetParam() ? 1 : 0));
    EXPECT_EQ(context->commandBuffer, context->commandBufferList.back());
    // Both command buffers go in one submission, in order.
    queue.Submit(0, nullptr);
    EXPECT_EQ(Read<uint32_t>(data, 0, 1)[0], 2u);
}

INSTANTIATE_TEST_SUITE_P(,
                         SplitTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Split" : "NotSplit";
                         });

}  // namespace
}  // namespace vorn::native::vulkan
