// Tests of the copies for the browser: the validation's rules and messages, the steps and the
// coordinates of the uniforms, the colour maths run on the host against a double-precision
// implementation, and the pipelines the copies keep.

#include "vorn/native/copy_texture_for_browser_helper.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/blit_test_utils.h"
#include "vorn/native/copy_for_browser_reference.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/internal_pipeline_store.h"

namespace vorn::native {
namespace {

using testing_utils::ReferenceTransform;
using testing_utils::WgslFunctions;

// Value-initialised, so flipY, needsColorSpaceConversion and internalUsage start out false and the
// three parameter pointers null. A test sets just the fields it is about.
WGPUCopyTextureForBrowserOptions Options(WGPUAlphaMode source, WGPUAlphaMode destination) {
    WGPUCopyTextureForBrowserOptions options = {};
    options.srcAlphaMode = source;
    options.dstAlphaMode = destination;
    return options;
}

// The options hold the three pointers, not copies of the arrays, so the arrays must outlive each
// use of the returned value. The pointers are set even when conversion is false, which lets a test
// check that they are then ignored.
WGPUCopyTextureForBrowserOptions ConvertingOptions(WGPUAlphaMode source,
                                                   WGPUAlphaMode destination,
                                                   bool conversion,
                                                   const float* decode,
                                                   const float* matrix,
                                                   const float* encode) {
    WGPUCopyTextureForBrowserOptions options = Options(source, destination);
    options.needsColorSpaceConversion = conversion;
    options.srcTransferFunctionParameters = decode;
    options.conversionMatrix = matrix;
    options.dstTransferFunctionParameters = encode;
    return options;
}

// Pins how the mask is chosen. Opaque to premultiplied with conversion gives 0x5E = 0x40 + 0x10 +
// 0x08 + 0x04 + 0x02: alpha to one, decode, convert, encode, premultiply. Premultiplied to
// unpremultiplied with conversion into an sRGB format gives 0x2F = 0x20 + 0x08 + 0x04 + 0x02 +
// 0x01.
TEST(CopyForBrowserUniforms, StepsFollowTheAlphaModesConversionAndFormat) {
    struct Case {
        WGPUAlphaMode source;
        WGPUAlphaMode destination;
        bool conversion;
        WGPUTextureFormat format;
        // Written as plain numbers in the table, so a changed value of a step constant fails here
        // too.
        uint32_t steps;
    };
    // Equal alpha modes without conversion need no alpha step. An opaque source without conversion
    // gets 0x40 and no premultiply, since multiplying by an alpha of one changes nothing.
    const Case cases[] = {
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Premultiplied, false,
         WGPUTextureFormat_RGBA8Unorm, 0},
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Premultiplied, false,
         WGPUTextureFormat_RGBA8UnormSrgb, 0x20},
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Unpremultiplied, false,
         WGPUTextureFormat_RGBA8Unorm, 0x01},
        {WGPUAlphaMode_Unpremultiplied, WGPUAlphaMode_Premultiplied, false,
         WGPUTextureFormat_BGRA8Unorm, 0x10},
        {WGPUAlphaMode_Unpremultiplied, WGPUAlphaMode_Unpremultiplied, false,
         WGPUTextureFormat_RGBA16Float, 0},
        {WGPUAlphaMode_Opaque, WGPUAlphaMode_Premultiplied, false, WGPUTextureFormat_RGBA8Unorm,
         0x40},
        {WGPUAlphaMode_Opaque, WGPUAlphaMode_Premultiplied, true, WGPUTextureFormat_RGBA8Unorm,
         0x5E},
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Unpremultiplied, true,
         WGPUTextureFormat_BGRA8UnormSrgb, 0x2F},
    };
    // In the order G, A, B, C, D, E, F, so the 0.02 expected of F below is the last entry.
    const float transfer[7] = {2.4f, 0.9f, 0.1f, 0.08f, 0.04f, 0.01f, 0.02f};
    // Column by column: 1, 2, 3 is the first column and 4 opens the second. All nine differ, so a
    // value that lands in the wrong place shows.
    const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.destination << " " << c.conversion);
        WGPUCopyTextureForBrowserOptions options =
            ConvertingOptions(c.source, c.destination, c.conversion, transfer, matrix, transfer);
        CopyForBrowserUniforms uniforms =
            ComputeCopyForBrowserUniforms(options, {8, 8}, {0, 0}, {8, 8, 1}, c.format);
        EXPECT_EQ(uniforms.stepsMask, c.steps);
        // The matrix's columns are padded to four floats; without conversion it stays zero.
        EXPECT_EQ(uniforms.conversionMatrix[4], c.conversion ? 4.0f : 0.0f);
        // Index 3 is the padding after the first column. Copying the nine floats without padding
        // would put the 4 here instead of at index 4.
        EXPECT_EQ(uniforms.conversionMatrix[3], 0.0f);
        EXPECT_EQ(uniforms.gammaDecodingParams.F, c.conversion ? 0.02f : 0.0f);
        // These parameters follow the sRGB destination step and not the conversion flag: the
        // second case has no conversion and still expects a G of 2.4.
        EXPECT_EQ(uniforms.gammaDecodingForDstSrgbParams.G, (c.steps & 0x20) != 0 ? 2.4f : 0.0f);
    }
}

