// Tests of the Direct3D 11 texture clears over the stand-in: each clear path's testing fill and
// lazy clear read back byte for byte, the size of the compressed path's interim texture, the
// flags of a clear of one aspect, lazy clears that keep what was written, the resolves of a
// multisampled clear and of a copy of it, and render-target clears of linear and sRGB formats.

#include "vorn/native/d3d11/texture_d3d11.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "absl/strings/str_format.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/test_device_d3d11.h"
#include "vorn/native/multisample_test_utils.h"
#include "vorn/native/vorn_native.h"

namespace vorn::native::d3d11 {
namespace {

constexpr uint32_t kRowPitch = 256;

// The mips of a 20 × 12 texture, and their physical sizes in a format of 4 × 4 blocks: 5 × 3,
// 3 × 2 and 2 × 1 blocks.
struct MipSize {
    WGPUExtent3D texels;
    WGPUExtent3D blocks_of_four;
};
constexpr MipSize kMips[] = {
    {{20, 12, 1}, {20, 12, 1}},
    {{10, 6, 1}, {12, 8, 1}},
    {{5, 3, 1}, {8, 4, 1}},
};
constexpr uint32_t kMipCount = std::size(kMips);

// A format of one clear path, and one block of it as the testing fill on creation leaves it.
struct FormatCase {
    const char* name;
    WGPUTextureFormat format;
    uint32_t block_dimension;
    std::vector<uint8_t> filled_block;
};

// The compressed formats are filled through an interim texture cleared to 0x0101 per 16-bit
// channel (blocks of 8 bytes) or 0x01010100 per 32-bit channel (blocks of 16 bytes) and copied
// block for block; the renderable format is cleared to 1.0 per channel; the non-renderable one is
// written from a buffer of 1-bytes.
const FormatCase kFormats[] = {
    {"BC1", WGPUTextureFormat_BC1RGBAUnorm, 4, std::vector<uint8_t>(8, 0x01)},
    {"BC7",
     WGPUTextureFormat_BC7RGBAUnorm,
     4,
     {0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01,
      0x01}},
    {"RGBA8Unorm", WGPUTextureFormat_RGBA8Unorm, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"R8Snorm", WGPUTextureFormat_R8Snorm, 1, {0x01}},
};

void PrintTo(const FormatCase& format, std::ostream* stream) {
    *stream << format.name;
}

// The size of a mip in whole blocks.
WGPUExtent3D PhysicalMipSize(uint32_t mip, uint32_t block_dimension) {
    return block_dimension == 4 ? kMips[mip].blocks_of_four : kMips[mip].texels;
}

class D3D11TextureClearTestBase : public D3D11DeviceTestBase {
  protected:
    D3D11TextureClearTestBase() {
        required_features_ = {WGPUFeatureName_TextureCompressionBC,
                              WGPUFeatureName_Depth32FloatStencil8};
    }

    WGPUTexture CreateMippedTexture(WGPUTextureFormat format,
                                    uint32_t layers,
                                    WGPUTextureUsageFlags usage) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {kMips[0].texels.width, kMips[0].texels.height, layers};
        descriptor.format = format;
        descriptor.usage = usage;
        descriptor.mipLevelCount = kMipCount;
        descriptor.sampleCount = 1;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // The rows of blocks of one whole mip (or one aspect of it), tightly packed.
    std::vector<uint8_t> ReadMip(WGPUTexture texture,
                                 uint32_t mip,
                                 uint32_t layer,
                                 WGPUExtent3D physical,
                                 uint32_t block_dimension,
                                 uint32_t block_bytes,
                                 WGPUTextureAspect aspect = WGPUTextureAspect_All) {
        const uint32_t block_rows = physical.height / block_dimension;
        const uint64_t buffer_size = uint64_t{kRowPitch} * block_rows;
        WGPUBuffer buffer =
            CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, buffer_size);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUImageCopyTexture source = {};
        source.texture = texture;
        source.mipLevel = mip;
        source.origin = {0, 0, layer};
        source.aspect = aspect;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.bytesPerRow = kRowPitch;
        destination.layout.rowsPerImage = block_rows;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &physical);
        Submit(encoder);
        std::vector<uint8_t> rows = ReadBack(buffer, buffer_size);
        wgpuBufferRelease(buffer);
        return testing_utils::TightlyPacked(
            rows, kRowPitch, uint64_t{physical.width / block_dimension} * block_bytes, block_rows);
    }

