// Tests of Direct3D 12 textures over the stand-in, through the C functions: queue writes and
// copies read back byte for byte, clears, lazy initialisation and state tracking.

#include "vorn/native/d3d12/texture_d3d12.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/physical_device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/vorn_native.h"

namespace vorn::native::d3d12 {
namespace {

// Drives textures through the C WebGPU functions, or through native Texture methods, and checks
// the bytes read back, the logged calls or the barriers. The byte tests fill or clear a texture,
// copy it into a mappable buffer whose rows are padded to 256 bytes, and compare the result with
// bytes worked out on the CPU. Zeros matter there: most such fixtures start resources with ones,
// so a zero shows that a lazy clear ran. The state tests submit nothing: successive barrier
// requests stand for uses in one command list, and NextSerial separates one submit from the next.
// The last tests call the static validators for wrapped and shared resources.
uint32_t AlignTo256(uint32_t value) {
    // Rounds up through integer division: 28 gives 283 / 256 = 1, so 256, while 0 and 256 stay as
    // they are. WebGPU wants bytesPerRow in this multiple for buffer copies.
    return (value + 255) / 256 * 256;
}

// Textures start filled with ones, so that reading zeros shows a lazy clear.
class D3D12TextureTest : public D3D12DeviceTestBase {
  protected:
    // Both toggles are needed: the first makes fresh memory nonzero, the second has it zeroed
    // before first use. Without the first, a missing lazy clear could pass unnoticed.
    D3D12TextureTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing",
                            "lazy_clear_resource_on_first_use"};
    }

    // Copies the region into a new buffer at `offset` with rows 256-aligned and reads it.
    std::vector<uint8_t> CopyToBuffer(WGPUTexture texture,
                                      uint32_t mip,
                                      WGPUOrigin3D origin,
                                      WGPUTextureAspect aspect,
                                      WGPUExtent3D size,
                                      uint32_t bytes_per_texel,
                                      uint64_t offset) {
        // The result keeps this padding, so callers step through it by the same aligned row size
        // and not by the width of the copied region.
        uint32_t bytes_per_row = AlignTo256(size.width * bytes_per_texel);
        // Buffer sizes are whole 4-byte words.
        uint64_t buffer_size =
            (offset + uint64_t{bytes_per_row} * size.height * size.depthOrArrayLayers + 3) / 4 * 4;
        // Each call makes its own buffer, so the bytes before `offset` and between the rows are
        // the zeros WebGPU promises for new buffers. Callers compare those bytes too, which shows
        // a copy that writes outside its rows.
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        EncodeCopyTextureToBuffer(encoder, texture, mip, origin, aspect, buffer, offset,
                                  bytes_per_row, size.height, size);
        Submit(encoder);
        // The copy must be submitted before this read, and the buffer is released only once its
        // bytes are in the vector. The texture stays with the caller.
        std::vector<uint8_t> contents = ReadBack(buffer, buffer_size);
        wgpuBufferRelease(buffer);
        return contents;
    }

    // Finishes, submits and releases the encoder, so the caller must not use it again. Releasing
    // the command buffer straight after the submit is fine, as the queue no longer needs the
    // handle.
    void Submit(WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    }

    // Clears one colour attachment and, if given, a depth-stencil attachment.
    void ClearInPass(WGPUTextureView color,
                     WGPUColor clear_color,
                     WGPULoadOp load,
                     WGPUStoreOp store,
                     WGPUTextureView depth_stencil = nullptr,
                     float clear_depth = 0,
                     uint32_t clear_stencil = 0,
                     bool has_stencil = false) {
        // Starting from a zeroed struct leaves every setting not named below at its zero value,
        // including the resolve target.
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = color;
        attachment.loadOp = load;
        attachment.storeOp = store;
        attachment.clearValue = clear_color;
        WGPURenderPassDepthStencilAttachment depth = {};
        depth.view = depth_stencil;
        depth.depthLoadOp = WGPULoadOp_Clear;
        depth.depthStoreOp = WGPUStoreOp_Store;
        depth.depthClearValue = clear_depth;
        // A depth-only format such as Depth32Float must have no stencil operations, so they stay
        // unset unless the caller says that the view has a stencil aspect.
        if (has_stencil) {
            depth.stencilLoadOp = WGPULoadOp_Clear;
            depth.stencilStoreOp = WGPUStoreOp_Store;
            depth.stencilClearValue = clear_stencil;
        }
        WGPURenderPassDescriptor pass = {};
        // With a null `color` the count is 0, and the attachment pointer set below is then not
        // read. That gives a pass with depth and stencil alone.
        pass.colorAttachmentCount = color != nullptr ? 1 : 0;
        pass.colorAttachments = &attachment;
        pass.depthStencilAttachment = depth_stencil != nullptr ? &depth : nullptr;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPURenderPassEncoder encoder_pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
        wgpuRenderPassEncoderEnd(encoder_pass);
        wgpuRenderPassEncoderRelease(encoder_pass);
        Submit(encoder);
    }
};

// A region written with a queue write, then the whole of its level read back: the region holds
// the written bytes, everything else the zeros of the lazy clear.
struct CopyCase {
    // Becomes the start of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    WGPUTextureFormat format;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    uint32_t mips;
    WGPUTextureAspect aspect;
    // Size of a texel of the copied aspect, not of the whole format: 1 for the stencil of
    // Depth24PlusStencil8.
    uint32_t bytes_per_texel;
    uint32_t mip;
    // Origin and extent are in texels of level `mip`, and the region must lie inside that level.
    WGPUOrigin3D origin;
    WGPUExtent3D extent;
    // Where the data starts in the readback buffer, and also in the source buffer when the region
    // is copied in from one. It must be a multiple of the texel size, and of 4 for depth and
    // stencil aspects.
    uint64_t read_offset;
};

