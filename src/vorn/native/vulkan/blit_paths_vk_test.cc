// The internal blits and validation passes run on lavapipe under the validation layer, through
// the API with the toggles that send copies down the blit paths, their results checked byte for
// byte against a host reference: texture-to-buffer copies, depth and stencil uploads, depth
// blits between layers, big-integer clears, the indirect draw and dispatch validation, and the
// copies for the browser.

#include <time.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/copy_for_browser_reference.h"
#include "vorn/native/copy_texture_for_browser_helper.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/multisample_test_utils.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan {
namespace {

// Runs copies, clears, indirect draws and dispatches, browser copies and timestamp resolves
// through the public API and compares the results with values worked out on the CPU. The fixtures
// derive from BlitPathTest and, where a toggle selects the internal path, switch it on. Their
// tests fill sources from a pattern, submit the operation and read the bytes back. Many also look
// for a pipeline in Store(), since an ordinary copy or clear could give the same bytes. Buffers
// prefilled with this byte reveal writes outside the copied region.
constexpr uint8_t kUntouched = 0xEE;

/// One texel's bytes at (x, y, layer) of a pattern that differs between neighbours, layers and
/// bytes of a texel.
uint8_t PatternByte(uint32_t x, uint32_t y, uint32_t layer, uint32_t byte, uint8_t seed) {
    // The sum wraps modulo 256. Each coordinate has its own step, so a shifted origin, swapped
    // axes or a wrong layer shows as different bytes. With seed 5, byte 0 at (1, 1) of layer 0 is
    // 5 + 29 + 71 = 105.
    return static_cast<uint8_t>(seed + x * 29 + y * 71 + layer * 113 + byte * 17);
}

/// The tightly packed texels of `extent`, `texel_bytes` each: byte `b` of the texel at (x, y, z)
/// is `byte_at(x, y, z, b)`.
template <typename ByteAt>
std::vector<uint8_t> Texels(const wgpu::Extent3D& extent, uint32_t texel_bytes, ByteAt byte_at) {
    // The bytes of a texel come first, then x, then y, then z. ReadTexels returns the same order,
    // so results of the two can be compared as whole vectors.
    std::vector<uint8_t> texels;
    for (uint32_t z = 0; z < extent.depthOrArrayLayers; ++z) {
        for (uint32_t y = 0; y < extent.height; ++y) {
            for (uint32_t x = 0; x < extent.width; ++x) {
                for (uint32_t b = 0; b < texel_bytes; ++b) {
                    texels.push_back(byte_at(x, y, z, b));
                }
            }
        }
    }
    return texels;
}

/// The value of an IEEE binary16 number.
double HalfToDouble(uint16_t bits) {
    // Exponent 0 stands for zero and the subnormals, which have no implied leading bit and count
    // in steps of 2^-24. Otherwise 1024 is that implied bit, and 25 is the bias of 15 plus the 10
    // mantissa bits. 0x3C00 has exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1.
    int exponent = (bits >> 10) & 0x1F;
    double mantissa = bits & 0x3FF;
    double magnitude =
        exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return (bits & 0x8000) != 0 ? -magnitude : magnitude;
}

using testing_utils::SrgbEncode;

// Helpers shared by the fixtures below, which make, fill and read textures and buffers. It adds no
// state of its own; derived fixtures pick the toggles and features their device is created with.
class BlitPathTest : public testing::VulkanGpuTest {
  protected:
    wgpu::Texture MakeTexture(wgpu::TextureFormat format,
                              wgpu::Extent3D size,
                              wgpu::TextureUsage usage,
                              wgpu::TextureDimension dimension = wgpu::TextureDimension::e2D,
                              uint32_t mips = 1) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        descriptor.mipLevelCount = mips;
        return device.CreateTexture(&descriptor);
    }

    /// A copy source and destination of `size` bytes, each `fill`.
    wgpu::Buffer MakeFilledBuffer(uint64_t size, uint8_t fill) {
        std::vector<uint8_t> bytes(size, fill);
        return utils::CreateBufferFromData(device, bytes.data(), size,
                                           wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    }

    /// Writes tightly packed `texels` (texel_bytes each, rows of `extent.width`) through the
    /// queue.
    void WriteTexels(const wgpu::Texture& texture,
                     wgpu::TextureAspect aspect,
                     uint32_t mip,
                     wgpu::Origin3D origin,
                     wgpu::Extent3D extent,
                     uint32_t texel_bytes,
                     const std::vector<uint8_t>& texels) {
        wgpu::ImageCopyTexture destination =
            utils::MakeImageCopyTexture(texture, mip, origin, aspect);
        // Rows follow each other without padding. WebGPU asks for a multiple of 256 bytes per row
        // in encoder copies, but not in queue writes.
        wgpu::TextureDataLayout layout =
            utils::MakeTextureDataLayout(0, extent.width * texel_bytes, extent.height);
        queue.WriteTexture(&destination, texels.data(), texels.size(), &layout, &extent);
    }

    /// Copies `extent` texels at `origin` into a buffer through the encoder (rows of 256 bytes)
    /// and returns them tightly packed.
    std::vector<uint8_t> ReadTexels(const wgpu::Texture& texture,
                                    wgpu::TextureAspect aspect,
                                    uint32_t mip,
                                    wgpu::Origin3D origin,
                                    wgpu::Extent3D extent,
                                    uint32_t texel_bytes) {
        // One 256-byte row per texel row, so `extent.width * texel_bytes` must not exceed 256. The
        // widest rows read here are 6 texels of 16 bytes, which is 96.
        uint64_t size = uint64_t{256} * extent.height * extent.depthOrArrayLayers;
        wgpu::Buffer buffer =
            MakeBuffer(size, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture, mip, origin, aspect);
        wgpu::ImageCopyBuffer to = utils::MakeImageCopyBuffer(buffer, 0, 256, extent.height);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToBuffer(&from, &to, &extent);
        Submit(encoder);
        std::vector<uint8_t> rows = ReadBytes(buffer, 0, size);
        std::vector<uint8_t> texels;
        // Rows per image equals the height, so the rows of all layers are contiguous and one loop
        // over height times layers visits them. Each step keeps the texels and drops the padding
        // up to 256.
        for (uint32_t row = 0; row < extent.height * extent.depthOrArrayLayers; ++row) {
            auto start = rows.begin() + row * 256;
            texels.insert(texels.end(), start, start + extent.width * texel_bytes);
        }
        return texels;
    }

    /// Renders into each layer of a texture of 32-bit float depth the depth `DepthAt(x, y, layer)`.
    void RenderDepthPattern(const wgpu::Texture& texture,
                            wgpu::TextureFormat format,
                            uint32_t layers,
                            uint32_t mip = 0) {
        // The shader's depths run from 1/128 to 127/128 and are exact in a 32-bit float, so they
        // can be compared byte for byte. Zero does not occur, which keeps a drawn texel apart from
        // a cleared one. Pixel centres lie at .5, which the conversion to u32 cuts down to the
        // texel's index. At (2, 1) of layer 1 the sum is 14 + 31 + 53 = 98, so the depth is
        // 99/128.
        std::string wgsl = R"(
            struct Layer { index : u32 }
            @group(0) @binding(0) var<uniform> layer : Layer;
            @vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
                var corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
                return vec4f(corners[index], 0.0, 1.0);
            }
            @fragment fn fs(@builtin(position) position : vec4f) -> @builtin(frag_depth) f32 {
                let x = u32(position.x);
                let y = u32(position.y);
                return f32((x * 7u + y * 31u + layer.index * 53u) % 127u + 1u) / 128.0;
            })";
        utils::RenderPipelineDescriptorWithDefaults descriptor;
        descriptor.vertex.module = utils::CreateShaderModule(device, wgsl.c_str());
        descriptor.vertex.entryPoint = "vs";
        descriptor.fragmentState.module = descriptor.vertex.module;
        descriptor.fragmentState.entryPoint = "fs";
        // No colour target is needed, as the fragment stage outputs nothing but its depth.
        descriptor.fragmentState.targetCount = 0;
        wgpu::DepthStencilState* state = descriptor.EnableDepthStencilState(format);
        state->depthWriteEnabled = true;
        // Each fragment replaces the stored depth whatever it was, so the result does not depend
        // on the clear value.
        state->depthCompare = wgpu::CompareFunction::Always;
        wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&descriptor);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        for (uint32_t layer = 0; layer < layers; ++layer) {
            // The passes run at the Submit after the loop, so each layer needs a uniform buffer of
            // its own. A single buffer rewritten through the queue in each turn would show the
            // last index to all passes.
            wgpu::Buffer uniform = utils::CreateBufferFromData(device, &layer, sizeof(layer),
                                                               wgpu::BufferUsage::Uniform);
            wgpu::BindGroup group = utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0),
                                                         {{0, uniform, 0, sizeof(layer)}});
            // A render attachment has to be a view of one level and one layer, hence one view and
            // one pass per layer.
            wgpu::TextureViewDescriptor view;
            view.dimension = wgpu::TextureViewDimension::e2D;
            view.baseArrayLayer = layer;
            view.arrayLayerCount = 1;
            view.baseMipLevel = mip;
            view.mipLevelCount = 1;
            utils::RenderPassDescriptorWithDefaults pass_descriptor({}, texture.CreateView(&view));
            pass_descriptor.depthStencilAttachmentState.depthClearValue = 0.0f;
            // WebGPU rejects load and store operations for an aspect that the format lacks, such
            // as the stencil of Depth32Float.
            pass_descriptor.UnsetLoadStoreOpsForMissingAspects(format);
            wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
            pass.SetPipeline(pipeline);
            pass.SetBindGroup(0, group, 0, nullptr);
            // The triangle's corners (-1, -1), (3, -1) and (-1, 3) enclose the whole clip square,
            // so each texel of the level gets a fragment.
            pass.Draw(3, 1, 0, 0);
            pass.End();
        }
        Submit(encoder);
    }

    /// The bytes of `RenderDepthPattern`'s depth at (x, y, layer).
    static std::array<uint8_t, 4> DepthAt(uint32_t x, uint32_t y, uint32_t layer) {
        // Has to stay the same formula as in the shader of RenderDepthPattern, with `layer` being
        // the index its uniform carries. The division by a power of two is exact on both sides.
        float depth = static_cast<float>((x * 7 + y * 31 + layer * 53) % 127 + 1) / 128.0f;
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &depth, 4);
        return bytes;
    }

    // The device's store of internal pipelines. An entry in it shows that the path belonging to
    // that pipeline has been used on this device.
    InternalPipelineStore* Store() { return vulkan_device->GetInternalPipelineStore(); }

    void Submit(const wgpu::CommandEncoder& encoder) {
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
    }
};

// Texture to buffer through the compute blit

/// What the blit writes for a texel byte read through the format: snorm bytes come back through
/// a float, so -128 and -127 both become -127; every other format keeps its bytes.
uint8_t ThroughBlit(wgpu::TextureFormat format, uint8_t byte) {
    bool snorm = format == wgpu::TextureFormat::R8Snorm ||
                 format == wgpu::TextureFormat::RG8Snorm ||
                 format == wgpu::TextureFormat::RGBA8Snorm;
    if (!snorm) {
        return byte;
    }
    // A snorm byte b reads as max(b / 127, -1). Byte 0x80 is -128, which clamps to -1 and is
    // written back as -127, byte 0x81. Byte 5 becomes 5 / 127 and rounds back to 5.
    double value = std::max(static_cast<int8_t>(byte) / 127.0, -1.0);
    return static_cast<uint8_t>(static_cast<int8_t>(std::lround(value * 127.0)));
}

