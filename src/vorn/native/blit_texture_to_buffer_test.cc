// Tests of the texture-to-buffer copy by compute: the plan of one copy, every invocation of the
// shader's word assembly run on the host against a byte-wise copy, the texel encodings, and the
// commands the encoder records.

#include "vorn/native/blit_texture_to_buffer.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/blit_test_utils.h"
#include "vorn/native/buffer.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/texture.h"

namespace vorn::native {
namespace {

using testing_utils::RecordedCommands;
using testing_utils::WgslFunctions;

// Checks the texture-to-buffer copy at three levels without running a GPU. The parameterised suite
// takes a layout, plans the copy, then steps through the dispatch on the host, calling the
// shader's own WGSL functions and comparing the buffer with a byte-wise reference copy. Further
// tests check the plan's numbers for chosen inputs and the bits the shader makes of a texel. The
// last group records copies through the public encoder calls and reads back the command list and
// the number of cached pipelines.
struct LayoutCase {
    const char* name;
    uint32_t texelByteSize;
    WGPUTextureDimension dimension;
    uint32_t arrayLayers;
    WGPUOrigin3D origin;
    WGPUExtent3D copySize;
    uint64_t offset;
    uint32_t bytesPerRow;
    uint32_t rowsPerImage;
    // The buffer's size in bytes, which need not be a multiple of 4. The test rounds it up for the
    // allocation but compares just this many bytes.
    uint64_t bufferSize;
};

// What a plain copy leaves in the buffer: the texels' bytes at their places, every other byte
// as it was.
std::vector<uint8_t> ReferenceCopy(const LayoutCase& c,
                                   std::vector<uint8_t> buffer,
                                   const std::vector<uint32_t>& texels) {
    // Texels are packed tightly in `texels`, while the buffer has the strides of the layout. In
    // ImagesWithGaps, texel (1, 2) of the second image lies at 512 + 1280 + 2 * 256 + 4 = 2308.
    for (uint32_t z = 0; z < c.copySize.depthOrArrayLayers; ++z) {
        for (uint32_t y = 0; y < c.copySize.height; ++y) {
            for (uint32_t x = 0; x < c.copySize.width; ++x) {
                uint32_t bits = texels[(z * c.copySize.height + y) * c.copySize.width + x];
                uint64_t at = c.offset + uint64_t{z} * c.bytesPerRow * c.rowsPerImage +
                              uint64_t{y} * c.bytesPerRow + uint64_t{x} * c.texelByteSize;
                for (uint32_t b = 0; b < c.texelByteSize; ++b) {
                    // The lowest byte goes first, the same order in which the test later splits
                    // and joins words.
                    buffer[at + b] = static_cast<uint8_t>(bits >> (8 * b));
                }
            }
        }
    }
    return buffer;
}

class TextureToBufferWords : public testing::TestWithParam<LayoutCase> {};

// Runs every invocation of the plan's dispatch the way `main` does, with the shader's own
// functions for which bytes a word holds and how they are put together.
TEST_P(TextureToBufferWords, EveryInvocationMatchesAPlainCopy) {
    const LayoutCase& c = GetParam();
    // One program serves all the layouts: the functions called here take the texel size as an
    // argument, and the format's own encoding is not called, since the texels are already raw
    // bits.
    WgslFunctions shader(GetTextureToBufferShader(WGPUTextureFormat_R8Snorm, Aspect::Color,
                                                  WGPUTextureViewDimension_2D));
    TextureCopy source;
    source.origin = c.origin;
    BufferCopy destination;
    destination.offset = c.offset;
    destination.bytesPerRow = c.bytesPerRow;
    destination.rowsPerImage = c.rowsPerImage;
    // Storage bindings are written in whole words, so the planner gets the size rounded up to 4: a
    // buffer of 14 bytes has an allocation of 16.
    uint64_t allocated = (c.bufferSize + 3) / 4 * 4;
    auto planned = PlanTextureToBufferCopy(c.dimension, c.arrayLayers, c.texelByteSize, source,
                                           destination, allocated, 256, c.copySize);
    ASSERT_TRUE(planned.IsSuccess());
    TextureToBufferPlan plan = planned.TakeValue();
    const TextureToBufferParams& p = plan.params;
    // The three conditions a storage binding has to meet: an aligned start, whole words, and an
    // end within the allocation.
    ASSERT_EQ(plan.bindingOffset % 256, 0u);
    ASSERT_EQ(plan.bindingSize % 4, 0u);
    ASSERT_LE(plan.bindingOffset + plan.bindingSize, allocated);

    // The seed is fixed, so a failing case fails again with the same texels.
    std::mt19937 random(7);
    std::vector<uint32_t> texels(uint64_t{c.copySize.width} * c.copySize.height *
                                 c.copySize.depthOrArrayLayers);
    // Four-byte texels are a case of their own because shifting a 32-bit one by 32 is undefined.
    // For smaller sizes the mask is 0xFF or 0xFFFF, so no stray high bits reach `assembleWord`.
    uint32_t texel_mask = c.texelByteSize == 4 ? ~0u : (1u << (8 * c.texelByteSize)) - 1;
    for (uint32_t& texel : texels) {
        texel = random() & texel_mask;
    }
    std::vector<uint8_t> buffer(allocated);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // 29 is odd, so any 256 consecutive bytes of this pattern differ from one another. A byte
        // that is wrongly overwritten or kept from the wrong place therefore shows up in the
        // comparison.
        buffer[i] = static_cast<uint8_t>(0xA5 ^ (i * 29));
    }
    // The buffer is passed by value, so the reference starts from the same old contents and is not
    // touched by the words written below.
    std::vector<uint8_t> expected = ReferenceCopy(c, buffer, texels);