// The offsets and sizes aim at Direct3D 12's layout rules: placed footprints start at multiples of
// 512 and rows at multiples of 256. Offset 516 lies 4 bytes past a placement. Offset 1000 lies 488
// past one, which is one row of 256 plus 232, so each 256-byte row has 24 bytes (6 texels) before
// the next row boundary and 232 after it. In R8MipOneAtOddOffset the 13x6 texture has a 6x3 level
// 1, and the region from (1, 1) of 5x2 texels ends exactly at its far corner.
const CopyCase kCopyCases[] = {
    {"WholeRgba8OddSize",
     WGPUTextureFormat_RGBA8Unorm,
     WGPUTextureDimension_2D,
     {7, 5, 1},
     1,
     WGPUTextureAspect_All,
     4,
     0,
     {0, 0, 0},
     {7, 5, 1},
     0},
    {"R8MipOneAtOddOffset",
     WGPUTextureFormat_R8Unorm,
     WGPUTextureDimension_2D,
     {13, 6, 1},
     2,
     WGPUTextureAspect_All,
     1,
     1,
     {1, 1, 0},
     {5, 2, 1},
     3},
    {"Rgba8LayersPastAPlacement",
     WGPUTextureFormat_RGBA8Unorm,
     WGPUTextureDimension_2D,
     {9, 4, 3},
     1,
     WGPUTextureAspect_All,
     4,
     0,
     {0, 0, 1},
     {9, 4, 2},
     516},
    {"Rgba8RowsStraddlingAFootprintRow",
     WGPUTextureFormat_RGBA8Unorm,
     WGPUTextureDimension_2D,
     {64, 2, 1},
     1,
     WGPUTextureAspect_All,
     4,
     0,
     {0, 0, 0},
     {64, 2, 1},
     1000},
    {"Rgba8SmallestMip",
     WGPUTextureFormat_RGBA8Unorm,
     WGPUTextureDimension_2D,
     {20, 10, 1},
     3,
     WGPUTextureAspect_All,
     4,
     2,
     {0, 0, 0},
     {5, 2, 1},
     1028},
    {"Rg8VolumeSlices",
     WGPUTextureFormat_RG8Unorm,
     WGPUTextureDimension_3D,
     {5, 3, 4},
     1,
     WGPUTextureAspect_All,
     2,
     0,
     {1, 0, 1},
     {3, 3, 2},
     2},
    {"R8OneDimensional",
     WGPUTextureFormat_R8Unorm,
     WGPUTextureDimension_1D,
     {37, 1, 1},
     1,
     WGPUTextureAspect_All,
     1,
     0,
     {5, 0, 0},
     {11, 1, 1},
     517},
    {"Depth16",
     WGPUTextureFormat_Depth16Unorm,
     WGPUTextureDimension_2D,
     {5, 3, 1},
     1,
     WGPUTextureAspect_DepthOnly,
     2,
     0,
     {0, 0, 0},
     {5, 3, 1},
     0},
    {"StencilOfDepth24PlusStencil8",
     WGPUTextureFormat_Depth24PlusStencil8,
     WGPUTextureDimension_2D,
     {6, 2, 1},
     1,
     WGPUTextureAspect_StencilOnly,
     1,
     0,
     {0, 0, 0},
     {6, 2, 1},
     4},
    {"Stencil8Layers",
     WGPUTextureFormat_Stencil8,
     WGPUTextureDimension_2D,
     {3, 3, 2},
     1,
     WGPUTextureAspect_StencilOnly,
     1,
     0,
     {0, 0, 0},
     {3, 3, 2},
     8},
};

// The region is written with a queue write, or copied in from a buffer at the case's offset.
class D3D12TextureCopyTest : public D3D12TextureTest,
                             public ::testing::WithParamInterface<std::tuple<CopyCase, bool>> {};