// One copy from a texture to a buffer. `texel_bytes` is the size of the copied aspect, so it is 1
// for the stencil of Depth24PlusStencil8. `offset` counts bytes in the buffer, and
// `rows_per_image` may exceed the copied height, which leaves unused rows between layers.
struct ToBufferCase {
    const char* name;
    wgpu::TextureFormat format;
    wgpu::TextureAspect aspect;
    uint32_t texel_bytes;
    wgpu::TextureDimension dimension;
    wgpu::Extent3D texture_size;
    wgpu::Origin3D origin;
    wgpu::Extent3D copy;
    uint64_t offset;
    uint32_t rows_per_image;
};

class TextureToBufferBlitTest : public BlitPathTest {
  protected:
    std::vector<const char*> EnabledToggles() const override {
        // Between them the toggles cover the formats and aspects of all cases of this fixture and
        // of the one derived from it, so CheckCopy can demand a blit pipeline in each case.
        return {"use_blit_for_depth16unorm_texture_to_buffer_copy",
                "use_blit_for_depth32float_texture_to_buffer_copy",
                "use_blit_for_stencil_texture_to_buffer_copy",
                "use_blit_for_snorm_texture_to_buffer_copy",
                "use_blit_for_bgra8unorm_texture_to_buffer_copy"};
    }

    /// Fills the texture, copies the case's region into a buffer of untouched bytes and checks
    /// every byte of the buffer.
    void CheckCopy(const ToBufferCase& c) {
        // Depth32Float depths are drawn: no copy writes them.
        bool depth32 = c.aspect == wgpu::TextureAspect::DepthOnly &&
                       (c.format == wgpu::TextureFormat::Depth32Float ||
                        c.format == wgpu::TextureFormat::Depth32FloatStencil8);
        wgpu::TextureUsage usage = wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst;
        if (depth32) {
            usage |= wgpu::TextureUsage::RenderAttachment;
        }
        wgpu::Texture texture = MakeTexture(c.format, c.texture_size, usage, c.dimension);
        const wgpu::Extent3D& size = c.texture_size;
        // Gives the byte a source texel holds, drawn or uploaded. The upload and the expected
        // buffer both go through it, so the two cannot drift apart.
        auto texel_byte = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t b) {
            return depth32 ? DepthAt(x, y, z)[b] : PatternByte(x, y, z, b, 5);
        };
        // The whole texture is filled, not just the copied region, so a copy that starts at a
        // wrong origin or layer picks up other pattern bytes and fails the comparison.
        if (depth32) {
            RenderDepthPattern(texture, c.format, size.depthOrArrayLayers);
        } else {
            WriteTexels(texture, c.aspect, 0, {0, 0, 0}, size, c.texel_bytes,
                        Texels(size, c.texel_bytes, texel_byte));
        }

        // Rounds a row up to the multiple of 256 that encoder copies need. A row of 5 one-byte
        // texels takes 256, one of 261 takes 512, and 67 texels of 4 bytes are 268 bytes, which
        // also take 512.
        const uint32_t kBytesPerRow = (c.copy.width * c.texel_bytes + 255) / 256 * 256;
        uint64_t image_bytes = uint64_t{kBytesPerRow} * c.rows_per_image;
        // One past the last byte copied: the final row counts with its texels and no padding. For
        // 5x3 one-byte texels at offset 3 that is 3 + 0 + 512 + 5 = 520, and the buffer then gets
        // (520 + 8 + 3) / 4 * 4 = 528 bytes.
        uint64_t end = c.offset + image_bytes * (c.copy.depthOrArrayLayers - 1) +
                       kBytesPerRow * (c.copy.height - 1) + c.copy.width * c.texel_bytes;
        // Room after the copy, so that a write past its end shows.
        uint64_t buffer_size = (end + 8 + 3) / 4 * 4;
        wgpu::Buffer buffer = MakeFilledBuffer(buffer_size, kUntouched);
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture, 0, c.origin, c.aspect);
        wgpu::ImageCopyBuffer to =
            utils::MakeImageCopyBuffer(buffer, c.offset, kBytesPerRow, c.rows_per_image);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToBuffer(&from, &to, &c.copy);
        Submit(encoder);
        ExpectNoErrors();

        // Starts out untouched everywhere. The bytes before the offset, the row padding, the
        // unused rows between layers and the tail are therefore compared as well as the texels.
        std::vector<uint8_t> expected(buffer_size, kUntouched);
        for (uint32_t z = 0; z < c.copy.depthOrArrayLayers; ++z) {
            for (uint32_t y = 0; y < c.copy.height; ++y) {
                for (uint32_t x = 0; x < c.copy.width; ++x) {
                    for (uint32_t b = 0; b < c.texel_bytes; ++b) {
                        // Positions in the buffer count from the start of the copied region, while
                        // the texel itself is looked up at the region's origin plus the same x, y
                        // and z.
                        uint64_t at =
                            c.offset + z * image_bytes + y * kBytesPerRow + x * c.texel_bytes + b;
                        expected[at] = ThroughBlit(
                            c.format,
                            texel_byte(c.origin.x + x, c.origin.y + y, c.origin.z + z, b));
                    }
                }
            }
        }
        // The copy took the blit.
        bool blitted = false;
        // The right bytes alone would not tell the blit from an ordinary copy, so a pipeline for
        // the case's format must be in the store.
        for (const auto& [key, pipeline] : Store()->textureToBufferPipelines) {
            blitted = blitted || key.format == static_cast<WGPUTextureFormat>(c.format);
        }
        EXPECT_TRUE(blitted);
        std::vector<uint8_t> got = ReadBytes(buffer, 0, buffer_size);
        ASSERT_EQ(got.size(), expected.size());
        // Stops at the first wrong byte. With a wrong row pitch, a report for each mismatch would
        // bury the position that matters.
        for (uint64_t i = 0; i < buffer_size; ++i) {
            if (got[i] != expected[i]) {
                ADD_FAILURE() << "byte " << i << ": got " << int{got[i]} << ", expected "
                              << int{expected[i]};
                break;
            }
        }
    }
};

TEST_F(TextureToBufferBlitTest, CopiesMatchTheTexelsAndLeaveOtherBytes) {
    using F = wgpu::TextureFormat;
    using A = wgpu::TextureAspect;
    using D = wgpu::TextureDimension;
    // WGSL storage buffers are written in 32-bit words, so offsets and widths that are not
    // multiples of 4 make the blit share words with bytes it must keep. The first case writes
    // bytes 3 to 7 in its first row: the last byte of word 0 and all of word 1. Rows beyond 256
    // bytes check that the pitch is honoured, and rows per image above the height check the step
    // between layers.
    const ToBufferCase cases[] = {
        // clang-format off
        // name, format, aspect, texel bytes, dimension, texture size, origin, copy, offset,
        // rows per image. Depth and stencil copies take whole levels.
        {"r8snorm odd width, offset 3", F::R8Snorm, A::All, 1, D::e2D, {7, 5, 1}, {1, 1, 0}, {5, 3, 1}, 3, 3},
        {"r8snorm array, offset 1", F::R8Snorm, A::All, 1, D::e2D, {5, 4, 3}, {0, 1, 1}, {5, 2, 2}, 1, 3},
        {"r8snorm 1D, offset 2", F::R8Snorm, A::All, 1, D::e1D, {7, 1, 1}, {1, 0, 0}, {5, 1, 1}, 2, 1},
        {"rg8snorm odd width, offset 2", F::RG8Snorm, A::All, 2, D::e2D, {5, 3, 1}, {2, 0, 0}, {3, 3, 1}, 2, 3},
        {"rgba8snorm array", F::RGBA8Snorm, A::All, 4, D::e2D, {3, 3, 2}, {0, 1, 0}, {3, 2, 2}, 4, 2},
        {"rgba8snorm 3D", F::RGBA8Snorm, A::All, 4, D::e3D, {3, 2, 3}, {0, 0, 1}, {3, 2, 2}, 8, 2},
        {"r8snorm rows of 261 bytes", F::R8Snorm, A::All, 1, D::e2D, {261, 3, 1}, {0, 0, 0}, {261, 3, 1}, 1, 3},
        {"bgra8unorm rows of 67 texels", F::BGRA8Unorm, A::All, 4, D::e2D, {67, 2, 1}, {0, 0, 0}, {67, 2, 1}, 4, 2},
        {"bgra8unorm", F::BGRA8Unorm, A::All, 4, D::e2D, {5, 2, 1}, {1, 0, 0}, {3, 2, 1}, 8, 2},
        {"stencil8 odd width", F::Stencil8, A::StencilOnly, 1, D::e2D, {7, 3, 1}, {0, 0, 0}, {7, 3, 1}, 4, 3},
        {"depth24plus-stencil8 stencil of layer 1", F::Depth24PlusStencil8, A::StencilOnly, 1, D::e2D, {5, 3, 2}, {0, 0, 1}, {5, 3, 1}, 12, 3},
        {"stencil8 layers, rows per image 4", F::Stencil8, A::StencilOnly, 1, D::e2D, {3, 3, 3}, {0, 0, 0}, {3, 3, 3}, 8, 4},
        {"depth16unorm odd width", F::Depth16Unorm, A::DepthOnly, 2, D::e2D, {5, 3, 1}, {0, 0, 0}, {5, 3, 1}, 4, 3},
        {"depth16unorm layers 1 and 2", F::Depth16Unorm, A::DepthOnly, 2, D::e2D, {3, 3, 3}, {0, 0, 1}, {3, 3, 2}, 8, 4},
        {"depth32float layers, odd width", F::Depth32Float, A::DepthOnly, 4, D::e2D, {5, 3, 2}, {0, 0, 0}, {5, 3, 2}, 4, 3},
        // clang-format on
    };
    for (const ToBufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckCopy(c);
    }
}