    // Stands in for the texture load and encoding. The fourth component of a located byte is 0
    // when the copy does not cover that byte; the first counts bytes along the row, so it is
    // divided by the texel size to give a column.
    auto texel_bits = [&](const std::vector<uint32_t>& at) -> uint32_t {
        if (at[3] == 0) {
            return 0;
        }
        // The texture's coordinates less the copy's origin index the texels.
        uint32_t x = at[0] / p.texelByteSize;
        return texels[(at[2] * c.copySize.height + at[1]) * c.copySize.width + x];
    };
    uint32_t row_bytes = p.srcExtent[0] * p.texelByteSize;
    // Invocations of a dispatch run in no fixed order, and a word is read, changed and written
    // back. Two of them on one word could lose bytes, so the set proves that a word has a single
    // writer.
    std::set<uint32_t> written;
    // Workgroups have a size in x and y; in z there is one invocation per group, so that count is
    // used as it is.
    std::array<uint32_t, 3> invocations = {plan.workgroups[0] * plan.workgroupSize[0],
                                           plan.workgroups[1] * plan.workgroupSize[1],
                                           plan.workgroups[2]};
    for (uint32_t z = 0; z < invocations[2]; ++z) {
        for (uint32_t y = 0; y < invocations[1]; ++y) {
            for (uint32_t x = 0; x < invocations[0]; ++x) {
                // The dispatch is rounded up to whole workgroups, so some invocations fall outside
                // the copy and write nothing. A row of 6 bytes touches 2 words, while a group is 8
                // wide.
                if (x >= p.wordsPerRow || y >= p.srcExtent[1] || z >= p.srcExtent[2]) {
                    continue;
                }
                // Byte position of the row within the bound range, not within the buffer.
                // UnalignedPairs has offset 258, bound from 256, so its rows start at 2 and 258.
                uint32_t row_start =
                    p.offset + y * p.bytesPerRow + z * p.bytesPerRow * p.rowsPerImage;
                // `wordStartsInEarlierRow` and `locateByte` take the same arguments after the
                // first, which is a byte position in the bound range.
                auto layout_args = [&](uint32_t first) {
                    return std::vector<const WgslFunctions::Value*>{
                        shader.U(first),          shader.U(p.offset),  shader.U(p.bytesPerRow),
                        shader.U(p.rowsPerImage), shader.U(row_bytes), shader.U(p.srcExtent[1]),
                        shader.U(p.srcExtent[2])};
                };
                // A row's first word may begin with the tail of the row before, whose last
                // invocation then writes it whole. In FullRowsShareWords row 0 covers bytes 3 to
                // 258 and row 1 starts at 259, so word 64 (bytes 256 to 259) belongs to row 0 and
                // is skipped here.
                if (x == 0) {
                    const auto* earlier =
                        shader.Call("wordStartsInEarlierRow", layout_args(row_start));
                    ASSERT_NE(earlier, nullptr);
                    if (earlier->ValueAs<bool>()) {
                        continue;
                    }
                }
                // The division rounds down, so an unaligned row starts in the word that holds its
                // first byte.
                uint32_t word = row_start / 4 + x;
                ASSERT_TRUE(written.insert(word).second) << "word " << word << " written twice";
                ASSERT_LT(uint64_t{word} * 4 + 3, plan.bindingSize);
                std::vector<const WgslFunctions::Value*> args;
                uint64_t at = plan.bindingOffset + uint64_t{word} * 4;
                // The old word is read from the current buffer, low byte first. The top byte is
                // widened before its shift because a `uint8_t` promotes to a signed int, which a
                // shift by 24 could overflow.
                uint32_t old = buffer[at] | (buffer[at + 1] << 8) | (buffer[at + 2] << 16) |
                               (uint32_t{buffer[at + 3]} << 24);
                args.push_back(shader.U(old));
                std::vector<uint32_t> bits;
                // The four positions go into the argument list first and their texel bits after
                // them, so the bits are held back in a separate vector until the loop ends.
                for (uint32_t k = 0; k < 4; ++k) {
                    std::vector<uint32_t> located =
                        shader.CallUVec("locateByte", layout_args(word * 4 + k));
                    ASSERT_EQ(located.size(), 4u);
                    args.push_back(shader.UVec({located[0], located[1], located[2], located[3]}));
                    bits.push_back(texel_bits(located));
                }
                for (uint32_t b : bits) {
                    args.push_back(shader.U(b));
                }
                args.push_back(shader.U(p.texelByteSize));
                uint32_t result = shader.CallU32("assembleWord", args);
                // The result goes back into the same buffer, so later invocations see it as they
                // would see the storage buffer.
                for (uint32_t k = 0; k < 4; ++k) {
                    buffer[at + k] = static_cast<uint8_t>(result >> (8 * k));
                }
            }
        }
    }
    // Covers untouched bytes as well as copied ones. Padding past the buffer's own size is left
    // out, as bytes 14 and 15 of a 14-byte buffer.
    for (uint64_t i = 0; i < c.bufferSize; ++i) {
        ASSERT_EQ(buffer[i], expected[i]) << "byte " << i;
    }
}

// The case's name becomes part of the test's name, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts,
    TextureToBufferWords,
    // clang-format off
    // name, texel bytes, dimension, layers, origin, copy size, offset, bytes per row,
    // rows per image, buffer size
    testing::Values(
        // The second word of a stencil row of 6 keeps the buffer's bytes 2 and 3.
        LayoutCase{"StencilRowOfSix", 1, WGPUTextureDimension_2D, 1, {0, 0, 0}, {6, 1, 1}, 0, 256, 1, 256},
        // The buffer's size is not a multiple of 4: the last word lies in the allocation's
        // rounding and bytes 10 to 13 keep their contents.
        LayoutCase{"Depth16OddBufferEnd", 2, WGPUTextureDimension_2D, 1, {0, 0, 0}, {5, 1, 1}, 0, 256, 1, 14},
        LayoutCase{"BytesUpToAnOddBufferEnd", 1, WGPUTextureDimension_2D, 1, {0, 0, 0}, {13, 1, 1}, 1, 256, 1, 14},
        // Offsets that are not multiples of 4, with rows, gaps between images and rows that
        // share a word with the row before.
        LayoutCase{"UnalignedBytes", 1, WGPUTextureDimension_2D, 1, {3, 1, 0}, {5, 3, 1}, 1, 256, 3, 1024},
        LayoutCase{"UnalignedPairs", 2, WGPUTextureDimension_2D, 1, {0, 0, 0}, {3, 2, 1}, 258, 256, 2, 1024},
        LayoutCase{"FullRowsShareWords", 1, WGPUTextureDimension_2D, 1, {0, 0, 0}, {256, 3, 1}, 3, 256, 3, 1024},
        LayoutCase{"FullPairRowsShareWords", 2, WGPUTextureDimension_2D, 1, {0, 0, 0}, {128, 2, 2}, 6, 256, 2, 2048},
        LayoutCase{"ImagesWithGaps", 4, WGPUTextureDimension_2D, 4, {1, 2, 1}, {3, 3, 2}, 512, 256, 5, 4096},
        LayoutCase{"OneDimensionalOddWidth", 1, WGPUTextureDimension_1D, 1, {2, 0, 0}, {7, 1, 1}, 5, 256, 1, 64},
        LayoutCase{"ThreeDimensional", 4, WGPUTextureDimension_3D, 1, {0, 1, 1}, {9, 2, 2}, 0, 256, 2, 2048}),
    // clang-format on
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(TextureToBufferPlan, ViewDimensionWorkgroupsAndParameters) {
    TextureCopy source;
    source.origin = {1, 2, 2};
    source.mipLevel = 3;
    BufferCopy destination;
    // 520 is not a multiple of 256, so the binding starts at 512 and the remaining 8 bytes move
    // into the shader's `offset`.
    destination.offset = 512 + 8;
    destination.bytesPerRow = 256;
    destination.rowsPerImage = 4;
    auto planned = PlanTextureToBufferCopy(WGPUTextureDimension_2D, 6, 1, source, destination, 8192,
                                           256, {33, 9, 3});
    ASSERT_TRUE(planned.IsSuccess());
    TextureToBufferPlan plan = planned.TakeValue();
    EXPECT_EQ(plan.viewDimension, WGPUTextureViewDimension_2DArray);
    // Layers 2 to 4 are the view's layers 0 to 2.
    EXPECT_EQ(plan.params.srcOrigin, (std::array<uint32_t, 3>{1, 2, 0}));
    EXPECT_EQ(plan.params.mipLevel, 3u);
    EXPECT_EQ(plan.bindingOffset, 512u);
    EXPECT_EQ(plan.params.offset, 8u);
    // 33 bytes a row from an aligned start: 9 words, in two workgroups of 8.
    EXPECT_EQ(plan.params.wordsPerRow, 9u);
    // 9 rows need two groups of 8, and the 3 layers take one group each.
    EXPECT_EQ(plan.workgroups, (std::array<uint32_t, 3>{2, 2, 3}));
    EXPECT_EQ(plan.workgroupSize, (std::array<uint32_t, 2>{8, 8}));
    // The range ends at the last row's last byte, rounded up to a word.
    EXPECT_EQ(plan.bindingSize, 8 + 2 * 1024 + 8 * 256 + 36u);

    // Reuses the offset of 520: 17 bytes from an aligned start touch 5 words, which fit one group
    // of 8. A 1D copy has a single row, hence the group height of 1.
    auto one_dimensional = PlanTextureToBufferCopy(WGPUTextureDimension_1D, 1, 1, TextureCopy{},
                                                   destination, 4096, 256, {17, 1, 1});
    ASSERT_TRUE(one_dimensional.IsSuccess());
    TextureToBufferPlan line = one_dimensional.TakeValue();
    EXPECT_EQ(line.viewDimension, WGPUTextureViewDimension_1D);
    EXPECT_EQ(line.workgroupSize, (std::array<uint32_t, 2>{8, 1}));
    EXPECT_EQ(line.workgroups, (std::array<uint32_t, 3>{1, 1, 1}));
}

// `texel` holds the loaded value in red, green, blue, alpha order, or a single number for depth.
// `bits` has the buffer's first byte in its lowest 8 bits.
struct EncodingCase {
    WGPUTextureFormat format;
    Aspect aspect;
    std::vector<float> texel;
    uint32_t bits;
};

// Each format's bytes as a copy puts them in the buffer (the depth of Depth32Float is its bits).
TEST(TextureToBufferShader, EncodesEachFormatInTheBufferByteOrder) {
    // BGRA8Unorm puts blue, 0x10, in the lowest byte. For snorm, 0.5 scales to 63.5 and becomes 64
    // (0x40), while -0.5 scales to -63.5 and becomes -63 (0xC1): halves round upward. Channels a
    // format lacks leave zero bits, as in 0x817F.
    const EncodingCase cases[] = {
        {WGPUTextureFormat_BGRA8Unorm,
         Aspect::Color,
         {0x30 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 0x40 / 255.f},
         0x40302010u},
        {WGPUTextureFormat_RGBA8Snorm, Aspect::Color, {-1.f, 1.f, 0.5f, -0.5f}, 0xC1407F81u},
        {WGPUTextureFormat_RG8Snorm, Aspect::Color, {1.f, -1.f, 0.5f, 0.5f}, 0x817Fu},
        {WGPUTextureFormat_R8Snorm, Aspect::Color, {-1.f, 1.f, 1.f, 1.f}, 0x81u},
        {WGPUTextureFormat_Depth16Unorm, Aspect::Depth, {0x1234 / 65535.f}, 0x1234u},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.format);
        WgslFunctions shader(
            GetTextureToBufferShader(c.format, c.aspect, WGPUTextureViewDimension_2D));
        // The number of values picks the argument's type: `encodeTexel` takes a scalar for depth
        // and a four-component vector for colour.
        const WgslFunctions::Value* texel =
            c.texel.size() == 1 ? shader.F(c.texel[0])
                                : shader.FVec({c.texel[0], c.texel[1], c.texel[2], c.texel[3]});
        EXPECT_EQ(shader.CallU32("encodeTexel", {texel}), c.bits);
    }
    for (WGPUTextureFormat format :
         {WGPUTextureFormat_Stencil8, WGPUTextureFormat_Depth24PlusStencil8,
          WGPUTextureFormat_Depth32FloatStencil8}) {
        WgslFunctions shader(
            GetTextureToBufferShader(format, Aspect::Stencil, WGPUTextureViewDimension_2DArray));
        // The value has a ninth bit set, which must be dropped: if it stayed, it would spill into
        // the neighbouring byte of the word.
        EXPECT_EQ(shader.CallU32("encodeTexel", {shader.UVec({0x1A5, 0, 0, 1})}), 0xA5u);
    }
}