// Every destination texel of the region samples the source texel a plain copy would take: the
// rasteriser's texture coordinate at the texel's centre through the shader's mapping, then
// nearest sampling of the copied level.
TEST(CopyForBrowserUniforms, EveryTexelSamplesItsSourceTexel) {
    // Takes the functions from the shader text the copies use, so the mapping tested is the
    // shader's own and not a rewrite of it in C++.
    WgslFunctions shader(kCopyForBrowserShader);
    // The region covers columns 3 to 7 and rows 1 to 4 of a 12 by 6 level. As it is off the
    // corner, smaller than the level and not square, a lost origin, a wrong divisor or swapped
    // axes all move some texel.
    const WGPUExtent2D level = {12, 6};
    const WGPUOrigin2D origin = {3, 1};
    const WGPUExtent3D copy = {5, 4, 1};
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        WGPUCopyTextureForBrowserOptions options =
            Options(WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Premultiplied);
        options.flipY = flip;
        CopyForBrowserUniforms uniforms = ComputeCopyForBrowserUniforms(
            options, level, origin, copy, WGPUTextureFormat_RGBA8Unorm);
        for (uint32_t y = 0; y < copy.height; ++y) {
            for (uint32_t x = 0; x < copy.width; ++x) {
                // Clip-space y points up, framebuffer rows down.
                float u = (x + 0.5f) / copy.width;
                // For the top row, y = 0, this is 1 - 0.5 / 4 = 0.875; for the bottom row, y = 3,
                // it is 0.125.
                float v = 1.0f - (y + 0.5f) / copy.height;
                std::vector<float> texcoord = shader.CallFVec(
                    "sourceTexcoord",
                    {shader.FVec({u, v}), shader.FVec({uniforms.scale[0], uniforms.scale[1]}),
                     shader.FVec({uniforms.offset[0], uniforms.offset[1]})});
                ASSERT_EQ(texcoord.size(), 2u);
                // Nearest sampling takes texel i for coordinates from i / width up to (i + 1) /
                // width. For x = 2 the coordinate should be 5.5 / 12, which scales back to 5.5 and
                // floors to 5 = 3 + 2. Aiming at texel centres leaves half a texel of room for
                // rounding.
                uint32_t sampled_x = static_cast<uint32_t>(std::floor(texcoord[0] * level.width));
                uint32_t sampled_y = static_cast<uint32_t>(std::floor(texcoord[1] * level.height));
                EXPECT_EQ(sampled_x, origin.x + x);
                // The flip mirrors rows within the copied region, not within the level:
                // destination row 0 reads source row 1 + 4 - 1 - 0 = 4, and row 3 reads row 1.
                EXPECT_EQ(sampled_y, flip ? origin.y + copy.height - 1 - y : origin.y + y);
            }
        }
    }
}