TEST_P(D3D12TextureCopyTest, AWrittenRegionReadsBackByteForByte) {
    const CopyCase& c = std::get<0>(GetParam());
    bool through_buffer = std::get<1>(GetParam());
    WGPUTexture texture = CreateTexture(c.format, c.dimension, c.size, c.mips,
                                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    ASSERT_NE(texture, nullptr);

    // The source data is packed tightly, without padding between rows or layers. Only the buffer
    // path below spreads it out.
    uint32_t row_bytes = c.extent.width * c.bytes_per_texel;
    std::vector<uint8_t> data(size_t{row_bytes} * c.extent.height * c.extent.depthOrArrayLayers);
    for (size_t i = 0; i < data.size(); ++i) {
        // Neighbouring bytes differ by 7, and since 7 is odd the pattern repeats only after 256
        // bytes. A row or texel that lands in the wrong place therefore shows up as a mismatch.
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = texture;
    destination.mipLevel = c.mip;
    destination.origin = c.origin;
    destination.aspect = c.aspect;
    if (through_buffer) {
        uint32_t bytes_per_row = AlignTo256(row_bytes);
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_CopySrc;
        // Rounded up to a multiple of 4, which mappedAtCreation requires of the size. Offset 3
        // with two rows of 256 gives 515, rounded to 516.
        descriptor.size =
            (c.read_offset +
             uint64_t{bytes_per_row} * c.extent.height * c.extent.depthOrArrayLayers + 3) /
            4 * 4;
        descriptor.mappedAtCreation = true;
        WGPUBuffer source = wgpuDeviceCreateBuffer(device_, &descriptor);
        auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(source, 0, descriptor.size));
        for (uint32_t row = 0; row < c.extent.height * c.extent.depthOrArrayLayers; ++row) {
            // Moves each tight row to its padded place. Layers follow one another without a gap,
            // so a single row counter runs through all of them, which agrees with rowsPerImage
            // being the extent's height below.
            std::memcpy(bytes + c.read_offset + uint64_t{row} * bytes_per_row,
                        data.data() + size_t{row} * row_bytes, row_bytes);
        }
        // A buffer that is still mapped can't be used in a submit, so this has to come before the
        // copy is submitted.
        wgpuBufferUnmap(source);
        WGPUImageCopyBuffer from = {};
        from.buffer = source;
        from.layout.offset = c.read_offset;
        from.layout.bytesPerRow = bytes_per_row;
        from.layout.rowsPerImage = c.extent.height;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        wgpuCommandEncoderCopyBufferToTexture(encoder, &from, &destination, &c.extent);
        Submit(encoder);
        wgpuBufferRelease(source);
    } else {
        WGPUTextureDataLayout layout = {};
        // Queue writes are free of the 256-byte rule, so the tight rows go in as they are and any
        // realignment is left to the implementation.
        layout.bytesPerRow = row_bytes;
        layout.rowsPerImage = c.extent.height;
        wgpuQueueWriteTexture(queue_, &destination, data.data(), data.size(), &layout, &c.extent);
    }

    // Width and height halve with each level and never go below 1. The third size halves only for
    // volumes, since array layers are the same at every level: 20x10 at mip 2 is 5x2, and a 2D
    // texture of 3 layers keeps all 3.
    WGPUExtent3D level = {
        std::max(c.size.width >> c.mip, 1u),
        c.dimension == WGPUTextureDimension_1D ? 1u : std::max(c.size.height >> c.mip, 1u),
        c.dimension == WGPUTextureDimension_3D ? std::max(c.size.depthOrArrayLayers >> c.mip, 1u)
                                               : c.size.depthOrArrayLayers};
    // Reads the whole level and not just the written region, so that stray writes and missing
    // clears around the region are seen as well.
    std::vector<uint8_t> contents =
        CopyToBuffer(texture, c.mip, {0, 0, 0}, c.aspect, level, c.bytes_per_texel, c.read_offset);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    // The loop below writes into a vector of this size at computed offsets, so an empty readback
    // has to end the test here.
    ASSERT_FALSE(contents.empty());

    uint32_t bytes_per_row = AlignTo256(level.width * c.bytes_per_texel);
    // Zeros stand for the untouched texels, the bytes ahead of the offset and the row padding
    // alike.
    std::vector<uint8_t> expected(contents.size(), 0);
    for (uint32_t z = 0; z < c.extent.depthOrArrayLayers; ++z) {
        for (uint32_t row = 0; row < c.extent.height; ++row) {
            // Adds up whole images, then rows, then texels. For Rg8VolumeSlices, with offset 2, a
            // 5x3x4 level, rows of 256 and origin (1, 0, 1), the first row lands at 2 + 256 * 3 *
            // 1 + 0 + 1 * 2 = 772.
            uint64_t at = c.read_offset +
                          uint64_t{bytes_per_row} * level.height * (c.origin.z + z) +
                          uint64_t{bytes_per_row} * (c.origin.y + row) +
                          uint64_t{c.origin.x} * c.bytes_per_texel;
            std::memcpy(expected.data() + at,
                        data.data() + (size_t{z} * c.extent.height + row) * row_bytes, row_bytes);
        }
    }
    EXPECT_EQ(contents, expected);
    wgpuTextureRelease(texture);
}

// Runs the ten cases along both write paths, twenty tests in all.
INSTANTIATE_TEST_SUITE_P(Cases,
                         D3D12TextureCopyTest,
                         ::testing::Combine(::testing::ValuesIn(kCopyCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CopyCase, bool>>& info) {
                             // The suffix keeps the two runs of a case apart, as gtest requires
                             // distinct names: Depth16ThroughABuffer and
                             // Depth16ThroughAQueueWrite.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "ThroughABuffer"
                                                             : "ThroughAQueueWrite");
                         });

TEST_F(D3D12TextureTest, TextureToTextureCopiesMoveTheBytes) {
    WGPUExtent3D size = {6, 4, 2};
    WGPUTextureUsageFlags usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
    WGPUTexture source =
        CreateTexture(WGPUTextureFormat_RGBA8Uint, WGPUTextureDimension_2D, size, 1, usage);
    WGPUTexture whole =
        CreateTexture(WGPUTextureFormat_RGBA8Uint, WGPUTextureDimension_2D, size, 1, usage);
    WGPUTexture part =
        CreateTexture(WGPUTextureFormat_RGBA8Uint, WGPUTextureDimension_2D, {8, 8, 3}, 2, usage);
    std::vector<uint8_t> data(6 * 4 * 4 * 2);
    for (size_t i = 0; i < data.size(); ++i) {
        // The 192 bytes run from 255 down to 64, so no value repeats and none is zero. Copied
        // bytes can't be mistaken for lazily cleared ones, nor one row for another.
        data[i] = static_cast<uint8_t>(255 - i);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = source;
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    layout.bytesPerRow = 24;
    layout.rowsPerImage = 4;
    wgpuQueueWriteTexture(queue_, &destination, data.data(), data.size(), &layout, &size);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUImageCopyTexture from = {};
    from.texture = source;
    from.aspect = WGPUTextureAspect_All;
    // Copying `from` carries over its aspect, mip 0 and zero origin, so just the texture has to be
    // changed.
    WGPUImageCopyTexture to_whole = from;
    to_whole.texture = whole;
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to_whole, &size);
    // Layer 1, rows 1 to 2, into layer 2 of mip 0 at (2, 3).
    WGPUImageCopyTexture from_part = from;
    // With 24 bytes a row and 4 rows a layer, this origin is byte 96 + 24 = 120 of `data`. The 6x2
    // region fits the destination exactly in width, as 2 + 6 = 8.
    from_part.origin = {0, 1, 1};
    WGPUImageCopyTexture to_part = from;
    to_part.texture = part;
    to_part.origin = {2, 3, 2};
    WGPUExtent3D part_size = {6, 2, 1};
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from_part, &to_part, &part_size);
    Submit(encoder);

    EXPECT_EQ(CopyToBuffer(whole, 0, {0, 0, 0}, WGPUTextureAspect_All, size, 4, 0),
              CopyToBuffer(source, 0, {0, 0, 0}, WGPUTextureAspect_All, size, 4, 0));
    std::vector<uint8_t> copied =
        CopyToBuffer(part, 0, {2, 3, 2}, WGPUTextureAspect_All, part_size, 4, 0);
    // Two rows of 256 bytes; the iterators below rely on this size.
    ASSERT_EQ(copied.size(), 512u);
    for (uint32_t row = 0; row < 2; ++row) {
        // Row 0 of the copy is compared with bytes 120 to 143 of the source data and row 1 with
        // bytes 144 to 167. Only the first 24 bytes of each 256-byte row hold texels.
        EXPECT_EQ(std::vector<uint8_t>(copied.begin() + row * 256, copied.begin() + row * 256 + 24),
                  std::vector<uint8_t>(data.begin() + 96 + (1 + row) * 24,
                                       data.begin() + 96 + (2 + row) * 24))
            << "row " << row;
    }
    // The rest of the destination layer was cleared lazily, not left as it was made.
    std::vector<uint8_t> rest =
        CopyToBuffer(part, 0, {0, 0, 2}, WGPUTextureAspect_All, {2, 8, 1}, 4, 0);
    // The columns read are x = 0 and 1, left of the region copied to x = 2, so nothing but the
    // lazy clear has written them.
    EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    for (WGPUTexture texture : {source, whole, part}) {
        wgpuTextureRelease(texture);
    }
}