// Sources that no copy wrote: one never used reads as zeros, one cleared by a pass as its clear
// values; and two copies that share a word of the buffer, one after the other.
TEST_F(TextureToBufferBlitTest, LazilyClearedAndPassClearedSourcesAndSharedWords) {
    const wgpu::Extent3D size = {5, 2, 1};
    // Copies the whole 5x2 level with rows 256 bytes apart, so a call with offset 512 writes bytes
    // 512 to 516 and 768 to 772.
    auto copy_rows = [&](wgpu::CommandEncoder& encoder, const wgpu::Texture& texture,
                         wgpu::TextureAspect aspect, const wgpu::Buffer& buffer, uint64_t offset) {
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture, 0, {0, 0, 0}, aspect);
        wgpu::ImageCopyBuffer to = utils::MakeImageCopyBuffer(buffer, offset, 256, size.height);
        encoder.CopyTextureToBuffer(&from, &to, &size);
    };
    const wgpu::TextureUsage usage = wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst;
    wgpu::Texture never_written = MakeTexture(wgpu::TextureFormat::R8Snorm, size, usage);
    wgpu::Texture stencil = MakeTexture(wgpu::TextureFormat::Depth24PlusStencil8, size,
                                        usage | wgpu::TextureUsage::RenderAttachment);
    wgpu::Texture first = MakeTexture(wgpu::TextureFormat::R8Snorm, size, usage);
    wgpu::Texture second = MakeTexture(wgpu::TextureFormat::R8Snorm, size, usage);
    std::vector<uint8_t> first_texels(10);
    std::vector<uint8_t> second_texels(10);
    // The values 1 to 10 and 100 to 109 are positive as snorm bytes, so they pass the blit
    // unchanged, and no value occurs in both textures. A byte that lands in the other copy's range
    // is thus visible.
    for (uint32_t i = 0; i < 10; ++i) {
        first_texels[i] = static_cast<uint8_t>(i + 1);
        second_texels[i] = static_cast<uint8_t>(100 + i);
    }
    WriteTexels(first, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 1, first_texels);
    WriteTexels(second, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 1, second_texels);

    wgpu::Buffer buffer = MakeFilledBuffer(1024, kUntouched);
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    {
        // The pass draws nothing, so the stencil gets its value from the load operation alone. The
        // copy that follows in the same encoder has to see it.
        utils::RenderPassDescriptorWithDefaults clear({}, stencil.CreateView());
        clear.depthStencilAttachmentState.stencilClearValue = 0x5A;
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&clear);
        pass.End();
    }
    copy_rows(encoder, never_written, wgpu::TextureAspect::All, buffer, 1);
    copy_rows(encoder, stencil, wgpu::TextureAspect::StencilOnly, buffer, 512);
    // Rows 5 bytes long at 600 and 605: the word at 604 takes bytes of both.
    copy_rows(encoder, first, wgpu::TextureAspect::All, buffer, 600);
    copy_rows(encoder, second, wgpu::TextureAspect::All, buffer, 605);
    Submit(encoder);
    ExpectNoErrors();

    std::vector<uint8_t> expected(1024, kUntouched);
    // In row 0 the copies cover bytes 1 to 5, 512 to 516, 600 to 604 and 605 to 609, and in row 1
    // the same ranges 256 further on. They do not overlap, so the order of these assignments does
    // not matter, and everything else stays untouched.
    for (uint32_t row = 0; row < size.height; ++row) {
        for (uint32_t x = 0; x < size.width; ++x) {
            expected[1 + row * 256 + x] = 0;
            expected[512 + row * 256 + x] = 0x5A;
            expected[600 + row * 256 + x] =
                ThroughBlit(wgpu::TextureFormat::R8Snorm, first_texels[row * size.width + x]);
            expected[605 + row * 256 + x] =
                ThroughBlit(wgpu::TextureFormat::R8Snorm, second_texels[row * size.width + x]);
        }
    }
    EXPECT_EQ(ReadBytes(buffer, 0, 1024), expected);
}

// Copies that end on the last byte of a buffer whose size is not a multiple of 4 (the blit binds
// the destination up to its allocation's rounding), read through the mapping of the destination
// itself; a mapping covers whole words, so the bytes past the last one stay unseen.
TEST_F(TextureToBufferBlitTest, CopiesEndingOnAnOddBufferEnd) {
    // The sizes leave 1, 2, 3 and again 2 bytes after the last whole word. With 262 the copy also
    // starts beyond the first 256 bytes.
    for (uint64_t size : {13u, 14u, 15u, 262u}) {
        SCOPED_TRACE(::testing::Message() << "buffer of " << size << " bytes");
        const wgpu::Extent3D extent = {5, 1, 1};
        wgpu::Texture texture =
            MakeTexture(wgpu::TextureFormat::R8Snorm, extent,
                        wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst);
        const std::vector<uint8_t> texels = {11, 22, 33, 44, 55};
        WriteTexels(texture, wgpu::TextureAspect::All, 0, {0, 0, 0}, extent, 1, texels);
        wgpu::Buffer buffer =
            MakeBuffer(size, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture);
        // The five one-byte texels start at `size - 5`, which is 8, 9, 10 and 257. A row pitch of
        // 256 still fits the small buffers, because the last row of a copy needs room for its
        // texels and not for its padding.
        wgpu::ImageCopyBuffer to = utils::MakeImageCopyBuffer(buffer, size - 5, 256, 1);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToBuffer(&from, &to, &extent);
        Submit(encoder);
        ExpectNoErrors();
        // The bytes before the copy were not written, and WebGPU buffers start as zeros. Cutting
        // to whole words leaves 12 of 13 bytes: eight zeros, then 11, 22, 33 and 44, with 55 out
        // of view.
        std::vector<uint8_t> expected(size, 0);
        std::copy(texels.begin(), texels.end(), expected.end() - 5);
        expected.resize(size / 4 * 4);
        EXPECT_EQ(MapAndRead(buffer, size / 4 * 4), expected);
    }
}

// Depth32FloatStencil8 is an optional WebGPU feature that the device must be created with. The
// toggles and CheckCopy come unchanged from the base fixture.
class TextureToBufferBlitD32S8Test : public TextureToBufferBlitTest {
  protected:
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_Depth32FloatStencil8};
    }
};

TEST_F(TextureToBufferBlitD32S8Test, BothAspectsOfDepth32FloatStencil8) {
    using F = wgpu::TextureFormat;
    using A = wgpu::TextureAspect;
    using D = wgpu::TextureDimension;
    // The depth case has 4 rows per image for 3 copied rows, so one row of 256 bytes between the
    // two layers must keep its filler.
    const ToBufferCase cases[] = {
        // clang-format off
        {"stencil of layer 1", F::Depth32FloatStencil8, A::StencilOnly, 1, D::e2D, {5, 3, 2}, {0, 0, 1}, {5, 3, 1}, 4, 3},
        {"depth of both layers", F::Depth32FloatStencil8, A::DepthOnly, 4, D::e2D, {5, 3, 2}, {0, 0, 0}, {5, 3, 2}, 8, 4},
        // clang-format on
    };
    for (const ToBufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckCopy(c);
    }
}

// Buffer to depth and stencil through the draw

struct ToTextureCase {
    const char* name;
    wgpu::TextureFormat format;
    wgpu::TextureAspect aspect;
    // The size of the uploaded aspect, so 1 for a stencil even where the format also has depth.
    uint32_t texel_bytes;
    wgpu::Extent3D texture_size;
    uint32_t mips;
    // `origin` and `copy` are in texels of this level, whereas `texture_size` is the size of level
    // 0.
    uint32_t mip;
    wgpu::Origin3D origin;
    wgpu::Extent3D copy;
    uint64_t offset;
    // True for queue.WriteTexture, whose row pitch need not be a multiple of 256; false for an
    // encoder copy from a buffer with rows of 256 bytes.
    bool through_queue;
};

class BufferToDepthStencilBlitTest : public BlitPathTest {
  protected:
    // Both uploads in CheckUpload, the one of the whole level and the one of the region, fall
    // under these toggles, as they write a depth or stencil aspect.
    std::vector<const char*> EnabledToggles() const override {
        return {"use_blit_for_buffer_to_depth_texture_copy",
                "use_blit_for_buffer_to_stencil_texture_copy"};
    }

    /// Uploads a pattern to the whole level, then another to the case's region, and checks
    /// every texel of the level.
    void CheckUpload(const ToTextureCase& c) {
        wgpu::Texture texture = MakeTexture(
            c.format, c.texture_size, wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst,
            wgpu::TextureDimension::e2D, c.mips);
        // Each level halves the width and height, rounding down but not below 1, while the layer
        // count stays. Mip 1 of a 10x6 texture is 5x3.
        wgpu::Extent3D level = {std::max(c.texture_size.width >> c.mip, 1u),
                                std::max(c.texture_size.height >> c.mip, 1u),
                                c.texture_size.depthOrArrayLayers};
        // The whole level first (seed 9), then the region (seed 200).
        std::vector<uint8_t> whole =
            Texels(level, c.texel_bytes, [](uint32_t x, uint32_t y, uint32_t z, uint32_t b) {
                // The region is later written with the same pattern and seed 200. The seeds differ
                // by 191, so each byte of the region changes and a texel that was missed keeps a
                // value that tells.
                return PatternByte(x, y, z, b, 9);
            });
        WriteTexels(texture, c.aspect, c.mip, {0, 0, 0}, level, c.texel_bytes, whole);

        // Rows of an odd number of bytes through the queue; 256 through the encoder.
        uint32_t bytes_per_row = c.through_queue ? c.copy.width * c.texel_bytes + 3 : 256;
        // One row more than is copied, so an upload that took the copied height as the step
        // between layers would read filler from the second layer on. For 7 two-byte texels in 3
        // rows through the queue, a row is 14 + 3 = 17 bytes and an image is 4 * 17 = 68.
        uint32_t rows_per_image = c.copy.height + 1;
        uint64_t image_bytes = uint64_t{bytes_per_row} * rows_per_image;
        uint64_t data_size = c.offset + image_bytes * c.copy.depthOrArrayLayers;
        std::vector<uint8_t> data(data_size, kUntouched);
        // Places just the texels. The bytes before the offset, the ends of the rows and the extra
        // row of each image stay at the filler value, which then turns up in the texture if an
        // upload reads from a wrong place.
        for (uint32_t z = 0; z < c.copy.depthOrArrayLayers; ++z) {
            for (uint32_t y = 0; y < c.copy.height; ++y) {
                for (uint32_t x = 0; x < c.copy.width; ++x) {
                    for (uint32_t b = 0; b < c.texel_bytes; ++b) {
                        data[c.offset + z * image_bytes + y * bytes_per_row + x * c.texel_bytes +
                             b] =
                            PatternByte(c.origin.x + x, c.origin.y + y, c.origin.z + z, b, 200);
                    }
                }
            }
        }
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(texture, c.mip, c.origin, c.aspect);
        if (c.through_queue) {
            wgpu::TextureDataLayout layout =
                utils::MakeTextureDataLayout(c.offset, bytes_per_row, rows_per_image);
            queue.WriteTexture(&to, data.data(), data.size(), &layout, &c.copy);
        } else {
            // Rounds the source up to whole words of 4 bytes. The added bytes are filler and lie
            // behind all the texels.
            data.resize((data.size() + 3) / 4 * 4, kUntouched);
            wgpu::Buffer source = utils::CreateBufferFromData(device, data.data(), data.size(),
                                                              wgpu::BufferUsage::CopySrc);
            wgpu::ImageCopyBuffer from =
                utils::MakeImageCopyBuffer(source, c.offset, bytes_per_row, rows_per_image);
            wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
            encoder.CopyBufferToTexture(&from, &to, &c.copy);
            Submit(encoder);
        }
        ExpectNoErrors();

        // The coordinates here are those of the level, and the region's upload used the same ones
        // by adding its origin. The expected byte therefore depends just on which seed wrote the
        // texel last.
        std::vector<uint8_t> expected =
            Texels(level, c.texel_bytes, [&](uint32_t x, uint32_t y, uint32_t z, uint32_t b) {
                bool inside = x >= c.origin.x && x < c.origin.x + c.copy.width && y >= c.origin.y &&
                              y < c.origin.y + c.copy.height && z >= c.origin.z &&
                              z < c.origin.z + c.copy.depthOrArrayLayers;
                return PatternByte(x, y, z, b, inside ? 200 : 9);
            });
        EXPECT_EQ(ReadTexels(texture, c.aspect, c.mip, {0, 0, 0}, level, c.texel_bytes), expected);
    }
};

