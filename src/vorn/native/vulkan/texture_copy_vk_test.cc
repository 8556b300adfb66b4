// Tests of copies of Vulkan textures of the formats that colour round trips leave out
// (compressed, depth, stencil, 1D and 3D), and of the lazy clears that partial copies need.

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan {
namespace {

// Round-trips byte patterns through Vulkan textures and checks which parts of a texture get
// cleared along the way. The fixture uploads a padded buffer into one region of a texture,
// downloads the same region into a second buffer, and compares the two after dropping the row
// padding. Upload, download and comparison must use the same extent and block layout, because the
// sizes, strides and row counts are all derived from that pair. Two further tests check that a
// layer nobody wrote reads as zero, and that a partial write clears and initializes just the layer
// it touches.
constexpr uint32_t kRowAlignment = 256;

/// The layout of one copy: `block_bytes` for each block of `block` x `block` texels.
struct Blocks {
    // For uncompressed formats a block is one texel, so {2} means two bytes per texel. BC1 is {8,
    // 4}: eight bytes hold 4x4 texels.
    uint32_t block_bytes;
    uint32_t block = 1;
};

// Every helper lays out buffers with rows kRowAlignment bytes apart, so bytes made for one helper
// can be passed to another. A row of data must therefore fit in 256 bytes; the widest rows used
// here take 64.
class TextureFormatCopyTest : public testing::VulkanGpuTest {
  protected:
    // The device must have this feature before it accepts textures of the BC1 and BC7 formats.
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_TextureCompressionBC};
    }

    // The default usage covers both directions of a round trip: CopyDst for Upload and CopySrc for
    // Download.
    wgpu::Texture MakeTexture(wgpu::TextureFormat format,
                              wgpu::Extent3D size,
                              uint32_t mips = 1,
                              wgpu::TextureDimension dimension = wgpu::TextureDimension::e2D,
                              wgpu::TextureUsage usage = wgpu::TextureUsage::CopySrc |
                                                         wgpu::TextureUsage::CopyDst) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.mipLevelCount = mips;
        descriptor.dimension = dimension;
        descriptor.usage = usage;
        return device.CreateTexture(&descriptor);
    }

    /// Bytes of a copy of `extent` at the row alignment, rows of whole blocks.
    static uint64_t CopyBytes(const wgpu::Extent3D& extent, Blocks blocks) {
        // Rows count blocks, not texels: a BC1 extent of 8x16x1 has 16 / 4 = 4 rows and takes 1024
        // bytes. The division drops a remainder, so the height must be a multiple of the block
        // size. The last row is counted with its full padding.
        uint64_t rows = extent.height / blocks.block;
        return uint64_t{kRowAlignment} * rows * extent.depthOrArrayLayers;
    }

    /// A pattern that differs in every byte of every copy.
    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            // Multiplying by 7 alone would repeat every 256 bytes and give every row the same
            // content. The i / 251 term shifts each row: with seed 1, row 0 starts with 1 and row
            // 1, at i = 256, starts with 2, so swapped rows show up in the comparison.
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
        }
        return bytes;
    }

    void Upload(const wgpu::Texture& texture,
                uint32_t level,
                wgpu::Origin3D origin,
                wgpu::Extent3D extent,
                Blocks blocks,
                const std::vector<uint8_t>& bytes,
                wgpu::TextureAspect aspect = wgpu::TextureAspect::All) {
        // The buffer is filled by a queue write, which takes effect before the copy submitted
        // below, so no wait is needed between them.
        wgpu::Buffer source = MakeStorageBytes(bytes);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::ImageCopyBuffer from = {};
        from.buffer = source;
        from.layout.bytesPerRow = kRowAlignment;
        // This is also counted in rows of blocks, and it decides where the next layer or depth
        // slice starts. The 3D case has three rows per slice, so its second slice begins at byte
        // 768.
        from.layout.rowsPerImage = extent.height / blocks.block;
        wgpu::ImageCopyTexture to = {};
        to.texture = texture;
        to.mipLevel = level;
        // Origins are in texels even for compressed formats, where they must fall on block
        // boundaries, such as x = 4 for BC1.
        to.origin = origin;
        to.aspect = aspect;
        encoder.CopyBufferToTexture(&from, &to, &extent);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
    }

    std::vector<uint8_t> Download(const wgpu::Texture& texture,
                                  uint32_t level,
                                  wgpu::Origin3D origin,
                                  wgpu::Extent3D extent,
                                  Blocks blocks,
                                  wgpu::TextureAspect aspect = wgpu::TextureAspect::All) {
        uint64_t size = CopyBytes(extent, blocks);
        // WebGPU lets MapRead be combined with CopyDst only, so texels reach the CPU through a
        // buffer of their own.
        wgpu::Buffer readback =
            MakeBuffer(size, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::ImageCopyTexture from = {};
        from.texture = texture;
        from.mipLevel = level;
        from.origin = origin;
        from.aspect = aspect;
        wgpu::ImageCopyBuffer to = {};
        to.buffer = readback;
        to.layout.bytesPerRow = kRowAlignment;
        to.layout.rowsPerImage = extent.height / blocks.block;
        encoder.CopyTextureToBuffer(&from, &to, &extent);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        // The copy has to be submitted before the buffer is mapped; mapping then waits for it to
        // finish.
        return MapAndRead(readback, size);
    }

    wgpu::Buffer MakeStorageBytes(const std::vector<uint8_t>& bytes) {
        // Despite the name, only copy usages are requested. CopyDst is for the queue write and
        // CopySrc for the copy into the texture. WriteBuffer needs a size that is a multiple of 4,
        // which CopyBytes guarantees by counting in steps of 256.
        wgpu::Buffer buffer =
            MakeBuffer(bytes.size(), wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
        queue.WriteBuffer(buffer, 0, bytes.data(), bytes.size());
        return buffer;
    }

    /// The bytes of each row that the copy writes, without the row padding.
    static std::vector<uint8_t> Rows(const std::vector<uint8_t>& bytes,
                                     const wgpu::Extent3D& extent,
                                     Blocks blocks) {
        std::vector<uint8_t> rows;
        // Dividing first gives whole blocks: a BC1 row 8 texels wide is 8 / 4 * 8 = 16 bytes. An
        // R16Float row of 3 texels is 6 bytes.
        uint32_t row_bytes = extent.width / blocks.block * blocks.block_bytes;
        // Layers and depth slices follow one another without a gap, so they simply add rows. BC7
        // at 4x4x2 gives one row for each of its two layers.
        uint32_t row_count = extent.height / blocks.block * extent.depthOrArrayLayers;
        for (uint32_t row = 0; row < row_count; ++row) {
            // The copy leaves the padding up to the next 256-byte boundary unwritten, so comparing
            // it would compare bytes that never came from the texture.
            rows.insert(rows.end(), bytes.begin() + row * kRowAlignment,
                        bytes.begin() + row * kRowAlignment + row_bytes);
        }
        return rows;
    }
};

TEST_F(TextureFormatCopyTest, BufferToTextureToBufferKeepsEveryByte) {
    struct Case {
        wgpu::TextureFormat format;
        Blocks blocks;
        wgpu::TextureDimension dimension;
        wgpu::Extent3D size;
        uint32_t mips;
        uint32_t level;
        wgpu::Origin3D origin;
        wgpu::Extent3D extent;
    };
    // The regions are chosen near limits. Level 1 of the 8x8 R16Float texture is 4x4, so origin
    // (1, 2) plus extent 3x2 ends exactly at its right and bottom edges. The Depth16Unorm case
    // covers a whole layer, since WebGPU does not allow partial copies of depth formats.
    const Case cases[] = {
        {wgpu::TextureFormat::R16Float,
         {2},
         wgpu::TextureDimension::e2D,
         {8, 8, 2},
         2,
         1,
         {1, 2, 1},
         {3, 2, 1}},
        {wgpu::TextureFormat::RG32Uint,
         {8},
         wgpu::TextureDimension::e2D,
         {8, 4, 1},
         1,
         0,
         {0, 0, 0},
         {8, 4, 1}},
        {wgpu::TextureFormat::RGBA32Float,
         {16},
         wgpu::TextureDimension::e3D,
         {4, 4, 4},
         2,
         0,
         {0, 1, 1},
         {4, 3, 2}},
        {wgpu::TextureFormat::R8Uint,
         {1},
         wgpu::TextureDimension::e1D,
         {64, 1, 1},
         1,
         0,
         {5, 0, 0},
         {40, 1, 1}},
        // Compressed: rows of 4x4 blocks; level 2 of 16x16 is one block.
        {wgpu::TextureFormat::BC1RGBAUnorm,
         {8, 4},
         wgpu::TextureDimension::e2D,
         {16, 16, 2},
         3,
         0,
         {4, 0, 1},
         {8, 16, 1}},
        {wgpu::TextureFormat::BC7RGBAUnorm,
         {16, 4},
         wgpu::TextureDimension::e2D,
         {16, 16, 2},
         3,
         2,
         {0, 0, 0},
         {4, 4, 2}},
        {wgpu::TextureFormat::Depth16Unorm,
         {2},
         wgpu::TextureDimension::e2D,
         {8, 8, 2},
         1,
         0,
         {0, 0, 1},
         {8, 8, 1}},
    };
    uint8_t seed = 1;
    for (const Case& c : cases) {
        // Failed expectations do not stop the loop, so the trace tells which case each failure
        // belongs to.
        SCOPED_TRACE(::testing::Message()
                     << "format " << static_cast<uint32_t>(c.format) << " level " << c.level);
        wgpu::Texture texture = MakeTexture(c.format, c.size, c.mips, c.dimension);
        // Each case gets its own seed, so data left over from an earlier case would not match.
        std::vector<uint8_t> bytes = Pattern(CopyBytes(c.extent, c.blocks), seed++);
        Upload(texture, c.level, c.origin, c.extent, c.blocks, bytes);
        std::vector<uint8_t> read = Download(texture, c.level, c.origin, c.extent, c.blocks);
        EXPECT_EQ(Rows(read, c.extent, c.blocks), Rows(bytes, c.extent, c.blocks));
        ExpectNoErrors();
    }
}

TEST_F(TextureFormatCopyTest, StencilAndDepthAspectsCopySeparately) {
    // A buffer copy of a combined format must name a single aspect, which is why the copies below
    // pass StencilOnly. They also cover the full 8x8 layer, as depth-stencil copies must.
    wgpu::Texture texture = MakeTexture(wgpu::TextureFormat::Depth24PlusStencil8, {8, 8, 2}, 1,
                                        wgpu::TextureDimension::e2D,
                                        wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst |
                                            wgpu::TextureUsage::RenderAttachment);
    wgpu::Extent3D extent = {8, 8, 1};
    // Stencil takes one byte per texel, so the buffer holds 8 rows of 256 bytes with 8 meaningful
    // bytes in each.
    std::vector<uint8_t> stencil = Pattern(CopyBytes(extent, {1}), 9);
    Upload(texture, 0, {0, 0, 1}, extent, {1}, stencil, wgpu::TextureAspect::StencilOnly);
    EXPECT_EQ(Rows(Download(texture, 0, {0, 0, 1}, extent, {1}, wgpu::TextureAspect::StencilOnly),
                   extent, {1}),
              Rows(stencil, extent, {1}));
    // The untouched layer reads as cleared.
    std::vector<uint8_t> other =
        Rows(Download(texture, 0, {0, 0, 0}, extent, {1}, wgpu::TextureAspect::StencilOnly), extent,
             {1});
    // 64 is 8 x 8 texels of one byte. WebGPU promises zeros for texels never written.
    EXPECT_EQ(other, std::vector<uint8_t>(64, 0));
}

TEST_F(TextureFormatCopyTest, PartialWritesClearOnlyTheirSubresourceFirst) {
    // Level 1 is 4x4, so the 2x2 write below covers 4 of its 16 texels in layer 1. The other 12
    // must still read as zero, and that is what makes the clear necessary.
    wgpu::Texture texture = MakeTexture(wgpu::TextureFormat::RGBA8Uint, {8, 8, 2}, 2);
    // The counter belongs to the device, so the test compares against this starting value rather
    // than expecting an absolute count.
    uint64_t clears = GetLazyClearCount(device.Get());
    wgpu::Extent3D part = {2, 2, 1};
    Upload(texture, 1, {1, 1, 1}, part, {4}, Pattern(CopyBytes(part, {4}), 3));
    // The partial write needed a lazy clear of its subresource, and only of it.
    EXPECT_EQ(GetLazyClearCount(device.Get()), clears + 1);
    EXPECT_TRUE(IsTextureRangeInitialized(texture.Get(), 1, 1, 1, 1, WGPUTextureAspect_All));
    // Only the third argument differs from the check above: it selects layer 0 of the same level,
    // which nothing has written or cleared.
    EXPECT_FALSE(IsTextureRangeInitialized(texture.Get(), 1, 1, 0, 1, WGPUTextureAspect_All));
}

}  // namespace
}  // namespace vorn::native::vulkan