class TextureToBufferBlitTest : public testing_utils::EncoderTest {
  protected:
    // Forces both blits by toggle name, so the tests do not depend on a backend that needs them.
    TextureToBufferBlitTest()
        : EncoderTest({},
                      {"use_blit_for_stencil_texture_to_buffer_copy",
                       "use_blit_for_snorm_texture_to_buffer_copy"}) {}

    void Copy(WGPUCommandEncoder encoder,
              WGPUTexture texture,
              WGPUTextureAspect aspect,
              WGPUBuffer buffer,
              WGPUExtent3D size,
              WGPUOrigin3D origin = {0, 0, 0}) {
        WGPUImageCopyTexture source = {};
        source.texture = texture;
        source.origin = origin;
        source.aspect = aspect;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.bytesPerRow = 256;
        // Images follow one another without gaps, and the buffer offset stays 0, so a one-layer
        // copy of 9 rows spans 9 strides of 256 bytes at most.
        destination.layout.rowsPerImage = size.height;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
    }
    // Reads the device's store directly, since the recorded commands do not tell whether two
    // passes share a pipeline.
    size_t PipelineCount() {
        return reinterpret_cast<DeviceBase*>(device)
            ->GetInternalPipelineStore()
            ->textureToBufferPipelines.size();
    }
};