TEST_F(BufferToDepthStencilBlitTest, UploadsWriteTheirRegionAndKeepTheRest) {
    using F = wgpu::TextureFormat;
    using A = wgpu::TextureAspect;
    // Cases with an origin in layer 1 leave layer 0, and in one case layer 2 as well, with the
    // first upload. Those layers show whether the blit attached the right one.
    const ToTextureCase cases[] = {
        // clang-format off
        // name, format, aspect, texel bytes, texture size, mips, mip, origin, copy, offset,
        // through the queue. Depth and stencil copies take whole levels.
        {"depth16unorm odd width, offset 4", F::Depth16Unorm, A::DepthOnly, 2, {7, 5, 1}, 1, 0, {0, 0, 0}, {7, 5, 1}, 4, false},
        {"depth16unorm layers 1 and 2", F::Depth16Unorm, A::DepthOnly, 2, {3, 3, 3}, 1, 0, {0, 0, 1}, {3, 3, 2}, 12, false},
        {"depth16unorm mip 1", F::Depth16Unorm, A::DepthOnly, 2, {10, 6, 1}, 2, 1, {0, 0, 0}, {5, 3, 1}, 8, false},
        {"depth16unorm through the queue", F::Depth16Unorm, A::DepthOnly, 2, {7, 3, 2}, 1, 0, {0, 0, 1}, {7, 3, 1}, 6, true},
        {"depth16unorm through the queue, offset 1", F::Depth16Unorm, A::DepthOnly, 2, {5, 2, 3}, 1, 0, {0, 0, 1}, {5, 2, 2}, 1, true},
        {"stencil8 odd width, offset 8", F::Stencil8, A::StencilOnly, 1, {5, 3, 1}, 1, 0, {0, 0, 0}, {5, 3, 1}, 8, false},
        {"depth24plus-stencil8 stencil of layer 1", F::Depth24PlusStencil8, A::StencilOnly, 1, {5, 4, 2}, 1, 0, {0, 0, 1}, {5, 4, 1}, 4, false},
        {"stencil8 through the queue, offset 3", F::Stencil8, A::StencilOnly, 1, {9, 2, 1}, 1, 0, {0, 0, 0}, {9, 2, 1}, 3, true},
        {"stencil8 layers through the queue, offset 2", F::Stencil8, A::StencilOnly, 1, {3, 5, 3}, 1, 0, {0, 0, 0}, {3, 5, 3}, 2, true},
        // clang-format on
    };
    for (const ToTextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckUpload(c);
    }
    EXPECT_NE(Store()->rg8ToDepth16UnormPipeline, nullptr);
    // The cases use two stencil formats, Stencil8 and Depth24PlusStencil8, and two entries are
    // expected. Cases that repeat a format must not add more.
    EXPECT_EQ(Store()->r8ToStencilPipelineSets.size(), 2u);
}

class BufferToStencilBlitD32S8Test : public BufferToDepthStencilBlitTest {
  protected:
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_Depth32FloatStencil8};
    }
};

TEST_F(BufferToStencilBlitD32S8Test, StencilOfDepth32FloatStencil8) {
    using F = wgpu::TextureFormat;
    using A = wgpu::TextureAspect;
    // The second case uploads to mip 1 of a 6x6 texture, which is 3x3 texels, with rows of 3 + 3 =
    // 6 bytes starting at byte 1.
    const ToTextureCase cases[] = {
        // clang-format off
        {"layer 1, offset 4", F::Depth32FloatStencil8, A::StencilOnly, 1, {7, 3, 2}, 1, 0, {0, 0, 1}, {7, 3, 1}, 4, false},
        {"mip 1 through the queue", F::Depth32FloatStencil8, A::StencilOnly, 1, {6, 6, 1}, 2, 1, {0, 0, 0}, {3, 3, 1}, 1, true},
        // clang-format on
    };
    for (const ToTextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckUpload(c);
    }
}

// Depth to depth into layers and levels other than 0

class DepthToDepthBlitTest : public BlitPathTest {
  protected:
    // The toggle concerns destinations other than level 0 of layer 0. Each copy of the tests below
    // writes at least one such layer or level.
    std::vector<const char*> EnabledToggles() const override {
        return {"use_blit_for_depth_texture_to_texture_copy_to_nonzero_subresource"};
    }
};

TEST_F(DepthToDepthBlitTest, CopiesReachLayersAndLevelsOtherThanTheFirst) {
    // Copies `layers` layers from one texture to another of the same size. Each case names the
    // same level on both sides, which keeps the extents equal and lets one `level` value serve the
    // source and the destination.
    struct Case {
        const char* name;
        wgpu::TextureFormat format;
        uint32_t texel_bytes;
        uint32_t source_mip;
        uint32_t source_layer;
        uint32_t destination_mip;
        uint32_t destination_layer;
        uint32_t layers;
    };
    using F = wgpu::TextureFormat;
    // The numbers after the format are the bytes per texel, source mip, source layer, destination
    // mip, destination layer and layer count. The last case starts at layer 0 but of mip 1, so the
    // level alone makes its destination differ from the first subresource.
    const Case cases[] = {
        {"depth16unorm layers 0-1 to 1-2", F::Depth16Unorm, 2, 0, 0, 0, 1, 2},
        {"depth16unorm layer 2 to mip 1 layer 1", F::Depth16Unorm, 2, 1, 2, 1, 1, 1},
        {"depth32float layer 1 to layer 2", F::Depth32Float, 4, 0, 1, 0, 2, 1},
        {"depth32float layers 0-1 to mip 1 layers 0-1", F::Depth32Float, 4, 1, 0, 1, 0, 2},
    };
    // Odd sizes: the levels are 7x5 and 3x2.
    const wgpu::Extent3D size = {7, 5, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgpu::TextureUsage usage = wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst;
        bool depth32 = c.format == F::Depth32Float;
        // WebGPU has no copy from a buffer into the depth of Depth32Float, so that source is drawn
        // and must be a render attachment.
        if (depth32) {
            usage |= wgpu::TextureUsage::RenderAttachment;
        }
        wgpu::Texture source = MakeTexture(c.format, size, usage, wgpu::TextureDimension::e2D, 2);
        wgpu::Texture destination =
            MakeTexture(c.format, size, usage, wgpu::TextureDimension::e2D, 2);
        wgpu::Extent3D level = {std::max(size.width >> c.source_mip, 1u),
                                std::max(size.height >> c.source_mip, 1u), size.depthOrArrayLayers};
        // Takes the layer in the source texture. It fills all layers of the source, and the check
        // at the end calls it with the layer mapped back from the destination.
        auto source_byte = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t b) {
            return depth32 ? DepthAt(x, y, z)[b] : PatternByte(x, y, z, b, 40);
        };
        if (depth32) {
            RenderDepthPattern(source, c.format, size.depthOrArrayLayers, c.source_mip);
        } else {
            WriteTexels(source, wgpu::TextureAspect::DepthOnly, c.source_mip, {0, 0, 0}, level,
                        c.texel_bytes, Texels(level, c.texel_bytes, source_byte));
        }
        // A copy between depth textures has to name all aspects of the format, unlike the copies
        // to and from buffers above, which pick one.
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(
            source, c.source_mip, {0, 0, c.source_layer}, wgpu::TextureAspect::All);
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(
            destination, c.destination_mip, {0, 0, c.destination_layer}, wgpu::TextureAspect::All);
        wgpu::Extent3D copy = {level.width, level.height, c.layers};
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToTexture(&from, &to, &copy);
        Submit(encoder);
        ExpectNoErrors();
        EXPECT_NE(
            Store()->depthToDepthBlitPipelines.count(static_cast<WGPUTextureFormat>(c.format)), 0u);

        // The copied layers hold the source's; the others stay cleared to 0.
        wgpu::Extent3D all = {level.width, level.height, size.depthOrArrayLayers};
        std::vector<uint8_t> got = ReadTexels(destination, wgpu::TextureAspect::DepthOnly,
                                              c.destination_mip, {0, 0, 0}, all, c.texel_bytes);
        std::vector<uint8_t> expected =
            Texels(all, c.texel_bytes, [&](uint32_t x, uint32_t y, uint32_t z, uint32_t b) {
                // Destination layer z holds source layer z - destination_layer + source_layer.
                // When layer 2 goes to layer 1, z = 1 gives 1 - 1 + 2 = 2. The test on z comes
                // first and keeps the unsigned subtraction from wrapping.
                bool copied = z >= c.destination_layer && z < c.destination_layer + c.layers;
                return copied ? source_byte(x, y, z - c.destination_layer + c.source_layer, b)
                              : uint8_t{0};
            });
        EXPECT_EQ(got, expected);
    }
}

// A copy between layers of one texture reads the source layer while it draws into another.
TEST_F(DepthToDepthBlitTest, CopiesBetweenLayersOfOneTexture) {
    const wgpu::Extent3D size = {5, 3, 3};
    // The texture is source and destination at once, which WebGPU allows as long as the copied
    // layers differ.
    wgpu::Texture texture = MakeTexture(wgpu::TextureFormat::Depth16Unorm, size,
                                        wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst);
    const std::vector<uint8_t> texels = Texels(
        size, 2,
        [](uint32_t x, uint32_t y, uint32_t z, uint32_t b) { return PatternByte(x, y, z, b, 77); });
    WriteTexels(texture, wgpu::TextureAspect::DepthOnly, 0, {0, 0, 0}, size, 2, texels);
    wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(texture, 0, {0, 0, 0});
    wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(texture, 0, {0, 0, 2});
    wgpu::Extent3D copy = {size.width, size.height, 1};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.CopyTextureToTexture(&from, &to, &copy);
    Submit(encoder);
    ExpectNoErrors();

    // Layer 2 now holds layer 0; layers 0 and 1 are as written.
    const size_t layer_bytes = size.width * size.height * 2;
    std::vector<uint8_t> expected = texels;
    // A layer is 5 * 3 * 2 = 30 bytes, so bytes 0 to 29 replace bytes 60 to 89. The last layer's
    // own pattern must be gone, and the middle one stays as a guard between the two.
    std::copy(texels.begin(), texels.begin() + layer_bytes, expected.begin() + 2 * layer_bytes);
    EXPECT_EQ(ReadTexels(texture, wgpu::TextureAspect::DepthOnly, 0, {0, 0, 0}, size, 2), expected);
}

// Big-integer clears by a draw

class BigIntegerClearTest : public BlitPathTest {
  protected:
    std::vector<const char*> EnabledToggles() const override {
        return {"apply_clear_big_integer_color_value_with_draw"};
    }
};