    // Writes the whole of one mip of one layer with `value` in every byte.
    void FillMip(WGPUTexture texture,
                 uint32_t mip,
                 uint32_t layer,
                 WGPUExtent3D physical,
                 uint32_t block_dimension,
                 uint32_t block_bytes,
                 uint8_t value) {
        WGPUImageCopyTexture destination = {};
        destination.texture = texture;
        destination.mipLevel = mip;
        destination.origin = {0, 0, layer};
        destination.aspect = WGPUTextureAspect_All;
        WGPUTextureDataLayout layout = {};
        layout.bytesPerRow = physical.width / block_dimension * block_bytes;
        layout.rowsPerImage = physical.height / block_dimension;
        std::vector<uint8_t> bytes(uint64_t{layout.bytesPerRow} * layout.rowsPerImage, value);
        wgpuQueueWriteTexture(queue_, &destination, bytes.data(), bytes.size(), &layout, &physical);
    }

    CommandRecordingContext* Context() {
        ResultOrError<CommandRecordingContext*> context = GetDevice()->GetPendingCommandContext();
        EXPECT_TRUE(context.IsSuccess());
        return context.IsSuccess() ? context.TakeValue() : nullptr;
    }
};

Texture* FromHandle(WGPUTexture handle) {
    return static_cast<Texture*>(reinterpret_cast<TextureBase*>(handle));
}

// --- Testing fill and lazy clear of each path ----------------------------------------------------

// With the testing fill on creation, each mip read back whole holds the fill, or zeros when the
// lazy clear runs before the read: zeros that the clear wrote over the fill, not the stand-in's
// zeroed memory.
class D3D11ClearPathTest : public D3D11TextureClearTestBase,
                           public ::testing::WithParamInterface<std::tuple<FormatCase, bool>> {
  protected:
    D3D11ClearPathTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
        if (LazyClear()) {
            enabled_toggles_.push_back("lazy_clear_resource_on_first_use");
        } else {
            disabled_toggles_ = {"lazy_clear_resource_on_first_use"};
        }
    }

    const FormatCase& Format() const { return std::get<0>(GetParam()); }
    bool LazyClear() const { return std::get<1>(GetParam()); }
};

TEST_P(D3D11ClearPathTest, EachMipReadsTheFillOrTheLazyClearsZeros) {
    const FormatCase& format = Format();
    runtime_->GetCallLog().SetEnabled(true);
    WGPUTexture texture =
        CreateMippedTexture(format.format, 1, WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst);
    ASSERT_NE(texture, nullptr);
    // A compressed fill copies a box of the interim texture's texels, one per block, into each
    // mip.
    std::vector<std::string> copies;
    for (const std::string& call : runtime_->GetCallLog().Take()) {
        if (call.starts_with("ID3D11DeviceContext::CopySubresourceRegion(")) {
            copies.push_back(call.substr(call.rfind(", ") + 2));
        }
    }
    std::vector<std::string> boxes;
    for (uint32_t mip = 0; format.block_dimension == 4 && mip < kMipCount; ++mip) {
        boxes.push_back(absl::StrFormat("0,0,0-%u,%u,1)", kMips[mip].blocks_of_four.width / 4,
                                        kMips[mip].blocks_of_four.height / 4));
    }
    EXPECT_EQ(copies, boxes);
    runtime_->GetCallLog().SetEnabled(false);
    const uint32_t block_bytes = static_cast<uint32_t>(format.filled_block.size());
    for (uint32_t mip = 0; mip < kMipCount; ++mip) {
        SCOPED_TRACE(mip);
        const WGPUExtent3D physical = PhysicalMipSize(mip, format.block_dimension);
        const size_t block_count = size_t{physical.width / format.block_dimension} *
                                   (physical.height / format.block_dimension);
        std::vector<uint8_t> read =
            ReadMip(texture, mip, 0, physical, format.block_dimension, block_bytes);
        EXPECT_EQ(read, LazyClear()
                            ? std::vector<uint8_t>(block_count * block_bytes, 0)
                            : testing_utils::RepeatedTexel(format.filled_block, block_count));
        // The lazy clear counts the mip as written; the testing fill does not.
        EXPECT_EQ(FromHandle(texture)->IsSubresourceContentInitialized(
                      SubresourceRange::MakeSingle(Aspect::Color, 0, mip)),
                  LazyClear());
    }
    EXPECT_TRUE(TakeErrors().empty());
    wgpuTextureRelease(texture);
}

INSTANTIATE_TEST_SUITE_P(,
                         D3D11ClearPathTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FormatCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "LazyClear" : "NoLazyClear");
                         });

// --- The interim texture of compressed clears ----------------------------------------------------