// Runs transformColor on the host for each pair of modes and colour. The step mask is taken as
// given here; StepsFollowTheAlphaModesConversionAndFormat checks how it is chosen.
TEST(CopyForBrowserShader, ColourMathsMatchesADoublePrecisionReference) {
    WgslFunctions shader(kCopyForBrowserShader);
    // sRGB decoding and encoding, and a gamut matrix from sRGB to Display P3.
    const float decode[7] = {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0, 0};
    // A sits inside the power, so it is 1.055 raised to 2.4, about 1.13711: (A·x)^(1 / 2.4) then
    // equals 1.055·x^(1 / 2.4), and E subtracts the 0.055.
    const float encode[7] = {1 / 2.4f, 1.13711f, 0, 12.92f, 0.0031308f, -0.055f, 0};
    // Stored by columns, so the first output channel uses entries 0, 3 and 6: 0.8225 + 0.1774 + 0
    // = 0.9999. Each channel's weights sum to about one, which keeps white close to white.
    const float matrix[9] = {0.8225f, 0.0332f, 0.0171f, 0.1774f, 0.9669f,
                             0.0724f, 0.0f,    0.0f,    0.9108f};
    // The colours reach the edge cases: 0.01 and 0.03 lie below the decoder's D of 0.04045 and 0.7
    // above it, an alpha of zero meets the division of the unpremultiply step, and -0.2 and 1.2
    // lie outside the range 0 to 1, where the transfer function mirrors negative input by its
    // sign.
    const std::vector<std::array<float, 4>> colors = {{0.5f, 0.25f, 1.0f, 1.0f},
                                                      {0.2f, 0.1f, 0.05f, 0.5f},
                                                      {0.01f, 0.03f, 0.7f, 0.25f},
                                                      {0.3f, 0.6f, 0.9f, 0.0f},
                                                      {-0.2f, 0.0f, 1.2f, 0.75f}};
    struct Modes {
        WGPUAlphaMode source;
        WGPUAlphaMode destination;
        bool conversion;
        WGPUTextureFormat format;
    };
    // Two modes without conversion and two with it; in each pair one destination is an sRGB
    // format, which adds the final decoding step.
    const Modes modes[] = {
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Unpremultiplied, false,
         WGPUTextureFormat_RGBA8Unorm},
        {WGPUAlphaMode_Unpremultiplied, WGPUAlphaMode_Premultiplied, false,
         WGPUTextureFormat_RGBA8UnormSrgb},
        {WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Premultiplied, true,
         WGPUTextureFormat_RGBA16Float},
        {WGPUAlphaMode_Opaque, WGPUAlphaMode_Unpremultiplied, true,
         WGPUTextureFormat_BGRA8UnormSrgb},
    };
    for (const Modes& m : modes) {
        WGPUCopyTextureForBrowserOptions options =
            ConvertingOptions(m.source, m.destination, m.conversion, decode, matrix, encode);
        // The sizes and origin do not matter here, because scale and offset are not passed to
        // transformColor.
        CopyForBrowserUniforms u =
            ComputeCopyForBrowserUniforms(options, {1, 1}, {0, 0}, {1, 1, 1}, m.format);
        // transformColor takes each set of seven parameters as two four-component vectors: G, A,
        // B, C, then D, E, F and a filler zero. The order in head and tail has to match the
        // shader's.
        auto head = [&](const GammaTransferParams& p) { return shader.FVec({p.G, p.A, p.B, p.C}); };
        auto tail = [&](const GammaTransferParams& p) { return shader.FVec({p.D, p.E, p.F, 0}); };
        for (const std::array<float, 4>& color : colors) {
            SCOPED_TRACE(testing::Message()
                         << "steps " << u.stepsMask << ", colour " << color[0] << " " << color[1]
                         << " " << color[2] << " " << color[3]);
            // Columns start at 0, 4 and 8; entries 3, 7 and 11 are padding and are skipped below.
            const float* mtx = u.conversionMatrix.data();
            std::vector<float> result = shader.CallFVec(
                "transformColor",
                {shader.FVec({color[0], color[1], color[2], color[3]}), shader.U(u.stepsMask),
                 shader.FVec({mtx[0], mtx[1], mtx[2]}), shader.FVec({mtx[4], mtx[5], mtx[6]}),
                 shader.FVec({mtx[8], mtx[9], mtx[10]}), head(u.gammaDecodingParams),
                 tail(u.gammaDecodingParams), head(u.gammaEncodingParams),
                 tail(u.gammaEncodingParams), head(u.gammaDecodingForDstSrgbParams),
                 tail(u.gammaDecodingForDstSrgbParams)});
            // The reference reads the unpadded matrix and the original seven-float arrays, while
            // the shader gets them through the uniforms, so a packing mistake shows as a colour
            // difference. The sRGB destination parameters come from the uniforms for both, as no
            // option carries them.
            std::array<double, 4> expected =
                ReferenceTransform({color[0], color[1], color[2], color[3]}, u.stepsMask, matrix,
                                   decode, encode, u.gammaDecodingForDstSrgbParams);
            ASSERT_EQ(result.size(), 4u);
            for (int i = 0; i < 4; ++i) {
                // The tolerance has a fixed and a relative part: 4e-6 for an expected value of 1,
                // and still 2e-6 at zero, where a purely relative one would demand equality. A NaN
                // from the shader fails the comparison.
                EXPECT_NEAR(result[i], expected[i], 2e-6 + 2e-6 * std::fabs(expected[i])) << i;
            }
        }
    }
}