TEST_F(BigIntegerClearTest, ClearsKeepEveryBitOfTheirValues) {
    struct Case {
        const char* name;
        wgpu::TextureFormat format;
        uint32_t channels;
        // The components are doubles, which hold each 32-bit integer exactly. A 32-bit float does
        // so up to 2^24 = 16777216 and skips values beyond.
        wgpu::Color value;
        // The bit patterns in the texture, so signed values appear in two's complement: -1 is
        // 0xFFFFFFFF. Entries from `channels` on are not compared.
        std::array<uint32_t, 4> expected;
        bool with_depth;
    };
    using F = wgpu::TextureFormat;
    // 16777217 is 2^24 + 1, the first integer a float cannot hold; a clear that passed through
    // floats would store 16777216. 33554431 and 4000000001 would be rounded as well. The limits of
    // the signed and unsigned ranges check that the conversion neither wraps nor saturates early.
    const Case cases[] = {
        {"rgba32uint",
         F::RGBA32Uint,
         4,
         {16777217.0, 4294967295.0, 123456789.0, 7.0},
         {16777217u, 4294967295u, 123456789u, 7u},
         false},
        {"rgba32sint",
         F::RGBA32Sint,
         4,
         {-16777217.0, 2147483647.0, -2147483648.0, -1.0},
         {static_cast<uint32_t>(-16777217), 2147483647u, 0x80000000u, 0xFFFFFFFFu},
         false},
        {"rg32uint with a depth attachment",
         F::RG32Uint,
         2,
         {4000000001.0, 33554431.0, 0, 0},
         {4000000001u, 33554431u, 0, 0},
         true},
        {"r32sint",
         F::R32Sint,
         1,
         {-33554433.0, 0, 0, 0},
         {static_cast<uint32_t>(-33554433), 0, 0, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wgpu::Extent3D size = {5, 3, 1};
        wgpu::Texture texture = MakeTexture(
            c.format, size, wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc);
        wgpu::Texture depth;
        // A pipeline has to match the depth format of the pass it draws in, so this case needs a
        // clear pipeline that allows for the attachment.
        if (c.with_depth) {
            depth = MakeTexture(wgpu::TextureFormat::Depth24PlusStencil8, size,
                                wgpu::TextureUsage::RenderAttachment);
        }
        utils::RenderPassDescriptorWithDefaults descriptor(
            {texture.CreateView()}, c.with_depth ? depth.CreateView() : wgpu::TextureView());
        descriptor.colorAttachmentStates[0].clearValue = c.value;
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&descriptor);
        // The pass ends without a draw of the test's own, so whatever the texture holds comes from
        // the clear.
        pass.End();
        Submit(encoder);
        ExpectNoErrors();
        EXPECT_FALSE(Store()->bigIntegerClearPipelines.empty());

        std::vector<uint8_t> got =
            ReadTexels(texture, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4 * c.channels);
        std::vector<uint8_t> expected;
        for (uint32_t texel = 0; texel < size.width * size.height; ++texel) {
            for (uint32_t channel = 0; channel < c.channels; ++channel) {
                for (uint32_t b = 0; b < 4; ++b) {
                    // Takes the channel's lowest byte first, as it lies in memory. 16777217 is
                    // 0x01000001 and gives the bytes 01 00 00 01.
                    expected.push_back(static_cast<uint8_t>(c.expected[channel] >> (8 * b)));
                }
            }
        }
        EXPECT_EQ(got, expected);
    }
}

// Only the attachments with big integers are cleared by the draw; the others keep their own
// clears, and a big-integer attachment that loads keeps its contents.
TEST_F(BigIntegerClearTest, OtherAttachmentsKeepTheirOwnLoadOps) {
    const wgpu::Extent3D size = {3, 2, 1};
    const wgpu::TextureUsage usage = wgpu::TextureUsage::RenderAttachment |
                                     wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst;
    // Three attachments with different needs: an integer one to clear by the draw, a normalized
    // one with an ordinary clear, and an integer one that loads. The clearing draw has all three
    // bound and may change the first alone.
    wgpu::Texture big = MakeTexture(wgpu::TextureFormat::RGBA32Uint, size, usage);
    wgpu::Texture plain = MakeTexture(wgpu::TextureFormat::RGBA8Unorm, size, usage);
    wgpu::Texture loaded = MakeTexture(wgpu::TextureFormat::R32Uint, size, usage);
    std::vector<uint8_t> loaded_texels;
    for (uint32_t i = 0; i < size.width * size.height * 4; ++i) {
        loaded_texels.push_back(static_cast<uint8_t>(i * 11 + 3));
    }
    WriteTexels(loaded, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4, loaded_texels);

    // The big-integer attachment sits in slot 1, between the others, so a draw that wrote to slot
    // 0 or to each slot would spoil `plain` or `loaded`.
    utils::RenderPassDescriptorWithDefaults descriptor(
        {plain.CreateView(), big.CreateView(), loaded.CreateView()});
    descriptor.colorAttachmentStates[0].clearValue = {0.0, 1.0, 0.0, 1.0};
    // Of these, 4294967295 and 16777219 have no exact 32-bit float, so a clear through floats
    // would change them.
    descriptor.colorAttachmentStates[1].clearValue = {4294967295.0, 16777219.0, 1.0, 3000000000.0};
    descriptor.colorAttachmentStates[2].loadOp = wgpu::LoadOp::Load;
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&descriptor);
    pass.End();
    Submit(encoder);
    ExpectNoErrors();

    std::vector<uint8_t> expected_plain;
    std::vector<uint8_t> expected_big;
    const uint32_t big_value[4] = {4294967295u, 16777219u, 1u, 3000000000u};
    for (uint32_t texel = 0; texel < size.width * size.height; ++texel) {
        // The unorm clear colour (0, 1, 0, 1) is stored as 0 and 255.
        expected_plain.insert(expected_plain.end(), {0, 255, 0, 255});
        for (uint32_t channel : big_value) {
            for (uint32_t b = 0; b < 4; ++b) {
                expected_big.push_back(static_cast<uint8_t>(channel >> (8 * b)));
            }
        }
    }
    EXPECT_EQ(ReadTexels(plain, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4), expected_plain);
    EXPECT_EQ(ReadTexels(big, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 16), expected_big);
    EXPECT_EQ(ReadTexels(loaded, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4), loaded_texels);
}

// A view of layer 1 and level 1 is cleared by a draw of its own size; the rest of the texture
// keeps what was written.
TEST_F(BigIntegerClearTest, ViewsOfOtherLayersAndLevels) {
    const wgpu::Extent3D size = {5, 3, 2};
    wgpu::Texture texture =
        MakeTexture(wgpu::TextureFormat::R32Uint, size,
                    wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc |
                        wgpu::TextureUsage::CopyDst,
                    wgpu::TextureDimension::e2D, 2);
    // Level 1 of the 5x3 texture: 5 / 2 and 3 / 2 rounded down, with both layers.
    const wgpu::Extent3D level1 = {2, 1, 2};
    std::vector<uint8_t> level0_texels;
    for (uint32_t i = 0; i < size.width * size.height * size.depthOrArrayLayers * 4; ++i) {
        level0_texels.push_back(static_cast<uint8_t>(i * 5 + 1));
    }
    std::vector<uint8_t> level1_texels;
    for (uint32_t i = 0; i < level1.width * level1.height * level1.depthOrArrayLayers * 4; ++i) {
        level1_texels.push_back(static_cast<uint8_t>(i * 9 + 2));
    }
    WriteTexels(texture, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4, level0_texels);
    WriteTexels(texture, wgpu::TextureAspect::All, 1, {0, 0, 0}, level1, 4, level1_texels);

    // Selects the last layer of the smaller level. A draw sized after level 0, or aimed at layer
    // 0, would not give the expected bytes.
    wgpu::TextureViewDescriptor view;
    view.dimension = wgpu::TextureViewDimension::e2D;
    view.baseMipLevel = 1;
    view.mipLevelCount = 1;
    view.baseArrayLayer = 1;
    view.arrayLayerCount = 1;
    utils::RenderPassDescriptorWithDefaults descriptor({texture.CreateView(&view)});
    descriptor.colorAttachmentStates[0].clearValue = {3000000001.0, 0, 0, 0};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&descriptor);
    pass.End();
    Submit(encoder);
    ExpectNoErrors();

    std::vector<uint8_t> expected = level1_texels;
    const uint32_t cleared = 3000000001u;
    for (uint32_t texel = 0; texel < level1.width * level1.height; ++texel) {
        // Layer 1 begins after the 2 * 1 texels of layer 0, so the two cleared texels start at
        // bytes 8 and 12. Bytes 0 to 7 keep the upload.
        size_t at = (level1.width * level1.height + texel) * 4;
        for (uint32_t b = 0; b < 4; ++b) {
            expected[at + b] = static_cast<uint8_t>(cleared >> (8 * b));
        }
    }
    EXPECT_EQ(ReadTexels(texture, wgpu::TextureAspect::All, 1, {0, 0, 0}, level1, 4), expected);
    EXPECT_EQ(ReadTexels(texture, wgpu::TextureAspect::All, 0, {0, 0, 0}, size, 4), level0_texels);
}

// Indirect draw and dispatch validation

class IndirectValidationTest : public BlitPathTest {
  protected:
    /// Draws a triangle over the whole R8Unorm target, in white, from any three vertex indices in
    /// a row: a pass's scissor picks the pixel a draw lights.
    wgpu::RenderPipeline MakeScissorDrawPipeline() {
        // Taking the index modulo 3 lets three indices in a row name each corner once, whichever
        // comes first. Indices 2, 0, 1 give the same triangle in a rotated order, and vertices 3,
        // 4, 5 map to 0, 1, 2.
        const char* wgsl = R"(
            @vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
                var corners = array(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
                return vec4f(corners[index % 3u], 0.0, 1.0);
            }
            @fragment fn fs() -> @location(0) vec4f {
                return vec4f(1.0, 1.0, 1.0, 1.0);
            })";
        utils::RenderPipelineDescriptorWithDefaults descriptor;
        descriptor.vertex.module = utils::CreateShaderModule(device, wgsl);
        descriptor.vertex.entryPoint = "vs";
        descriptor.fragmentState.module = descriptor.vertex.module;
        descriptor.fragmentState.entryPoint = "fs";
        descriptor.colorTargets[0].format = wgpu::TextureFormat::R8Unorm;
        return device.CreateRenderPipeline(&descriptor);
    }
};