TEST_F(D3D12TextureTest, RenderPassClearsReadBack) {
    WGPUTextureUsageFlags usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
    WGPUTexture color =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {3, 2, 1}, 1, usage);
    WGPUTexture depth =
        CreateTexture(WGPUTextureFormat_Depth32Float, WGPUTextureDimension_2D, {3, 2, 1}, 1, usage);
    WGPUTexture stencil = CreateTexture(WGPUTextureFormat_Depth24PlusStencil8,
                                        WGPUTextureDimension_2D, {3, 2, 1}, 1, usage);
    WGPUTextureView color_view = wgpuTextureCreateView(color, nullptr);
    WGPUTextureView depth_view = wgpuTextureCreateView(depth, nullptr);
    WGPUTextureView stencil_view = wgpuTextureCreateView(stencil, nullptr);
    // Clears colour and depth in one pass. The second pass has no colour attachment and clears
    // both aspects of the combined format, of which only the stencil is read back.
    ClearInPass(color_view, {0.5, 0.25, 1, 1}, WGPULoadOp_Clear, WGPUStoreOp_Store, depth_view,
                0.5f);
    ClearInPass(nullptr, {}, WGPULoadOp_Clear, WGPUStoreOp_Store, stencil_view, 0.25f, 7, true);

    std::vector<uint8_t> pixels =
        CopyToBuffer(color, 0, {0, 0, 0}, WGPUTextureAspect_All, {3, 2, 1}, 4, 0);
    std::vector<uint8_t> depths =
        CopyToBuffer(depth, 0, {0, 0, 0}, WGPUTextureAspect_DepthOnly, {3, 2, 1}, 4, 0);
    std::vector<uint8_t> stencils =
        CopyToBuffer(stencil, 0, {0, 0, 0}, WGPUTextureAspect_StencilOnly, {3, 2, 1}, 1, 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    // All three are two rows of 256 bytes, because 3 texels of 4 bytes or of 1 byte both round up
    // to one aligned row. The indexing below depends on it.
    ASSERT_EQ(pixels.size(), 512u);
    ASSERT_EQ(depths.size(), 512u);
    ASSERT_EQ(stencils.size(), 512u);
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t x = 0; x < 3; ++x) {
            const uint8_t* texel = pixels.data() + row * 256 + x * 4;
            // 0.5 * 255 = 127.5 is stored as 128, and 0.25 * 255 = 63.75 as 64. The parentheses
            // around the vector are needed because the macro would otherwise split its arguments
            // at the commas inside the braces.
            EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4),
                      (std::vector<uint8_t>{128, 64, 255, 255}));
            float value = 0;
            std::memcpy(&value, depths.data() + row * 256 + x * 4, 4);
            // An exact comparison is right, since 0.5 has an exact float form and Depth32Float
            // stores it unrounded.
            EXPECT_EQ(value, 0.5f);
            EXPECT_EQ(stencils[row * 256 + x], 7);
        }
    }
    for (WGPUTextureView view : {color_view, depth_view, stencil_view}) {
        wgpuTextureViewRelease(view);
    }
    for (WGPUTexture texture : {color, depth, stencil}) {
        wgpuTextureRelease(texture);
    }
}