class CopyForBrowserTest : public testing_utils::EncoderTest {
  protected:
    // The default argument gives TEST_F the default constructor it needs, while a derived fixture
    // can still ask for features.
    explicit CopyForBrowserTest(std::vector<WGPUFeatureName> features = {})
        : EncoderTest(std::move(features)) {}

    // The source is sampled by a draw, so it needs TextureBinding besides CopySrc; likewise the
    // destination below needs RenderAttachment besides CopyDst.
    static constexpr WGPUTextureUsageFlags kSourceUsage =
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
    static constexpr WGPUTextureUsageFlags kDestinationUsage =
        WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment;

    // The queue call returns nothing, so its outcome is read from Error(): the message, or an
    // empty string on success. Tests mix failing and passing copies on one device and rely on an
    // earlier message not showing up again. The destination's mip level and origin stay zero.
    std::string Copy(WGPUTexture source,
                     WGPUTexture destination,
                     WGPUExtent3D size,
                     WGPUCopyTextureForBrowserOptions options,
                     WGPUOrigin3D source_origin = {0, 0, 0},
                     WGPUTextureAspect destination_aspect = WGPUTextureAspect_All,
                     uint32_t source_mip = 0) {
        WGPUImageCopyTexture from = {};
        from.texture = source;
        from.mipLevel = source_mip;
        from.origin = source_origin;
        from.aspect = WGPUTextureAspect_All;
        WGPUImageCopyTexture to = {};
        to.texture = destination;
        to.aspect = destination_aspect;
        wgpuQueueCopyTextureForBrowser(queue, &from, &to, &size, &options);
        return Error();
    }
    // The cast relies on a WGPUDevice handle of this implementation being a pointer to its
    // DeviceBase. It gives tests a view of cached pipelines that the public API does not expose.
    InternalPipelineStore* Store() {
        return reinterpret_cast<DeviceBase*>(device)->GetInternalPipelineStore();
    }
    // Premultiplied on both sides, so a copy to a format that is not sRGB has a step mask of 0 and
    // leaves colours unchanged.
    WGPUCopyTextureForBrowserOptions Plain() {
        return Options(WGPUAlphaMode_Premultiplied, WGPUAlphaMode_Premultiplied);
    }
};

