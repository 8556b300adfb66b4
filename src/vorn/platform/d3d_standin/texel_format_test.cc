// Tests of the texel formats: half-precision rounding and the texels that clears write.

#include "vorn/platform/d3d_standin/texel_format.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::platform::d3d_standin {
namespace {

// Results are compared as 16-bit patterns, not as floats, so the sign of zero and the exact NaN
// pattern count: -0.0 must give 0x8000 and not 0x0000, though the two compare equal as floats.
TEST(TexelFormatTest, HalvesRoundToTheNearest) {
    struct Case {
        float value;
        uint16_t half;
    };
    // The cases sit at the edges of the half range. 65504 is the largest finite half;
    // 6.103515625e-05 is 2^-14, the smallest normal one, so its exponent field is 1 and its
    // mantissa 0 (0x0400); 5.9604645e-08 is 2^-24, the smallest subnormal; 1e-9 is less than half
    // of that and rounds to zero. 1.0009765625 is 1 + 2^-10, one mantissa step above 1.
    const Case cases[] = {
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7bff},
        // Halfway between the largest half and the next power of two: rounds to infinity.
        {65520.0f, 0x7c00},
        {6.103515625e-05f, 0x0400},
        {5.9604645e-08f, 0x0001},
        {1e-9f, 0x0000},
        {1.0009765625f, 0x3c01},
        // Halfway between 1 and the next half: ties go to the even mantissa.
        {1.00048828125f, 0x3c00},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7e00},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(FloatToHalf(test.value), test.half) << test.value;
    }
}

TEST(TexelFormatTest, ColoursPackIntoTheFormatsChannels) {
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        float color[4];
        // The vector's length is also the texel size expected of SizeOfTexel, so a case must list
        // every byte of its texel, lowest address first.
        std::vector<uint8_t> texel;
    };
    // Worked values: -3 clamps to -1, stored as -127 (0x81), and 300 clamps to 255. In R11G11B10,
    // 1.0 is 0x3c0 in the 11-bit channels and 0x1e0 in the 10-bit one; 0x3c0 | 0x3c0 << 11 | 0x1e0
    // << 22 is 0x781e03c0, stored low byte first. For 16-bit unorm, 0.5 × 65535 is 32767.5, which
    // rounds up to 0x8000.
    const Case cases[] = {
        {"r8 snorm clamps", DXGI_FORMAT_R8_SNORM, {-3.0f, 0, 0, 0}, {0x81}},
        {"rg8 uint", DXGI_FORMAT_R8G8_UINT, {300.0f, 2.0f, 0, 0}, {255, 2}},
        {"r11g11b10 ones",
         DXGI_FORMAT_R11G11B10_FLOAT,
         {1.0f, 1.0f, 1.0f, 0},
         {0xc0, 0x03, 0x1e, 0x78}},
        {"rgba16 unorm",
         DXGI_FORMAT_R16G16B16A16_UNORM,
         {1.0f, 0.0f, 0.5f, 1.0f},
         {0xff, 0xff, 0, 0, 0x00, 0x80, 0xff, 0xff}},
        {"r32 float", DXGI_FORMAT_R32_FLOAT, {1.5f, 0, 0, 0}, {0, 0, 0xc0, 0x3f}},
    };
    for (const Case& test : cases) {
        uint8_t texel[kMaxTexelBytes];
        // The buffer starts uninitialised, so a refused format has to end the test here, before
        // its bytes are compared.
        ASSERT_TRUE(PackFloatTexel(test.format, test.color, texel)) << test.name;
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + test.texel.size()), test.texel) << test.name;
        EXPECT_EQ(SizeOfTexel(test.format).bytes, test.texel.size()) << test.name;
    }
    uint8_t texel[kMaxTexelBytes];
    const float color[4] = {};
    EXPECT_FALSE(PackFloatTexel(DXGI_FORMAT_BC1_UNORM, color, texel));
    // Integer clears keep each value's low bits.
    const uint32_t values[4] = {0x1ff, 0x7, 0, 0};
    ASSERT_TRUE(PackUintTexel(DXGI_FORMAT_R8G8_UINT, values, texel));
    EXPECT_EQ(texel[0], 0xff);
    EXPECT_EQ(texel[1], 0x07);
}

