// Tests of the texel formats: half-precision rounding and the texels that clears write.

#include "vorn/platform/d3d_standin/texel_format.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::platform::d3d_standin {
namespace {

TEST(TexelFormatTest, HalvesRoundToTheNearest) {
    struct Case {
        float value;
        uint16_t half;
    };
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
        std::vector<uint8_t> texel;
    };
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

}  // namespace
}  // namespace vorn::platform::d3d_standin