TEST_F(CopyForBrowserTest, ValidationRulesAndMessages) {
    // Two layers, so that a z origin of 1 names a layer that exists and the copy fails for its
    // origin, not for running out of bounds.
    WGPUTexture source = Texture(WGPUTextureFormat_RGBA8Unorm, kSourceUsage, 8, 8, 2);
    WGPUTexture destination = Texture(WGPUTextureFormat_RGBA8Unorm, kDestinationUsage, 8, 8);
    EXPECT_EQ(Copy(source, destination, {4, 4, 1}, Plain(), {0, 0, 1}),
              "Source has a non-zero z origin (1).");
    WGPUTexture layers = Texture(WGPUTextureFormat_RGBA8Unorm, kDestinationUsage, 8, 8, 2);
    EXPECT_EQ(Copy(source, layers, {4, 4, 2}, Plain()),
              "Copy is for more than one array layer (2)");
    // An empty depth passes: the rule rejects more than one layer, not fewer.
    EXPECT_EQ(Copy(source, layers, {4, 4, 0}, Plain()), "");
    // WebGPU requires RenderAttachment of a multisampled texture, hence the extra usage. The last
    // argument is the sample count.
    WGPUTexture multisampled =
        Texture(WGPUTextureFormat_RGBA8Unorm, kSourceUsage | WGPUTextureUsage_RenderAttachment, 8,
                8, 1, 1, 4);
    // Copies the full 8 by 8, since WebGPU has no partial copies of multisampled textures and the
    // sample count is the rule under test. Messages are compared exactly, including the space at
    // the end of this one.
    EXPECT_EQ(Copy(multisampled, destination, {8, 8, 1}, Plain()),
              "The source texture sample count (4) is not 1. ");
    WGPUTexture multisampled_destination =
        Texture(WGPUTextureFormat_RGBA8Unorm, kDestinationUsage, 8, 8, 1, 1, 4);
    EXPECT_EQ(Copy(source, multisampled_destination, {8, 8, 1}, Plain()),
              "The destination texture sample count (4) is not 1.");
    WGPUTexture srgb = Texture(WGPUTextureFormat_RGBA8UnormSrgb, kSourceUsage, 8, 8);
    EXPECT_EQ(Copy(srgb, destination, {4, 4, 1}, Plain()),
              "Source texture format (TextureFormat::RGBA8UnormSrgb) is not supported.");
    // sRGB is refused as a source format but accepted as a destination, where the shader decodes
    // once more before the write.
    WGPUTexture srgb_destination =
        Texture(WGPUTextureFormat_RGBA8UnormSrgb, kDestinationUsage, 8, 8);
    EXPECT_EQ(Copy(source, srgb_destination, {4, 4, 1}, Plain()), "");
    WGPUTexture uint_destination = Texture(WGPUTextureFormat_RGBA16Uint, kDestinationUsage, 8, 8);
    EXPECT_EQ(Copy(source, uint_destination, {4, 4, 1}, Plain()),
              "Destination texture format (TextureFormat::RGBA16Uint) is not supported.");
    // An aspect other than All fails, here already as an aspect the format does not have.
    EXPECT_NE(Copy(source, destination, {4, 4, 1}, Plain(), {0, 0, 0}, WGPUTextureAspect_DepthOnly),
              "");
    // This fixture enables no features, so setting the flag is an error in itself, whatever usages
    // the textures have.
    WGPUCopyTextureForBrowserOptions internal = Plain();
    internal.internalUsage = true;
    EXPECT_EQ(Copy(source, destination, {4, 4, 1}, internal),
              "The internalUsage is true while the vorn-internal-usages feature is not enabled.");
    WGPUCopyTextureForBrowserOptions bad_alpha = Plain();
    bad_alpha.dstAlphaMode = static_cast<WGPUAlphaMode>(3);
    EXPECT_EQ(Copy(source, destination, {4, 4, 1}, bad_alpha),
              "Value 3 is invalid for WGPUAlphaMode.");
    WGPUCopyTextureForBrowserOptions conversion = Plain();
    conversion.needsColorSpaceConversion = true;
    EXPECT_EQ(Copy(source, destination, {4, 4, 1}, conversion),
              "srcTransferFunctionParameters is nullptr when doing color conversion");
    // Zeros are enough, because this part of the validation looks at whether the pointers are
    // null. With the first one set, the next null reported is the matrix, although the encoding
    // parameters are null too.
    const float parameters[9] = {};
    conversion.srcTransferFunctionParameters = parameters;
    EXPECT_EQ(Copy(source, destination, {4, 4, 1}, conversion),
              "conversionMatrix is nullptr when doing color conversion");
}