// A texel read back gives the colour that packed it: normalised channels to within their step,
// sRGB ones through the linear value, floats exactly where the format holds them.
TEST(TexelFormatTest, TexelsUnpackToTheColoursTheyHold) {
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        std::vector<uint8_t> texel;
        // All four channels are listed even for narrower formats: the missing colour channels are
        // expected as 0 and a missing alpha as 1.
        float color[4];
    };
    // The bytes are in memory order, so BGRA's red is the third byte. 51 / 255 is 0.2 and 102 /
    // 255 is 0.4. In the 16-bit snorm case 0x8000 is -32768, which clamps to -1. The RGB10A2 bytes
    // form 0xc00003ff: the low ten bits give red 1023 / 1023 and the top two give alpha 3 / 3.
    const Case cases[] = {
        {"rgba8 unorm", DXGI_FORMAT_R8G8B8A8_UNORM, {255, 0, 51, 102}, {1.0f, 0.0f, 0.2f, 0.4f}},
        {"bgra8 unorm", DXGI_FORMAT_B8G8R8A8_UNORM, {0, 51, 255, 255}, {1.0f, 0.2f, 0.0f, 1.0f}},
        // 188 is the sRGB curve's 0.502886 linear; alpha stays linear.
        {"rgba8 srgb", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {188, 0, 255, 51}, {0.502886f, 0, 1, 0.2f}},
        {"r8 snorm", DXGI_FORMAT_R8_SNORM, {0x81}, {-1.0f, 0, 0, 1}},
        {"rg16 snorm", DXGI_FORMAT_R16G16_SNORM, {0x00, 0x80, 0xff, 0x3f}, {-1.0f, 0.5f, 0, 1}},
        {"r16 float", DXGI_FORMAT_R16_FLOAT, {0x00, 0xc0}, {-2.0f, 0, 0, 1}},
        {"r11g11b10 ones",
         DXGI_FORMAT_R11G11B10_FLOAT,
         {0xc0, 0x03, 0x1e, 0x78},
         {1.0f, 1.0f, 1.0f, 1.0f}},
        {"r32 float", DXGI_FORMAT_R32_FLOAT, {0, 0, 0xc0, 0x3f}, {1.5f, 0, 0, 1}},
        {"rgb10a2", DXGI_FORMAT_R10G10B10A2_UNORM, {0xff, 0x03, 0, 0xc0}, {1.0f, 0, 0, 1.0f}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        float color[4];
        // Only a pointer is passed, with no length, so each case's vector must hold a whole texel
        // of its format.
        ASSERT_TRUE(UnpackFloatTexel(test.format, test.texel.data(), color));
        for (int i = 0; i < 4; ++i) {
            // The tolerance has to admit 0x3fff as 0.5 in 16-bit snorm: 16383 / 32767 is about
            // 0.499985, off by 1.53e-5.
            EXPECT_NEAR(color[i], test.color[i], 2e-5f) << "channel " << i;
        }
    }
    const uint8_t block[16] = {};
    float color[4];
    EXPECT_FALSE(UnpackFloatTexel(DXGI_FORMAT_BC1_UNORM, block, color));
    // Every sRGB byte and every 8-bit normalised byte packs back to itself.
    for (int value = 0; value < 256; ++value) {
        // Only red varies, and only the first packed byte is checked below.
        const uint8_t texel[4] = {static_cast<uint8_t>(value), 0, 0, 0};
        for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM,
                                   DXGI_FORMAT_R8G8B8A8_SNORM}) {
            uint8_t packed[kMaxTexelBytes];
            ASSERT_TRUE(UnpackFloatTexel(format, texel, color));
            ASSERT_TRUE(PackFloatTexel(format, color, packed));
            // The most negative snorm byte reads -1, as the next one does.
            EXPECT_EQ(packed[0],
                      format == DXGI_FORMAT_R8G8B8A8_SNORM && value == 0x80 ? 0x81 : value)
                << "format " << format;
        }
    }
}