// Each interim texel becomes one block, so the interim is made at level 0's size in blocks, at
// least one: 5 × 3 for a 20 × 12 texture, 1 × 1 for a 4 × 4 one, with an uncompressed texel of a
// block's bytes (RGBA16Uint, 12, for BC1's 8; RGBA32Uint, 3, for BC7's 16).
class D3D11CompressedClearInterimTest : public D3D11TextureClearTestBase {
  protected:
    D3D11CompressedClearInterimTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
    }
};

TEST_F(D3D11CompressedClearInterimTest, TheInterimHasLevelZerosSizeInBlocks) {
    struct Case {
        const char* name;
        WGPUTextureFormat format;
        WGPUExtent3D size;
        uint32_t mips;
        const char* interim;
    };
    const Case cases[] = {
        {"BC1 of 20 x 12",
         WGPUTextureFormat_BC1RGBAUnorm,
         {20, 12, 1},
         3,
         "ID3D11Device::CreateTexture2D(5x3, 1 layers, 1 mips, 1 samples, format 12, usage 0, "
         "bind 0x20, misc 0x0)"},
        {"BC7 of 4 x 4",
         WGPUTextureFormat_BC7RGBAUnorm,
         {4, 4, 1},
         1,
         "ID3D11Device::CreateTexture2D(1x1, 1 layers, 1 mips, 1 samples, format 3, usage 0, "
         "bind 0x20, misc 0x0)"},
    };
    runtime_->GetCallLog().SetEnabled(true);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        runtime_->GetCallLog().Clear();
        WGPUTextureDescriptor descriptor = {};
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = test.size;
        descriptor.format = test.format;
        descriptor.usage = WGPUTextureUsage_CopySrc;
        descriptor.mipLevelCount = test.mips;
        descriptor.sampleCount = 1;
        WGPUTexture texture = wgpuDeviceCreateTexture(device_, &descriptor);
        ASSERT_NE(texture, nullptr);
        // The compressed texture first, then the interim of its testing fill.
        std::vector<std::string> creations;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            if (call.starts_with("ID3D11Device::CreateTexture2D(")) {
                creations.push_back(call);
            }
        }
        ASSERT_EQ(creations.size(), 2u);
        EXPECT_EQ(creations[1], test.interim);
        wgpuTextureRelease(texture);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// --- Lazy clears of partly written textures ------------------------------------------------------

// A lazy clear over a range clears only the subresources never written: the written ones keep
// their bytes, the others read zero over the testing fill, and the clear counts once.
class D3D11LazyClearSkipTest : public D3D11TextureClearTestBase,
                               public ::testing::WithParamInterface<FormatCase> {
  protected:
    D3D11LazyClearSkipTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing",
                            "lazy_clear_resource_on_first_use"};
    }
};