TEST_F(D3D12TextureTest, LoadingUninitialisedAttachmentsAndDiscardsReadAsZero) {
    WGPUTextureUsageFlags usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
    WGPUTexture loaded =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 1}, 1, usage);
    WGPUTexture discarded =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 1}, 1, usage);
    WGPUTextureView loaded_view = wgpuTextureCreateView(loaded, nullptr);
    WGPUTextureView discarded_view = wgpuTextureCreateView(discarded, nullptr);
    // Must be read before the passes, because the load of the first one may already run a lazy
    // clear.
    uint64_t clears_before = GetLazyClearCount(device_);
    ClearInPass(loaded_view, {}, WGPULoadOp_Load, WGPUStoreOp_Store);
    // Clears to ones and then discards. The discard makes the contents count as uninitialised
    // again, so the later read must give zeros; 255 would mean that the clear had been kept.
    ClearInPass(discarded_view, {1, 1, 1, 1}, WGPULoadOp_Clear, WGPUStoreOp_Discard);

    std::vector<uint8_t> zeros(256 * 4, 0);
    EXPECT_EQ(CopyToBuffer(loaded, 0, {0, 0, 0}, WGPUTextureAspect_All, {4, 4, 1}, 4, 0), zeros);
    EXPECT_EQ(CopyToBuffer(discarded, 0, {0, 0, 0}, WGPUTextureAspect_All, {4, 4, 1}, 4, 0), zeros);
    EXPECT_GT(GetLazyClearCount(device_), clears_before);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    wgpuTextureViewRelease(loaded_view);
    wgpuTextureViewRelease(discarded_view);
    wgpuTextureRelease(loaded);
    wgpuTextureRelease(discarded);
}

TEST_F(D3D12TextureTest, AFirstCopyDestinationUseNeedsNoBarrierAndALaterSampleDoes) {
    WGPUTexture handle =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 1}, 1,
                      WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
    // The C handle is an opaque pointer to the TextureBase. It goes back to that type first, so
    // that static_cast can make the correct step down to the Direct3D 12 class.
    auto* texture = static_cast<Texture*>(reinterpret_cast<TextureBase*>(handle));
    CommandRecordingContext* context = GetDevice()->GetPendingCommandContext().TakeValue();
    SubresourceRange all = texture->GetAllSubresources();
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    // A new texture is in the common state, from which Direct3D 12 promotes it to a copy
    // destination by itself. The call still records the new state, which the next call starts
    // from.
    texture->CollectTransitionBarriers(context, &barriers, D3D12_RESOURCE_STATE_COPY_DEST, all);
    EXPECT_TRUE(barriers.empty());
    texture->CollectTransitionBarriers(
        context, &barriers,
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
        all);
    // Both calls fall in the same pending submit, so the promoted state has not decayed and needs
    // a real transition. The range covers the whole texture in one state, so a single barrier
    // names all subresources.
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].Transition.StateBefore, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(barriers[0].Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    wgpuTextureRelease(handle);
}

// --- Lazy clears ---------------------------------------------------------------------------------

// The clears that reading a never-written texture starts, from the call log.
class D3D12LazyClearTest : public D3D12DeviceTestBase {
  protected:
    // Volumes are render attachments only with the unsafe APIs.
    D3D12LazyClearTest() { unsafe_instance_ = true; }