TEST_F(CopyForBrowserTest, PipelinesAreKeptPerDestinationFormat) {
    // Two mip levels, 16 by 8 and 8 by 4, so the flipped copy below covers the whole of level 1.
    WGPUTexture source = Texture(WGPUTextureFormat_BGRA8Unorm, kSourceUsage, 16, 8, 1, 2);
    WGPUTexture rgba = Texture(WGPUTextureFormat_RGBA8Unorm, kDestinationUsage, 8, 8);
    WGPUTexture half = Texture(WGPUTextureFormat_RGBA16Float, kDestinationUsage, 8, 8);
    // A copy of nothing makes the pipeline and records nothing.
    EXPECT_EQ(Copy(source, rgba, {0, 4, 1}, Plain()), "");
    EXPECT_EQ(Store()->copyForBrowserPipelines.size(), 1u);
    WGPUCopyTextureForBrowserOptions flip = Plain();
    flip.flipY = true;
    // Flip and mip level reach the shader through uniforms and the bound view, so this copy reuses
    // the RGBA8Unorm pipeline. The RGBA16Float copy after it brings the count to two.
    EXPECT_EQ(Copy(source, rgba, {8, 4, 1}, flip, {0, 0, 0}, WGPUTextureAspect_All, 1), "");
    EXPECT_EQ(Copy(source, half, {8, 8, 1}, Plain()), "");
    EXPECT_EQ(Store()->copyForBrowserPipelines.size(), 2u);
    EXPECT_NE(Store()->copyForBrowserShader, nullptr);
    // Copies of external textures keep their pipelines in a separate map, which texture copies
    // must leave alone.
    EXPECT_TRUE(Store()->copyExternalForBrowserPipelines.empty());
}

// Texture coordinates are normalised to the sampled level, so dividing by the base size would
// misplace every copy from a smaller one. The levels here are 16 by 8, 8 by 4 and 4 by 2.
TEST_F(CopyForBrowserTest, TheSourceSizeIsTheCopiedLevels) {
    WGPUTexture source = Texture(WGPUTextureFormat_RGBA8Unorm, kSourceUsage, 16, 8, 1, 3);
    WGPUImageCopyTexture copy = {};
    copy.texture = source;
    for (uint32_t level : {0u, 1u, 2u}) {
        copy.mipLevel = level;
        WGPUExtent2D size = GetCopyForBrowserSourceSize(copy);
        EXPECT_EQ(size.width, 16u >> level);
        EXPECT_EQ(size.height, 8u >> level);
    }
}

class CopyForBrowserInternalUsageTest : public CopyForBrowserTest {
  protected:
    // Features are fixed when a device is created, so the request has to go through the base
    // constructor and cannot be made inside a test.
    CopyForBrowserInternalUsageTest() : CopyForBrowserTest({WGPUFeatureName_VornInternalUsages}) {}
};

// Copies the same pair of textures twice, changing just options.internalUsage, so the flag alone
// decides between failure and success.
TEST_F(CopyForBrowserInternalUsageTest, InternalUsagesStandInForTheSourcesBinding) {
    WGPUVornTextureInternalUsageDescriptor internal_usage = {};
    // The chain is untyped, so sType is what tells the implementation which struct follows.
    // TextureBinding is given here and left out of the descriptor's own usage.
    internal_usage.chain.sType = WGPUSType_VornTextureInternalUsageDescriptor;
    internal_usage.internalUsage = WGPUTextureUsage_TextureBinding;
    WGPUTextureDescriptor descriptor = {};
    descriptor.nextInChain = &internal_usage.chain;
    descriptor.usage = WGPUTextureUsage_CopySrc;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {8, 8, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    WGPUTexture source = wgpuDeviceCreateTexture(device, &descriptor);
    // The create call hands its caller a reference, which has to be released once.
    ReleaseLater([source] { wgpuTextureRelease(source); });
    WGPUTexture destination = Texture(WGPUTextureFormat_RGBA8Unorm, kDestinationUsage, 8, 8);
    // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(Copy(source, destination, {8, 8, 1}, Plain()).rfind("[Texture] usage", 0), 0u);
    WGPUCopyTextureForBrowserOptions internal = Plain();
    internal.internalUsage = true;
    EXPECT_EQ(Copy(source, destination, {8, 8, 1}, internal), "");
}

}  // namespace
}  // namespace vorn::native