// Each draw covers the whole target through one pixel's scissor: a pixel is lit exactly when its
// draw drew. Draws with a first instance other than 0 (the feature is off) or reaching past the
// index buffer draw nothing; the others draw, wherever their parameters lie in the buffer.
TEST_F(IndirectValidationTest, InvalidIndirectDrawsDrawNothing) {
    struct Draw {
        const char* name;
        bool indexed;
        // In WebGPU's order: vertex count, instance count, first vertex, first instance; or, when
        // indexed, index count, instance count, first index, base vertex, first instance. That
        // makes 16 or 20 bytes.
        std::vector<uint32_t> parameters;
        bool draws;
    };
    // The index buffer has five entries. Three indices from 2 end at 5 and fit, while three from 3
    // end at 6 and do not. A first index of 6 is already past the end, where 5 - 6 in unsigned
    // arithmetic would wrap to a huge count. The base vertex is added after the index is fetched,
    // so 3 is no reason to reject a draw.
    const std::vector<Draw> draws = {
        {"valid", false, {3, 1, 0, 0}, true},
        {"first instance 1", false, {3, 1, 0, 1}, false},
        {"valid, two instances", false, {3, 2, 0, 0}, true},
        {"indexed, valid", true, {3, 1, 0, 0, 0}, true},
        {"indexed, one index too many", true, {6, 1, 0, 0, 0}, false},
        {"indexed, first index 3 of 5, count 3", true, {3, 1, 3, 0, 0}, false},
        {"indexed, first index past the end", true, {3, 1, 6, 0, 0}, false},
        {"indexed, first instance 1", true, {3, 1, 0, 0, 1}, false},
        {"indexed, the last three indices", true, {3, 1, 2, 0, 0}, true},
        {"indexed, base vertex 3", true, {3, 1, 0, 3, 0}, true},
    };
    const uint32_t width = static_cast<uint32_t>(draws.size());
    // The parameters one word apart from the last, so that offsets are not 16-byte aligned.
    std::vector<uint32_t> words = {0xDEAD};
    std::vector<uint64_t> offsets;
    for (const Draw& draw : draws) {
        // Recorded before the draw's words are appended. The leading word puts the first draw at
        // byte 4, and the next ones at 20, 36 and 52; after the first indexed draw, which is 20
        // bytes long, comes 72.
        offsets.push_back(words.size() * 4);
        words.insert(words.end(), draw.parameters.begin(), draw.parameters.end());
    }
    wgpu::Buffer indirect =
        utils::CreateBufferFromData(device, words.data(), words.size() * 4,
                                    wgpu::BufferUsage::Indirect | wgpu::BufferUsage::CopySrc);
    // Any three indices in a row make the same triangle.
    const uint32_t indices[5] = {0, 1, 2, 0, 1};
    wgpu::Buffer index_buffer =
        utils::CreateBufferFromData(device, indices, sizeof(indices), wgpu::BufferUsage::Index);

    wgpu::RenderPipeline pipeline = MakeScissorDrawPipeline();

    wgpu::Texture target =
        MakeTexture(wgpu::TextureFormat::R8Unorm, {width, 1, 1},
                    wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc);
    utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
    // Black everywhere, so a pixel whose draw was dropped reads as 0.
    pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 0, 0};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetIndexBuffer(index_buffer, wgpu::IndexFormat::Uint32, 0, sizeof(indices));
    for (uint32_t i = 0; i < width; ++i) {
        // Pixel i belongs to draw i alone. Without the scissor, each triangle would cover the
        // whole target and one valid draw would hide all the dropped ones.
        pass.SetScissorRect(i, 0, 1, 1);
        if (draws[i].indexed) {
            pass.DrawIndexedIndirect(indirect, offsets[i]);
        } else {
            pass.DrawIndirect(indirect, offsets[i]);
        }
    }
    pass.End();
    Submit(encoder);
    ExpectNoErrors();
    EXPECT_NE(Store()->renderValidationPipeline, nullptr);

    std::vector<uint8_t> pixels =
        ReadTexels(target, wgpu::TextureAspect::All, 0, {0, 0, 0}, {width, 1, 1}, 1);
    for (uint32_t i = 0; i < width; ++i) {
        SCOPED_TRACE(draws[i].name);
        // White in R8Unorm is 255. Instances and repeated draws cannot add to it, so the
        // two-instance draw gives the same value as the others.
        EXPECT_EQ(pixels[i], draws[i].draws ? 255 : 0);
    }
    // The validation reads the caller's parameters and leaves them as they were.
    EXPECT_EQ(Read<uint32_t>(indirect, 0, words.size()), words);
}

// Many draws in two passes, more than one workgroup of the validation each, from one buffer and
// from two: the k-th draw of a pass lights pixel k of that pass's row exactly when it is valid.
TEST_F(IndirectValidationTest, BatchesOfDrawsAcrossPassesAndBuffers) {
    constexpr uint32_t kDraws = 70;
    wgpu::RenderPipeline pipeline = MakeScissorDrawPipeline();
    const uint32_t indices[6] = {0, 1, 2, 0, 1, 2};
    wgpu::Buffer index_buffer =
        utils::CreateBufferFromData(device, indices, sizeof(indices), wgpu::BufferUsage::Index);

    // Buffer A holds every draw's indexed parameters, buffer B every draw's plain ones; draw k
    // of pass p is valid unless (k + p) % 3 == 0 (a first index past the end, or a first
    // instance of 1).
    auto valid = [](uint32_t pass, uint32_t k) { return (k + pass) % 3 != 0; };
    std::vector<uint32_t> indexed;
    std::vector<uint32_t> plain;
    // Each buffer gets an entry for each of the 2 * 70 draws, pass 0 first, whether or not that
    // draw uses it. Buffer A has 140 * 20 = 2800 bytes and buffer B has 140 * 16 = 2240.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t k = 0; k < kDraws; ++k) {
            // With six indices and a count of 3, the first index may be 0 to 3, and `k % 4` stays
            // in that range. `4 + k % 3` gives 4, 5 or 6, and each of them runs past the end.
            uint32_t first_index = valid(pass, k) ? k % 4 : 4 + k % 3;
            indexed.insert(indexed.end(), {3, 1, first_index, 0, 0});
            plain.insert(plain.end(), {3, 1, 0, valid(pass, k) ? 0u : 1u});
        }
    }
    wgpu::Buffer a = utils::CreateBufferFromData(device, indexed.data(), indexed.size() * 4,
                                                 wgpu::BufferUsage::Indirect);
    wgpu::Buffer b = utils::CreateBufferFromData(device, plain.data(), plain.size() * 4,
                                                 wgpu::BufferUsage::Indirect);

    wgpu::Texture target =
        MakeTexture(wgpu::TextureFormat::R8Unorm, {kDraws, 2, 1},
                    wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc);
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    for (uint32_t pass_index = 0; pass_index < 2; ++pass_index) {
        utils::RenderPassDescriptorWithDefaults pass_descriptor({target.CreateView()});
        // The second pass loads, because a second clear would wipe the row that the first pass has
        // drawn.
        pass_descriptor.colorAttachmentStates[0].loadOp =
            pass_index == 0 ? wgpu::LoadOp::Clear : wgpu::LoadOp::Load;
        pass_descriptor.colorAttachmentStates[0].clearValue = {0, 0, 0, 0};
        wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&pass_descriptor);
        pass.SetPipeline(pipeline);
        pass.SetIndexBuffer(index_buffer, wgpu::IndexFormat::Uint32, 0, sizeof(indices));
        for (uint32_t k = 0; k < kDraws; ++k) {
            pass.SetScissorRect(k, pass_index, 1, 1);
            // The draw's number in both buffers. Draw 5 of pass 1 is number 75, at byte 75 * 20 =
            // 1500 of A. Offsets thus differ between the passes, and a mix-up of their batches
            // changes which pixels are lit.
            uint64_t draw = pass_index * kDraws + k;
            // Pass 0 alternates the buffers; pass 1 draws only from A.
            if (pass_index == 0 && k % 2 == 1) {
                pass.DrawIndirect(b, draw * 16);
            } else {
                pass.DrawIndexedIndirect(a, draw * 20);
            }
        }
        pass.End();
    }
    Submit(encoder);
    ExpectNoErrors();

    std::vector<uint8_t> pixels =
        ReadTexels(target, wgpu::TextureAspect::All, 0, {0, 0, 0}, {kDraws, 2, 1}, 1);
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t k = 0; k < kDraws; ++k) {
            SCOPED_TRACE(::testing::Message() << "pass " << pass << ", draw " << k);
            // Since (k + pass) % 3 shifts by one from row to row, results that were taken from the
            // other pass would not match.
            EXPECT_EQ(pixels[pass * kDraws + k], valid(pass, k) ? 255 : 0);
        }
    }
}

// Each dispatch adds its workgroups to its own counter and records the counts the shader saw; a
// count above the limit runs no workgroup at all.
TEST_F(IndirectValidationTest, DispatchesOverTheLimitRunNothing) {
    // Asks the device, as its limit may be higher than the default. `limit + 1` is then the
    // smallest count that must be refused.
    const uint32_t limit = [&] {
        wgpu::SupportedLimits limits;
        device.GetLimits(&limits);
        return limits.limits.maxComputeWorkgroupsPerDimension;
    }();
    struct Dispatch {
        std::array<uint32_t, 3> counts;
        bool runs;
    };
    // A count of 0 is valid and starts no workgroup, so {0, 5, 5} and {limit, 1, 0} are marked as
    // running though their product is 0. Each dimension goes over the limit in one case, the third
    // with the largest 32-bit value.
    const std::vector<Dispatch> dispatches = {
        {{2, 3, 1}, true},     {{limit + 1, 1, 1}, false}, {{1, 1, 0xFFFFFFFFu}, false},
        {{1, 2, 2}, true},     {{1, limit + 1, 1}, false}, {{0, 5, 5}, true},
        {{limit, 1, 0}, true},
    };
    // The extra first word puts the first dispatch at byte 4, and the following ones 12 bytes
    // apart.
    std::vector<uint32_t> words = {0xDEAD};
    std::vector<uint64_t> offsets;
    for (const Dispatch& dispatch : dispatches) {
        offsets.push_back(words.size() * 4);
        words.insert(words.end(), dispatch.counts.begin(), dispatch.counts.end());
    }
    wgpu::Buffer indirect =
        utils::CreateBufferFromData(device, words.data(), words.size() * 4,
                                    wgpu::BufferUsage::Indirect | wgpu::BufferUsage::CopySrc);
    // A vec3u is aligned to 16 bytes, so `counts` starts at byte 16, which is word 4, and the
    // struct takes 32 bytes. The counter is atomic because the workgroups of a dispatch may run at
    // the same time, while they all store the same `counts`.
    const char* wgsl = R"(
        struct Record { workgroups : atomic<u32>, counts : vec3u }
        @group(0) @binding(0) var<storage, read_write> record : Record;
        @compute @workgroup_size(1) fn main(@builtin(num_workgroups) counts : vec3u) {
            atomicAdd(&record.workgroups, 1u);
            record.counts = counts;
        })";
    wgpu::ComputePipeline pipeline = MakeComputePipeline(wgsl);
    // The offset of a storage binding has to be a multiple of the device's alignment, which is 256
    // by default. Records are therefore 256 bytes apart although each is 32 long.
    constexpr uint64_t kStride = 256;
    wgpu::Buffer records = MakeStorage(std::vector<uint32_t>(dispatches.size() * kStride / 4, 0));
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(pipeline);
    std::vector<wgpu::BindGroup> groups;
    for (size_t i = 0; i < dispatches.size(); ++i) {
        groups.push_back(utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0),
                                              {{0, records, i * kStride, 32}}));
        pass.SetBindGroup(0, groups.back(), 0, nullptr);
        pass.DispatchWorkgroupsIndirect(indirect, offsets[i]);
    }
    pass.End();
    Submit(encoder);
    ExpectNoErrors();
    EXPECT_NE(Store()->dispatchIndirectValidationPipeline, nullptr);

    for (size_t i = 0; i < dispatches.size(); ++i) {
        const Dispatch& d = dispatches[i];
        SCOPED_TRACE(::testing::Message()
                     << "dispatch " << d.counts[0] << " " << d.counts[1] << " " << d.counts[2]);
        std::vector<uint32_t> record = Read<uint32_t>(records, i * kStride, 8);
        // Worked out in 64 bits, so the product of three counts is not cut off at 32. A refused
        // dispatch and one with a zero count both expect 0.
        uint64_t workgroups = d.runs ? uint64_t{d.counts[0]} * d.counts[1] * d.counts[2] : 0;
        EXPECT_EQ(record[0], workgroups);
        std::vector<uint32_t> counts = {record[4], record[5], record[6]};
        // The shader records the counts, so they appear only if at least one workgroup ran;
        // otherwise the record still holds the zeros it was created with.
        if (workgroups != 0) {
            EXPECT_EQ(counts, std::vector<uint32_t>(d.counts.begin(), d.counts.end()));
        } else {
            EXPECT_EQ(counts, std::vector<uint32_t>(3, 0));
        }
    }
    EXPECT_EQ(Read<uint32_t>(indirect, 0, words.size()), words);
}