TEST(TexelFormatTest, HalvesReadBackExactly) {
    // The counter is wider than a half because a 16-bit one would wrap to 0 after 0xffff and the
    // loop would never end.
    for (uint32_t bits = 0; bits < 0x10000; ++bits) {
        auto half = static_cast<uint16_t>(bits);
        float value = HalfToFloat(half);
        // NaN payloads need not survive the round trip, so these halves are checked by their bits:
        // exponent all ones and a nonzero mantissa, which tells them from infinity (0x7c00). A NaN
        // half misread as infinity would reach the comparison below and fail, since it would pack
        // to 0x7c00 or 0xfc00.
        if (std::isnan(value)) {
            EXPECT_EQ(half & 0x7c00, 0x7c00) << half;
            EXPECT_NE(half & 0x3ff, 0) << half;
            continue;
        }
        EXPECT_EQ(FloatToHalf(value), half) << half;
    }
    // The round trip shows only that the two conversions agree; these values tie them to actual
    // numbers. 0xfbff is the negative half with the largest finite exponent and a full mantissa.
    EXPECT_EQ(HalfToFloat(0x3c00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604645e-08f);
    EXPECT_EQ(HalfToFloat(0xfbff), -65504.0f);
}

// Copies join the formats of one typeless family, and a block-compressed family with the
// uncompressed families whose texels hold its block's bytes, whichever side is which.
TEST(TexelFormatTest, CopiesJoinFamiliesAndBlocksWithTexelsOfTheirBytes) {
    struct Case {
        DXGI_FORMAT a;
        DXGI_FORMAT b;
        bool copies;
    };
    // Equal size alone is not enough: RGBA8 and BGRA8 both have four bytes, and BC1 and BC4 both
    // have 8-byte blocks, yet neither pair copies. Depth formats join the family of their bits, as
    // D32_FLOAT does with R32_UINT.
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, true},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_SINT, true},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, true},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_TYPELESS, true},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS, true},
        {DXGI_FORMAT_X24_TYPELESS_G8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, true},
        {DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_UINT, true},
        {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_R32G8X24_TYPELESS, true},
        {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_FLOAT, true},
        {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB, true},
        {DXGI_FORMAT_BC6H_SF16, DXGI_FORMAT_BC6H_TYPELESS, true},
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, false},
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R32_FLOAT, false},
        {DXGI_FORMAT_R32_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, false},
        {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, false},
        {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC4_UNORM, false},
        {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM, false},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_BC1_UNORM, true},
        {DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_R16G16B16A16_TYPELESS, true},
        {DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_BC4_SNORM, true},
        {DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, true},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_BC2_UNORM_SRGB, true},
        {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_R32G32B32A32_UINT, true},
        {DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_BC5_SNORM, true},
        {DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_R32G32B32A32_TYPELESS, true},
        {DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_BC7_UNORM, true},
        // Texels of a block's bytes of other families, and blocks of the other size.
        {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_BC1_UNORM, false},
        {DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_BC1_UNORM, false},
        {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_R16G16B16A16_UINT, false},
        {DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_BC7_UNORM, false},
    };
    for (const Case& test : cases) {
        // Both orders are asked, so a pair needs listing only once.
        EXPECT_EQ(CopyCompatible(test.a, test.b), test.copies) << test.a << " and " << test.b;
        EXPECT_EQ(CopyCompatible(test.b, test.a), test.copies) << test.b << " and " << test.a;
    }
}

TEST(TexelFormatTest, FormatsOfNormalisedAndFloatChannelsResolve) {
    for (DXGI_FORMAT format :
         {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM,
          DXGI_FORMAT_R16G16_SNORM, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32_FLOAT,
          DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R10G10B10A2_UNORM}) {
        EXPECT_TRUE(IsResolvable(format)) << format;
    }
    // The format itself decides, not its family: R32_FLOAT resolves, while R32_SINT and
    // R32_TYPELESS do not. Nor is a normalised or float channel enough, as D32_FLOAT,
    // D24_UNORM_S8_UINT and BC1_UNORM show.
    for (DXGI_FORMAT format :
         {DXGI_FORMAT_R8G8B8A8_UINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R8G8B8A8_TYPELESS,
          DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D24_UNORM_S8_UINT,
          DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_NV12}) {
        EXPECT_FALSE(IsResolvable(format)) << format;
    }
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