    std::vector<std::string> ClearsOfAFirstRead(WGPUTextureDimension dimension,
                                                WGPUExtent3D size,
                                                uint32_t mips,
                                                WGPUTextureUsageFlags usage,
                                                uint32_t mip) {
        // The added `usage` decides how the clear is done: with render attachment usage it goes
        // through a render target view, without it through a copy from an upload buffer.
        WGPUTexture texture = CreateTexture(WGPUTextureFormat_RGBA8Unorm, dimension, size, mips,
                                            usage | WGPUTextureUsage_CopySrc);
        WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst, 4096);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        // Reads just 4x1 texels of the level, yet the clear has to cover the whole subresource,
        // because initialisation is tracked for each subresource and not for each texel.
        EncodeCopyTextureToBuffer(encoder, texture, mip, {0, 0, 0}, WGPUTextureAspect_All, buffer,
                                  0, 256, 1, {4, 1, 1});
        // The two strings select log lines: "Clear" finds view clears, and "(subresource" finds
        // copies whose destination is a texture subresource, as in an upload clear. The copy into
        // the buffer is not wanted here.
        std::vector<std::string> clears = SubmitAndTake(encoder, {"Clear", "(subresource"});
        wgpuBufferRelease(buffer);
        wgpuTextureRelease(texture);
        return clears;
    }

    /// The first level of `volume` (RGBA8, `size`), in rows of 256 bytes, copied out in the
    /// command buffer of an empty pass into `depth_slice` that loads or clears it and stores it.
    std::vector<uint8_t> ReadAfterAPassIntoSlice(WGPUTexture volume,
                                                 WGPUExtent3D size,
                                                 uint32_t depth_slice,
                                                 WGPULoadOp load,
                                                 WGPUColor clear_value) {
        // The default view covers every level, while an attachment must have exactly one, so
        // `volume` has to be made with a single mip level.
        WGPUTextureView view = wgpuTextureCreateView(volume, nullptr);
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.depthSlice = depth_slice;
        attachment.loadOp = load;
        attachment.storeOp = WGPUStoreOp_Store;
        attachment.clearValue = clear_value;
        WGPURenderPassDescriptor pass = {};
        pass.colorAttachmentCount = 1;
        pass.colorAttachments = &attachment;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPURenderPassEncoder pass_encoder = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
        wgpuRenderPassEncoderEnd(pass_encoder);
        wgpuRenderPassEncoderRelease(pass_encoder);
        // Rows are fixed at 256 bytes, enough for RGBA8 volumes up to 64 texels wide.
        const uint64_t buffer_size = uint64_t{256} * size.height * size.depthOrArrayLayers;
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        // Recorded in the same encoder after the pass, so the pass and the read share one submit,
        // and the copy sees what the pass left in every slice.
        EncodeCopyTextureToBuffer(encoder, volume, 0, {0, 0, 0}, WGPUTextureAspect_All, buffer, 0,
                                  256, size.height, size);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue_, 1, &commands);
        std::vector<uint8_t> bytes = ReadBack(buffer, buffer_size);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
        wgpuBufferRelease(buffer);
        wgpuTextureViewRelease(view);
        return bytes;
    }
};

TEST_F(D3D12LazyClearTest, EachLayerOfAnUploadClearIsCopiedOnItsOwn) {
    std::vector<std::string> clears =
        ClearsOfAFirstRead(WGPUTextureDimension_2D, {4, 4, 3}, 1, WGPUTextureUsage_None, 0);
    // One entry for a texture of three layers: the layers that the copy does not read stay
    // uncleared.
    ASSERT_EQ(clears.size(), 1u);
    // Only the copied layer 0 is cleared, by one copy of one layer from the upload.
    EXPECT_EQ(clears[0],
              "ID3D12GraphicsCommandList::CopyTextureRegion(subresource 0, (0, 0, 0), footprint "
              "0, (0, 0, 0)-(4, 4, 1))");
}

TEST_F(D3D12LazyClearTest, ARenderTargetVolumeLevelIsClearedWithOneViewOfItsSlices) {
    // Level 1 of the 8x8x8 volume is 4x4x4. Its four slices are cleared by one call through one
    // view, not by a call for each slice.
    std::vector<std::string> clears = ClearsOfAFirstRead(WGPUTextureDimension_3D, {8, 8, 8}, 2,
                                                         WGPUTextureUsage_RenderAttachment, 1);
    EXPECT_EQ(clears, std::vector<std::string>{
                          "ID3D12GraphicsCommandList::ClearRenderTargetView(0, 0, 0, 0)"});
}

// A render pass into slice 2 of a volume writes that slice and no other.
TEST_F(D3D12LazyClearTest, AVolumeAttachmentIsDrawnAtItsDepthSlice) {
    WGPUTexture volume =
        CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_3D, {4, 4, 4}, 1,
                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    std::vector<uint8_t> bytes =
        ReadAfterAPassIntoSlice(volume, {4, 4, 4}, 2, WGPULoadOp_Clear, {1, 0, 0, 1});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    ASSERT_EQ(bytes.size(), 4096u);
    for (uint32_t slice = 0; slice < 4; ++slice) {
        // A slice takes 4 rows of 256 bytes, so slice 2 starts at byte 2048. One texel is enough
        // to tell the red clear from the zeros.
        std::vector<uint8_t> first_texel(bytes.begin() + slice * 1024,
                                         bytes.begin() + slice * 1024 + 4);
        EXPECT_EQ(first_texel, slice == 2 ? (std::vector<uint8_t>{255, 0, 0, 255})
                                          : (std::vector<uint8_t>{0, 0, 0, 0}))
            << "slice " << slice;
    }
    wgpuTextureRelease(volume);
}

// Volumes start with ones here: a pass into one slice leaves the level's other slices zeroed,
// not as the memory held them, since the level counts as written afterwards. A load of the
// never-written slice reads zero too.
class D3D12VolumeAttachmentTest : public D3D12LazyClearTest {
  protected:
    D3D12VolumeAttachmentTest() {
        // The base constructor has already run, so the unsafe APIs that volume attachments need
        // remain switched on.
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
    }
};