// Copies for the browser

/// The copies for the browser of the 3x3 texels at (1, 1) of a 5x4 source into (2, 0) of a 6x4
/// destination, and their check against the host's colour maths.
class CopyForBrowserTest : public BlitPathTest {
  protected:
    // sRGB decoding and encoding, and a gamut matrix from sRGB to Display P3.
    static constexpr float kDecode[7] = {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f,
                                         0,    0};
    // The transfer parameters are an exponent, a scale and an offset inside the power, a slope and
    // a threshold for the linear part, and two offsets. 1.13711 is 1.055 to the power 2.4, so
    // (1.13711 x)^(1/2.4) equals 1.055 x^(1/2.4), from which 0.055 is then taken.
    static constexpr float kEncode[7] = {1 / 2.4f, 1.13711f, 0, 12.92f, 0.0031308f, -0.055f, 0};
    // Stored column by column: the first three numbers say what source red adds to red, green and
    // blue. The three factors of an output channel sum to about 1, such as 0.8225 + 0.1774 + 0 =
    // 0.9999 for red, which keeps white white.
    static constexpr float kMatrix[9] = {0.8225f, 0.0332f, 0.0171f, 0.1774f, 0.9669f,
                                         0.0724f, 0.0f,    0.0f,    0.9108f};
    const wgpu::Extent3D source_size = {5, 4, 1};
    const wgpu::Extent3D destination_size = {6, 4, 1};
    const wgpu::Origin3D source_origin = {1, 1, 0};
    const wgpu::Origin3D destination_origin = {2, 0, 0};
    // Covers columns 2 to 4 and rows 0 to 2 of the destination. Columns 0, 1 and 5 and row 3 stay
    // uncopied and are expected to be zero.
    const wgpu::Extent3D copy = {3, 3, 1};

    /// The source's RGBA8 texels: premultiplied-looking colours, each channel no more than
    /// alpha, some alphas 0.
    std::vector<uint8_t> SourceTexels() const {
        std::vector<uint8_t> texels;
        for (uint32_t y = 0; y < source_size.height; ++y) {
            for (uint32_t x = 0; x < source_size.width; ++x) {
                // Alpha is 0 where x + y leaves 3 modulo 4. That includes (2, 1), inside the
                // copied region, where dividing by alpha needs care. Elsewhere it falls with the
                // distance from the corner and wraps in a byte: at (3, 3), 255 - 333 becomes 178.
                uint8_t alpha = static_cast<uint8_t>((x + y) % 4 == 3 ? 0 : 255 - 37 * (x + 2 * y));
                // The fraction k / 6 with k from 0 to 6 is at most 1, which keeps the channel
                // within alpha; the next two lines do the same with quarters and halves. At (1, 1)
                // alpha is 255 - 111 = 144, and the colours are 144 * 4 / 6 = 96, 144 * 1 / 4 = 36
                // and 144 * 2 / 2 = 144.
                texels.push_back(static_cast<uint8_t>(alpha * ((x * 3 + y) % 7) / 6));
                texels.push_back(static_cast<uint8_t>(alpha * ((x + y * 5) % 5) / 4));
                texels.push_back(static_cast<uint8_t>(alpha * ((x * 2 + y * 3) % 3) / 2));
                texels.push_back(alpha);
            }
        }
        return texels;
    }

    /// A destination whose level `mip` is 6x4, with `layers` layers.
    wgpu::Texture MakeDestination(wgpu::TextureFormat format,
                                  uint32_t mip = 0,
                                  uint32_t layers = 1) {
        // Shifting the size up by `mip` makes the level come out at exactly 6x4. For mip 1 the
        // base is 12x8 and the texture has two levels. RenderAttachment is there because the copy
        // draws into the destination.
        return MakeTexture(format,
                           {destination_size.width << mip, destination_size.height << mip, layers},
                           wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst |
                               wgpu::TextureUsage::RenderAttachment,
                           wgpu::TextureDimension::e2D, mip + 1);
    }

    static wgpu::CopyTextureForBrowserOptions Options(wgpu::AlphaMode source_alpha,
                                                      wgpu::AlphaMode destination_alpha,
                                                      bool conversion,
                                                      bool flip_y) {
        wgpu::CopyTextureForBrowserOptions options;
        options.flipY = flip_y;
        options.srcAlphaMode = source_alpha;
        options.dstAlphaMode = destination_alpha;
        options.needsColorSpaceConversion = conversion;
        // The options keep pointers to these arrays. The arrays are static, so the pointers stay
        // valid after the struct is returned. Without a conversion the pointers keep their default
        // values.
        if (conversion) {
            options.srcTransferFunctionParameters = kDecode;
            options.conversionMatrix = kMatrix;
            options.dstTransferFunctionParameters = kEncode;
        }
        return options;
    }

    /// Checks every texel of the destination: the copied ones against the host's colour maths of
    /// the source texels, the others still 0.
    void CheckDestination(const wgpu::Texture& destination,
                          wgpu::TextureFormat format,
                          const wgpu::CopyTextureForBrowserOptions& options,
                          uint32_t mip = 0,
                          uint32_t layer = 0) {
        using F = wgpu::TextureFormat;
        const std::vector<uint8_t> texels = SourceTexels();
        // Works out which conversion steps the options and the destination format call for, and
        // the curve for an sRGB destination. The colour arithmetic itself is left to
        // ReferenceTransform on the host.
        CopyForBrowserUniforms uniforms = ComputeCopyForBrowserUniforms(
            *reinterpret_cast<const WGPUCopyTextureForBrowserOptions*>(&options),
            {source_size.width, source_size.height}, {source_origin.x, source_origin.y},
            {copy.width, copy.height, 1}, static_cast<WGPUTextureFormat>(format));
        // Four bytes for the 8-bit formats; the two float formats are told apart below by their
        // size of 16 and 8.
        uint32_t texel_bytes = 4;
        if (format == F::RGBA32Float) {
            texel_bytes = 16;
        } else if (format == F::RGBA16Float) {
            texel_bytes = 8;
        }
        std::vector<uint8_t> got = ReadTexels(destination, wgpu::TextureAspect::All, mip,
                                              {0, 0, layer}, destination_size, texel_bytes);
        for (uint32_t y = 0; y < destination_size.height; ++y) {
            for (uint32_t x = 0; x < destination_size.width; ++x) {
                SCOPED_TRACE(::testing::Message() << "texel " << x << ", " << y);
                const uint8_t* bytes = got.data() + (y * destination_size.width + x) * texel_bytes;
                // Holds floats for the float formats but raw byte values from 0 to 255 for the
                // 8-bit ones, so the comparisons for the latter scale the expected value by 255.
                std::array<double, 4> value = {};
                for (int i = 0; i < 4; ++i) {
                    if (texel_bytes == 16) {
                        float f;
                        std::memcpy(&f, bytes + 4 * i, 4);
                        value[i] = f;
                    } else if (texel_bytes == 8) {
                        uint16_t h;
                        std::memcpy(&h, bytes + 2 * i, 2);
                        value[i] = HalfToDouble(h);
                    } else {
                        value[i] = bytes[i];
                    }
                }
                // Puts the bytes into red, green, blue order, which is the order of the expected
                // values.
                if (format == F::BGRA8Unorm) {
                    std::swap(value[0], value[2]);
                }
                // There is no lower bound on y because the destination origin has y = 0.
                bool inside = x >= destination_origin.x && x < destination_origin.x + copy.width &&
                              y < destination_origin.y + copy.height;
                if (!inside) {
                    EXPECT_EQ(value, (std::array<double, 4>{}));
                    continue;
                }
                uint32_t sx = source_origin.x + (x - destination_origin.x);
                uint32_t row = y - destination_origin.y;
                // The flip mirrors rows inside the copied rectangle, not in the whole source. With
                // three rows from source row 1, destination row 0 reads row 1 + 2 = 3, and row 2
                // reads row 1.
                uint32_t sy = source_origin.y + (options.flipY ? copy.height - 1 - row : row);
                const uint8_t* in = texels.data() + (sy * source_size.width + sx) * 4;
                // The source bytes become fractions of 255, as a shader would sample them. For a
                // BGRA source the texels here are still in RGBA order, which matches what sampling
                // returns.
                std::array<double, 4> expected = testing_utils::ReferenceTransform(
                    {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, in[3] / 255.0},
                    uniforms.stepsMask, kMatrix, kDecode, kEncode,
                    uniforms.gammaDecodingForDstSrgbParams);
                for (int i = 0; i < 4; ++i) {
                    SCOPED_TRACE(i);
                    if (texel_bytes == 16) {
                        // The absolute part covers values near 0 and the relative part the larger
                        // ones, where the rounding of 32-bit shader arithmetic grows with the
                        // value.
                        EXPECT_NEAR(value[i], expected[i], 1e-5 + 1e-5 * std::fabs(expected[i]));
                    } else if (texel_bytes == 8) {
                        // Half floats from 1 to 2 are 1/1024 apart, so storing a result can move
                        // it by nearly as much as this tolerance.
                        EXPECT_NEAR(value[i], expected[i],
                                    1e-3 * std::max(1.0, std::fabs(expected[i])));
                    } else if (format == F::RGBA8UnormSrgb && i < 3) {
                        // The shader decodes to linear; the format's encoding brings the byte
                        // back, to within the rounding of the two steps.
                        EXPECT_NEAR(value[i], SrgbEncode(std::clamp(expected[i], 0.0, 1.0)) * 255.0,
                                    1.0);
                    } else {
                        // A unorm format clamps to 0 to 1 and rounds to the nearest step, which is
                        // off by at most half a unit; the small addition is for the shader's
                        // arithmetic.
                        EXPECT_NEAR(value[i], std::clamp(expected[i], 0.0, 1.0) * 255.0,
                                    0.5 + 1e-3);
                    }
                }
            }
        }
    }
};