TEST_F(TextureToBufferBlitTest, RecordsAComputePassAndReusesItsPipeline) {
    WGPUTexture stencil = Texture(WGPUTextureFormat_Stencil8, WGPUTextureUsage_CopySrc, 6, 9);
    WGPUTexture stencil_row = Texture(WGPUTextureFormat_Stencil8, WGPUTextureUsage_CopySrc, 16, 1);
    WGPUTexture snorm = Texture(WGPUTextureFormat_R8Snorm, WGPUTextureUsage_CopySrc, 16, 16, 6);
    WGPUBuffer buffer = Buffer(8192, WGPUBufferUsage_CopyDst);
    WGPUCommandEncoder encoder = Encoder();
    // 6 bytes make 2 words and 9 rows need two groups of 8, giving 1 2 1. The next copy has 4
    // words in one row, giving 1 1 1; the last has 2 rows in 3 layers, giving 1 1 3.
    Copy(encoder, stencil, WGPUTextureAspect_StencilOnly, buffer, {6, 9, 1});
    Copy(encoder, stencil_row, WGPUTextureAspect_StencilOnly, buffer, {16, 1, 1});
    Copy(encoder, snorm, WGPUTextureAspect_All, buffer, {16, 2, 3}, {0, 0, 2});
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // Three copies but two pipelines: the two stencil textures share format, aspect and view
    // dimension, while the snorm copy differs in format.
    EXPECT_EQ(PipelineCount(), 2u);
    const std::vector<std::string> pass = {"BeginComputePass", "SetComputePipeline",
                                           "SetBindGroup"};
    std::vector<std::string> expected;
    for (const char* dispatch : {"Dispatch 1 2 1", "Dispatch 1 1 1", "Dispatch 1 1 3"}) {
        expected.insert(expected.end(), pass.begin(), pass.end());
        expected.push_back(dispatch);
        expected.push_back("EndComputePass");
    }
    EXPECT_EQ(RecordedCommands(commands), expected);
}

TEST_F(TextureToBufferBlitTest, CopiesWithoutTheToggleRecordTheCopy) {
    // The fixture's toggles are on here too, but RGBA8Unorm is neither a stencil nor an snorm
    // format, so the copy stays one plain command and creates no pipeline.
    WGPUTexture texture = Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopySrc, 4, 4);
    WGPUBuffer buffer = Buffer(1024, WGPUBufferUsage_CopyDst);
    WGPUCommandEncoder encoder = Encoder();
    Copy(encoder, texture, WGPUTextureAspect_All, buffer, {4, 4, 1});
    EXPECT_EQ(RecordedCommands(Finish(encoder)), (std::vector<std::string>{"CopyTextureToBuffer"}));
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(PipelineCount(), 0u);
}

}  // namespace
}  // namespace vorn::native