TEST_F(D3D12VolumeAttachmentTest, TheOtherSlicesOfAPassIntoOneAreZero) {
    struct Case {
        WGPULoadOp load;
        std::vector<uint8_t> drawn;
    };
    // The clear case expects blue in the drawn slice. The load case expects zeros there, though
    // the memory was made with ones.
    const Case cases[] = {{WGPULoadOp_Clear, {0, 0, 255, 255}}, {WGPULoadOp_Load, {0, 0, 0, 0}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.load);
        WGPUTexture volume =
            CreateTexture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_3D, {4, 4, 6}, 1,
                          WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
        std::vector<uint8_t> bytes =
            ReadAfterAPassIntoSlice(volume, {4, 4, 6}, 3, test.load, {0, 0, 1, 1});
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        ASSERT_EQ(bytes.size(), 6144u);
        // Drops the padding: 24 rows of 16 bytes leave 384 bytes, 64 for each 4x4 slice, so every
        // texel can be compared. Slice 3 is bytes 192 to 255.
        const std::vector<uint8_t> texels = testing_utils::TightlyPacked(bytes, 256, 16, 6 * 4);
        for (uint32_t slice = 0; slice < 6; ++slice) {
            EXPECT_EQ(std::vector<uint8_t>(texels.begin() + slice * 64,
                                           texels.begin() + (slice + 1) * 64),
                      testing_utils::RepeatedTexel(
                          slice == 3 ? test.drawn : std::vector<uint8_t>{0, 0, 0, 0}, 16))
                << "slice " << slice;
        }
        wgpuTextureRelease(volume);
    }
}

// Sampling may happen in any shader stage, so both read states are combined. Direct3D 12 allows
// read states to be joined like this.
constexpr D3D12_RESOURCE_STATES kSampled =
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;

// Checks state tracking by looking at the barriers that a texture asks for. It holds one texture
// at a time.
class D3D12TextureStateTest : public D3D12DeviceTestBase {
  protected:
    Texture* Make(WGPUTextureFormat format, WGPUExtent3D size, uint32_t mips) {
        WGPUTextureUsageFlags usage = WGPUTextureUsage_TextureBinding |
                                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst;
        // Stencil8 can't be a storage texture, so asking for that usage would make the creation
        // fail.
        if (format != WGPUTextureFormat_Stencil8) {
            usage |= WGPUTextureUsage_StorageBinding;
        }
        // Overwrites the handle without releasing the earlier one. A test that calls Make twice
        // has to release `handle_` in between.
        handle_ = CreateTexture(format, WGPUTextureDimension_2D, size, mips, usage);
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        return static_cast<Texture*>(reinterpret_cast<TextureBase*>(handle_));
    }

    std::vector<D3D12_RESOURCE_BARRIER> To(Texture* texture,
                                           D3D12_RESOURCE_STATES state,
                                           const SubresourceRange& range) {
        // The barriers are returned and not recorded in the command list, but the tracked state
        // moves on as if they had been. Consecutive calls thus act as consecutive uses within one
        // pending submit.
        CommandRecordingContext* context = GetDevice()->GetPendingCommandContext().TakeValue();
        std::vector<D3D12_RESOURCE_BARRIER> barriers;
        texture->CollectTransitionBarriers(context, &barriers, state, range);
        return barriers;
    }

    void TearDown() override {
        // Still null in tests that never call Make, such as those of wrapped resources. The
        // texture is released before the base fixture is torn down.
        if (handle_ != nullptr) {
            wgpuTextureRelease(handle_);
        }
        D3D12DeviceTestBase::TearDown();
    }

    WGPUTexture handle_ = nullptr;
};

TEST_F(D3D12TextureStateTest, AFirstSampleIsPromotedAndARenderTargetUseIsNot) {
    Texture* texture = Make(WGPUTextureFormat_RGBA8Unorm, {4, 4, 1}, 1);
    SubresourceRange all = texture->GetAllSubresources();
    EXPECT_TRUE(To(texture, kSampled, all).empty());
    // Still the same submit, so the promoted sampling state holds and the barrier starts from it,
    // not from common.
    std::vector<D3D12_RESOURCE_BARRIER> same_submit =
        To(texture, D3D12_RESOURCE_STATE_RENDER_TARGET, all);
    ASSERT_EQ(same_submit.size(), 1u);
    EXPECT_EQ(same_submit[0].Transition.StateBefore, kSampled);
    EXPECT_EQ(same_submit[0].Transition.StateAfter, D3D12_RESOURCE_STATE_RENDER_TARGET);
    // A state reached through a barrier does not decay with the submit.
    ASSERT_FALSE(GetDevice()->NextSerial().IsError());
    std::vector<D3D12_RESOURCE_BARRIER> next_submit = To(texture, kSampled, all);
    ASSERT_EQ(next_submit.size(), 1u);
    // This state came from an explicit barrier, so it outlives the submit, unlike a promoted one.
    EXPECT_EQ(next_submit[0].Transition.StateBefore, D3D12_RESOURCE_STATE_RENDER_TARGET);
}

TEST_F(D3D12TextureStateTest, APromotionFromAnEarlierSubmitStartsFromCommon) {
    Texture* texture = Make(WGPUTextureFormat_RGBA8Unorm, {4, 4, 1}, 1);
    SubresourceRange all = texture->GetAllSubresources();
    EXPECT_TRUE(To(texture, kSampled, all).empty());
    // Ends the submit in which the texture was promoted. From here on the tracked state has to
    // count as decayed.
    ASSERT_FALSE(GetDevice()->NextSerial().IsError());
    std::vector<D3D12_RESOURCE_BARRIER> barriers =
        To(texture, D3D12_RESOURCE_STATE_RENDER_TARGET, all);
    // A barrier is needed even from common, because render target is not among the states that an
    // ordinary texture is promoted to.
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].Transition.StateBefore, D3D12_RESOURCE_STATE_COMMON);
}