TEST_F(CopyForBrowserTest, ColoursMatchAHostImplementationOfTheConversions) {
    struct Case {
        const char* name;
        wgpu::TextureFormat source_format;
        wgpu::TextureFormat destination_format;
        wgpu::AlphaMode source_alpha;
        wgpu::AlphaMode destination_alpha;
        bool conversion;
        bool flip_y;
        uint32_t source_mip = 0;
    };
    using F = wgpu::TextureFormat;
    using M = wgpu::AlphaMode;
    // Float destinations show the result of the colour steps without clamping or 8-bit rounding,
    // so most conversions are checked there. The 8-bit cases then add the storage format's own
    // encoding and channel order.
    const Case cases[] = {
        {"plain copy", F::RGBA8Unorm, F::RGBA32Float, M::Premultiplied, M::Premultiplied, false,
         false},
        {"flip", F::RGBA8Unorm, F::RGBA32Float, M::Premultiplied, M::Premultiplied, false, true},
        {"unpremultiply", F::RGBA8Unorm, F::RGBA32Float, M::Premultiplied, M::Unpremultiplied,
         false, false},
        {"premultiply, flip", F::BGRA8Unorm, F::RGBA32Float, M::Unpremultiplied, M::Premultiplied,
         false, true},
        {"opaque source", F::RGBA8Unorm, F::RGBA16Float, M::Opaque, M::Unpremultiplied, false,
         false},
        {"colour space conversion", F::RGBA8Unorm, F::RGBA32Float, M::Premultiplied,
         M::Premultiplied, true, false},
        {"conversion, unpremultiplied to premultiplied", F::RGBA8Unorm, F::RGBA32Float,
         M::Unpremultiplied, M::Premultiplied, true, true},
        {"to an sRGB format", F::RGBA8Unorm, F::RGBA8UnormSrgb, M::Premultiplied,
         M::Unpremultiplied, false, false},
        {"to rgba8unorm", F::RGBA8Unorm, F::RGBA8Unorm, M::Unpremultiplied, M::Premultiplied, true,
         false},
        {"to bgra8unorm", F::RGBA8Unorm, F::BGRA8Unorm, M::Premultiplied, M::Premultiplied, false,
         true},
        {"from mip 1", F::RGBA8Unorm, F::RGBA32Float, M::Premultiplied, M::Unpremultiplied, false,
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copied level is 5x4 whichever it is.
        wgpu::Texture source =
            MakeTexture(c.source_format,
                        {source_size.width << c.source_mip, source_size.height << c.source_mip, 1},
                        wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst |
                            wgpu::TextureUsage::TextureBinding,
                        wgpu::TextureDimension::e2D, c.source_mip + 1);
        std::vector<uint8_t> stored = SourceTexels();
        // Swapping red and blue turns the RGBA bytes into the memory order of BGRA8. Sampling then
        // yields the same colours as from an RGBA source, and one reference serves both.
        if (c.source_format == F::BGRA8Unorm) {
            for (size_t i = 0; i < stored.size(); i += 4) {
                std::swap(stored[i], stored[i + 2]);
            }
        }
        WriteTexels(source, wgpu::TextureAspect::All, c.source_mip, {0, 0, 0}, source_size, 4,
                    stored);
        wgpu::Texture destination = MakeDestination(c.destination_format);
        wgpu::ImageCopyTexture from =
            utils::MakeImageCopyTexture(source, c.source_mip, source_origin);
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(destination, 0, destination_origin);
        wgpu::CopyTextureForBrowserOptions options =
            Options(c.source_alpha, c.destination_alpha, c.conversion, c.flip_y);
        // The copy is a queue operation, so there is no encoder to submit and its result can be
        // read right after.
        queue.CopyTextureForBrowser(&from, &to, &copy, &options);
        ExpectNoErrors();
        CheckDestination(destination, c.destination_format, options);
    }
    EXPECT_FALSE(Store()->copyForBrowserPipelines.empty());
}

// Copies into a layer and a level other than the first draw into that subresource only.
TEST_F(CopyForBrowserTest, DestinationLayersAndLevels) {
    wgpu::Texture source = MakeTexture(wgpu::TextureFormat::RGBA8Unorm, source_size,
                                       wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst |
                                           wgpu::TextureUsage::TextureBinding);
    WriteTexels(source, wgpu::TextureAspect::All, 0, {0, 0, 0}, source_size, 4, SourceTexels());
    wgpu::CopyTextureForBrowserOptions options =
        Options(wgpu::AlphaMode::Premultiplied, wgpu::AlphaMode::Unpremultiplied, true, true);
    // Both rounds write layer 1 of three. The second one does so at level 1 of a 12x8 texture,
    // whose copied level is again 6x4.
    for (uint32_t mip : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "level " << mip);
        wgpu::Texture destination = MakeDestination(wgpu::TextureFormat::RGBA32Float, mip, 3);
        wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(source, 0, source_origin);
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(
            destination, mip, {destination_origin.x, destination_origin.y, 1});
        queue.CopyTextureForBrowser(&from, &to, &copy, &options);
        ExpectNoErrors();
        CheckDestination(destination, wgpu::TextureFormat::RGBA32Float, options, mip, 1);
        // Layers 0 and 2 were not written by anything, so they must still read as zeros. A draw
        // into a view that covers more than layer 1 would show here.
        for (uint32_t layer : {0u, 2u}) {
            SCOPED_TRACE(::testing::Message() << "layer " << layer);
            std::vector<uint8_t> untouched = ReadTexels(destination, wgpu::TextureAspect::All, mip,
                                                        {0, 0, layer}, destination_size, 16);
            EXPECT_EQ(untouched, std::vector<uint8_t>(untouched.size(), 0));
        }
    }
}

// An external texture of one RGBA plane, whose own conversions are the identity, is copied as
// the texture would be.
TEST_F(CopyForBrowserTest, ExternalTexturesCopyLikeTheirPlane) {
    wgpu::Texture plane =
        MakeTexture(wgpu::TextureFormat::RGBA8Unorm, source_size,
                    wgpu::TextureUsage::CopyDst | wgpu::TextureUsage::TextureBinding);
    WriteTexels(plane, wgpu::TextureAspect::All, 0, {0, 0, 0}, source_size, 4, SourceTexels());
    const float identity_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // An exponent and a scale of 1 with zeros elsewhere make the curve (1 * x + 0)^1 + 0 = x for x
    // of at least 0, so neither decoding nor encoding changes a colour.
    const float identity_transfer[7] = {1, 1, 0, 0, 0, 0, 0};
    wgpu::ExternalTextureDescriptor descriptor;
    descriptor.plane0 = plane.CreateView();
    // The visible part is the whole plane, so the origin used for the copy below means the same
    // texel in the external texture as in the plane.
    descriptor.visibleSize = {source_size.width, source_size.height};
    descriptor.gamutConversionMatrix = identity_matrix;
    descriptor.srcTransferFunctionParameters = identity_transfer;
    descriptor.dstTransferFunctionParameters = identity_transfer;
    wgpu::ExternalTexture external = device.CreateExternalTexture(&descriptor);
    // Checked here as well, so that an error in creating the external texture is not blamed on the
    // first copy.
    ExpectNoErrors();

    struct Case {
        const char* name;
        wgpu::TextureFormat destination_format;
        wgpu::CopyTextureForBrowserOptions options;
    };
    using F = wgpu::TextureFormat;
    using M = wgpu::AlphaMode;
    const Case cases[] = {
        {"plain copy", F::RGBA32Float, Options(M::Premultiplied, M::Premultiplied, false, false)},
        {"flip, unpremultiply", F::RGBA32Float,
         Options(M::Premultiplied, M::Unpremultiplied, false, true)},
        {"conversion to rgba8unorm", F::RGBA8Unorm,
         Options(M::Unpremultiplied, M::Premultiplied, true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wgpu::Texture destination = MakeDestination(c.destination_format);
        wgpu::ImageCopyExternalTexture from;
        from.externalTexture = external;
        from.origin = source_origin;
        // Equal to the plane's size, so texels map one to one and the reference needs no scaling.
        from.naturalSize = {source_size.width, source_size.height};
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(destination, 0, destination_origin);
        queue.CopyExternalTextureForBrowser(&from, &to, &copy, &c.options);
        ExpectNoErrors();
        CheckDestination(destination, c.destination_format, c.options);
    }
    EXPECT_FALSE(Store()->copyExternalForBrowserPipelines.empty());
}

// Timestamp resolves through the conversion

class TimestampResolveTest : public BlitPathTest {
  protected:
    const WGPUInstanceDescriptor* InstanceDescriptor() const override {
        return testing_utils::UnsafeInstanceDescriptor();
    }
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_TimestampQuery};
    }
    // Quantization would make the timestamps coarser, and a value rounded down could fall before
    // the clock reading taken ahead of the work.
    std::vector<const char*> DisabledToggles() const override { return {"timestamp_quantization"}; }

    static uint64_t MonotonicNanoseconds() {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    }
};

// lavapipe counts timestamps in nanoseconds of the host's monotonic clock (a period of 1), so the
// converted values lie between the host's readings before and after the work; queries never
// written resolve to 0, and the resolve at an offset leaves the rest of the buffer alone.
TEST_F(TimestampResolveTest, ResolvesAtAnOffsetConvertInPlace) {
    ASSERT_EQ(vulkan_device->GetTimestampPeriod(), 1.0f);
    wgpu::QuerySetDescriptor descriptor;
    descriptor.type = wgpu::QueryType::Timestamp;
    // Query 0 is neither written nor resolved, so the resolve has to start at its first query and
    // not at the beginning of the set.
    descriptor.count = 5;
    wgpu::QuerySet queries = device.CreateQuerySet(&descriptor);
    constexpr uint64_t kSize = 1024;
    // WebGPU asks for a resolve offset that is a multiple of 256. Putting it in the middle leaves
    // filler on both sides of the results.
    constexpr uint64_t kOffset = 512;
    wgpu::Buffer destination =
        utils::CreateBufferFromData(device, std::vector<uint8_t>(kSize, kUntouched).data(), kSize,
                                    wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);
    ReadBytes(destination, 0, 4);  // The fill is done before the clock is read.

    uint64_t before = MonotonicNanoseconds();
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.WriteTimestamp(queries, 1);
    encoder.WriteTimestamp(queries, 3);
    // Queries 1 to 4 land at the offset; 2 and 4 were never written.
    encoder.ResolveQuerySet(queries, 1, 4, destination, kOffset);
    Submit(encoder);
    std::vector<uint8_t> bytes = ReadBytes(destination, 0, kSize);
    // Read after ReadBytes has returned the results, so the GPU work is complete and both
    // timestamps must lie before this moment.
    uint64_t after = MonotonicNanoseconds();
    ExpectNoErrors();

    // Entry i belongs to query i + 1: entries 0 and 2 are the written queries 1 and 3, and entries
    // 1 and 3 are the unwritten queries 2 and 4.
    uint64_t values[4];
    std::memcpy(values, bytes.data() + kOffset, sizeof(values));
    EXPECT_LE(before, values[0]);
    EXPECT_LE(values[0], values[2]);
    EXPECT_LE(values[2], after);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[3], 0u);
    // Skips the 4 * 8 = 32 bytes of results, 512 to 543, and expects filler in all others. The
    // loop ends at the first byte that changed.
    for (uint64_t i = 0; i < kSize; ++i) {
        if (i >= kOffset && i < kOffset + sizeof(values)) {
            continue;
        }
        if (bytes[i] != kUntouched) {
            ADD_FAILURE() << "byte " << i << " changed to " << int{bytes[i]};
            break;
        }
    }
    // With a period of 1 a conversion gives back the raw counts, so the values above cannot show
    // that it ran; the pipeline in the store does.
    EXPECT_NE(Store()->timestampConversionPipeline, nullptr);
}

}  // namespace
}  // namespace vorn::native::vulkan