TEST_P(D3D11LazyClearSkipTest, WrittenSubresourcesKeepTheirBytes) {
    const FormatCase& format = GetParam();
    const uint32_t block_bytes = static_cast<uint32_t>(format.filled_block.size());
    constexpr uint32_t kLayers = 2;
    struct Written {
        uint32_t layer;
        uint32_t mip;
    };
    struct Case {
        const char* name;
        std::vector<Written> written;
    };
    const Case cases[] = {
        {"only layer 1 mip 0 written", {{1, 0}}},
        {"all but layer 0 mip 2 written", {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}},
    };
    // Each written subresource holds a byte of its own.
    auto written_byte = [](uint32_t layer, uint32_t mip) {
        return static_cast<uint8_t>(0x40 + layer * 0x10 + mip);
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUTexture handle = CreateMippedTexture(
            format.format, kLayers, WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst);
        ASSERT_NE(handle, nullptr);
        for (const Written& written : test.written) {
            FillMip(handle, written.mip, written.layer,
                    PhysicalMipSize(written.mip, format.block_dimension), format.block_dimension,
                    block_bytes, written_byte(written.layer, written.mip));
        }
        Texture* texture = FromHandle(handle);
        const SubresourceRange all = texture->GetAllSubresources();
        const uint64_t clears_before = GetLazyClearCount(device_);
        CommandRecordingContext* context = Context();
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(texture->EnsureSubresourceContentInitialized(context, all).IsSuccess());
        EXPECT_EQ(GetLazyClearCount(device_) - clears_before, 1u);
        EXPECT_TRUE(texture->IsSubresourceContentInitialized(all));
        for (uint32_t layer = 0; layer < kLayers; ++layer) {
            for (uint32_t mip = 0; mip < kMipCount; ++mip) {
                SCOPED_TRACE(::testing::Message() << "layer " << layer << ", mip " << mip);
                bool was_written = false;
                for (const Written& written : test.written) {
                    was_written = was_written || (written.layer == layer && written.mip == mip);
                }
                const WGPUExtent3D physical = PhysicalMipSize(mip, format.block_dimension);
                const size_t byte_count = size_t{physical.width / format.block_dimension} *
                                          (physical.height / format.block_dimension) * block_bytes;
                EXPECT_EQ(
                    ReadMip(handle, mip, layer, physical, format.block_dimension, block_bytes),
                    std::vector<uint8_t>(byte_count, was_written ? written_byte(layer, mip) : 0));
            }
        }
        wgpuTextureRelease(handle);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(,
                         D3D11LazyClearSkipTest,
                         ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Clears of one aspect ------------------------------------------------------------------------

// A clear of one aspect of a depth-stencil texture clears that aspect alone: its flags name only
// that aspect, and the other keeps the testing fill of depth 1.0 and stencil 1.
class D3D11AspectClearTest : public D3D11TextureClearTestBase {
  protected:
    D3D11AspectClearTest() {
        enabled_toggles_ = {"nonzero_clear_resources_on_creation_for_testing"};
        disabled_toggles_ = {"lazy_clear_resource_on_first_use"};
    }
};

TEST_F(D3D11AspectClearTest, AClearOfOneAspectLeavesTheOther) {
    struct Case {
        const char* name;
        Aspect aspects;
        const char* flags;
        float depth;
        uint8_t stencil;
    };
    const Case cases[] = {
        {"depth", Aspect::Depth, "0x1", 0.0f, 1},
        {"stencil", Aspect::Stencil, "0x2", 1.0f, 0},
        {"both", Aspect::Depth | Aspect::Stencil, "0x3", 0.0f, 0},
    };
    runtime_->GetCallLog().SetEnabled(true);
    const WGPUExtent3D size = {4, 4, 1};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUTexture handle =
            CreateTexture(WGPUTextureDimension_2D, size,
                          WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                          WGPUTextureFormat_Depth32FloatStencil8);
        ASSERT_NE(handle, nullptr);
        Texture* texture = FromHandle(handle);
        CommandRecordingContext* context = Context();
        ASSERT_NE(context, nullptr);
        runtime_->GetCallLog().Clear();
        EXPECT_TRUE(
            texture->Clear(context, SubresourceRange(test.aspects, 0, 1, 0, 1), false).IsSuccess());
        std::vector<std::string> clears;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            if (call.starts_with("ID3D11DeviceContext::ClearDepthStencilView(")) {
                clears.push_back(call);
            }
        }
        ASSERT_EQ(clears.size(), 1u);
        // The call is logged as (view, flags, depth, stencil).
        EXPECT_NE(clears[0].find(std::string(", ") + test.flags + ", 0, 0)"), std::string::npos)
            << clears[0];

        uint8_t depth_bytes[4];
        std::memcpy(depth_bytes, &test.depth, sizeof(depth_bytes));
        EXPECT_EQ(ReadMip(handle, 0, 0, size, 1, 4, WGPUTextureAspect_DepthOnly),
                  testing_utils::RepeatedTexel({depth_bytes, depth_bytes + 4}, 16));
        EXPECT_EQ(ReadMip(handle, 0, 0, size, 1, 1, WGPUTextureAspect_StencilOnly),
                  std::vector<uint8_t>(16, test.stencil));
        wgpuTextureRelease(handle);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// --- Multisampled textures -----------------------------------------------------------------------

// A cleared 4-sample texture resolves to the clear colour, and so does a whole copy of it into
// another 4-sample texture that a later pass loads: the copy moves every sample.
TEST_F(D3D11TextureClearTestBase, AResolvedClearAndAResolvedCopyReadTheClearColour) {
    const testing_utils::MultisampleRoundTrip read =
        testing_utils::RunMultisampleRoundTrip(device_, queue_, {1, 0, 1, 1});
    const std::vector<uint8_t> magenta = testing_utils::RepeatedTexel(
        {0xff, 0x00, 0xff, 0xff}, testing_utils::kRoundTripSize * testing_utils::kRoundTripSize);
    EXPECT_EQ(read.resolved, magenta);
    EXPECT_EQ(read.copied_and_resolved, magenta);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

// Render-target clears of linear and sRGB formats, read back single-sampled and resolved: an sRGB
// view's clear colour is linear and is stored encoded.
TEST_F(D3D11TextureClearTestBase, EightBitClearsReadTheirEncoding) {
    testing_utils::ExpectEightBitClearsReadTheirEncoding(device_, queue_);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorn::native::d3d11