TEST_F(D3D12TextureStateTest, StorageAfterStorageIsAnAccessBarrier) {
    Texture* texture = Make(WGPUTextureFormat_RGBA8Unorm, {4, 4, 1}, 1);
    SubresourceRange all = texture->GetAllSubresources();
    // An ordinary texture isn't promoted to unordered access, so the first use is a true
    // transition.
    ASSERT_EQ(To(texture, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, all).size(), 1u);
    std::vector<D3D12_RESOURCE_BARRIER> second =
        To(texture, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, all);
    ASSERT_EQ(second.size(), 1u);
    // The state stays the same, but the second use must wait for the writes of the first. A
    // transition between equal states can't express that, so a UAV barrier does.
    EXPECT_EQ(second[0].Type, D3D12_RESOURCE_BARRIER_TYPE_UAV);
}

TEST_F(D3D12TextureStateTest, PartialAndStencilTransitionsNameEachSubresource) {
    Texture* layered = Make(WGPUTextureFormat_RGBA8Unorm, {8, 8, 3}, 2);
    // The range is layers 0 to 2 of mip 1 alone. As it is only part of the texture, one barrier
    // for all subresources would wrongly move mip 0 too.
    std::vector<D3D12_RESOURCE_BARRIER> mip_one =
        To(layered, D3D12_RESOURCE_STATE_RENDER_TARGET, {Aspect::Color, 0, 3, 1, 1});
    ASSERT_EQ(mip_one.size(), 3u);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        // A subresource index is the mip plus the layer times the mip count: with two levels, mip
        // 1 of the three layers gives 1, 3 and 5.
        EXPECT_EQ(mip_one[layer].Transition.Subresource, 1 + 2 * layer);
    }
    // Make is about to replace the handle; `layered` must not be used after this.
    wgpuTextureRelease(handle_);
    Texture* stencil = Make(WGPUTextureFormat_Stencil8, {4, 4, 2}, 1);
    std::vector<D3D12_RESOURCE_BARRIER> whole =
        To(stencil, D3D12_RESOURCE_STATE_DEPTH_WRITE, stencil->GetAllSubresources());
    // The stencil plane's two layers: subresources 2 and 3.
    ASSERT_EQ(whole.size(), 2u);
    // The index also counts planes: stencil is plane 1, and plane 0 takes 1 mip * 2 layers = 2
    // indices, so its layers are 2 and 3. The range is the whole WebGPU texture but not the whole
    // resource, so the barriers can't use the all-subresources value.
    EXPECT_EQ(whole[0].Transition.Subresource, 2u);
    EXPECT_EQ(whole[1].Transition.Subresource, 3u);
}

// --- Wrapped resources ---------------------------------------------------------------------------

TEST_F(D3D12TextureStateTest, OnlySingleSubresourcesOfTheDescriptorsShapeCanBeWrapped) {
    struct Case {
        UINT64 width;
        UINT16 layers;
        UINT16 mips;
        DXGI_FORMAT format;
        // The exact error text, or null where the resource is to be accepted.
        const char* message;
    };
    const Case cases[] = {
        {4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, nullptr},
        {8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM,
         "D3D12 texture size (Width: 8, Height: 4, DepthOrArraySize: 1) doesn't match Vorn "
         "descriptor size (width: 4, height: 4, depthOrArrayLayers: 1)."},
        {4, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM,
         "D3D12 texture format (57) is not compatible with Vorn descriptor format "
         "(TextureFormat::RGBA8Unorm)."},
        // The mip levels are looked at before the array size.
        {4, 3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, "D3D12 texture number of miplevels (2) is not 1."},
        {4, 3, 1, DXGI_FORMAT_R8G8B8A8_UNORM, "D3D12 texture array size (3) is not 1."},
    };
    WGPUTextureDescriptor descriptor = {};
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    for (const Case& c : cases) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = c.width;
        desc.Height = 4;
        desc.DepthOrArraySize = c.layers;
        desc.MipLevels = c.mips;
        desc.Format = c.format;
        desc.SampleDesc = {1, 0};
        ComPtr<ID3D12Resource> resource;
        // Made directly on the native device, so that its shape can differ from what the
        // descriptor says.
        ASSERT_EQ(GetDevice()->GetD3D12Device()->CreateCommittedResource(
                      &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                      IID_PPV_ARGS(&resource)),
                  S_OK);
        MaybeError result = Texture::ValidateTextureCanBeWrapped(resource.Get(), &descriptor);
        // An accepted resource has no error to take, so the loop goes on before reaching the
        // message check.
        if (c.message == nullptr) {
            EXPECT_TRUE(result.IsSuccess());
            continue;
        }
        ASSERT_TRUE(result.IsError());
        EXPECT_EQ(result.TakeError()->GetMessage(), c.message);
    }
}

TEST_F(D3D12TextureStateTest, OnlyNV12VideoTexturesCanBeSharedAndOnlyWithTheTier) {
    // A format other than NV12 is refused whatever the device supports, so this half has one fixed
    // result.
    MaybeError rgba =
        Texture::ValidateVideoTextureCanBeShared(GetDevice(), DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_TRUE(rgba.IsError());
    EXPECT_EQ(rgba.TakeError()->GetMessage(), "DXGI format does not support cross-API sharing.");
    MaybeError nv12 = Texture::ValidateVideoTextureCanBeShared(GetDevice(), DXGI_FORMAT_NV12);
    // Compares with the reported capability instead of a fixed answer, so the test holds for
    // devices with and without the shared resource tier.
    EXPECT_EQ(nv12.IsSuccess(), GetDevice()->GetDeviceInfo().sharedResourceTier1);
}

}  // namespace
}  // namespace vorn::native::d3d12
