// Tests of the DXGI format mappings against the values of the platform's DXGI_FORMAT.

#include "vorn/native/d3d/dxgi_format.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn::native::d3d {
namespace {

// Pins the format mappings to literal numbers, so that a wrong value in the DXGI_FORMAT headers
// fails as well as a wrong mapping. The forward tests walk tables of cases, the reverse test takes
// accepted and refused values separately, and the last test sweeps a range of numbers through the
// two predicates. In the tables 0 is DXGI_FORMAT_UNKNOWN, the answer for a value without a
// mapping.
struct TextureCase {
    WGPUTextureFormat format;
    uint32_t dxgi;
    uint32_t typeless;
};

// The family cannot be computed from the format's number: 29 belongs to 27 below it, but 87
// belongs to 90 above it, so each row spells out both. Depth24Plus and Depth32Float share 40 and
// 39.
TEST(DXGIFormatTest, TextureFormatsAndTheirTypelessFamilies) {
    const TextureCase cases[] = {
        {WGPUTextureFormat_R8Unorm, 61, 60},
        {WGPUTextureFormat_RGBA8UnormSrgb, 29, 27},
        {WGPUTextureFormat_BGRA8Unorm, 87, 90},
        {WGPUTextureFormat_BGRA8UnormSrgb, 91, 90},
        {WGPUTextureFormat_RGB10A2Uint, 25, 23},
        {WGPUTextureFormat_RG11B10Ufloat, 26, 26},
        {WGPUTextureFormat_RGB9E5Ufloat, 67, 67},
        {WGPUTextureFormat_RGBA32Sint, 4, 1},
        {WGPUTextureFormat_Stencil8, 45, 44},
        {WGPUTextureFormat_Depth16Unorm, 55, 53},
        {WGPUTextureFormat_Depth24Plus, 40, 39},
        {WGPUTextureFormat_Depth24PlusStencil8, 20, 19},
        {WGPUTextureFormat_Depth32Float, 40, 39},
        {WGPUTextureFormat_Depth32FloatStencil8, 20, 19},
        {WGPUTextureFormat_BC1RGBAUnorm, 71, 70},
        {WGPUTextureFormat_BC6HRGBFloat, 96, 94},
        {WGPUTextureFormat_BC7RGBAUnormSrgb, 99, 97},
        {WGPUTextureFormat_R16Unorm, 56, 53},
        {WGPUTextureFormat_RGBA16Snorm, 13, 9},
        {WGPUTextureFormat_R8BG8Biplanar420Unorm, 103, 0},
        {WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm, 104, 0},
        // Formats the Direct3D backends never enable map to nothing.
        {WGPUTextureFormat_ASTC4x4Unorm, 0, 0},
        {WGPUTextureFormat_Undefined, 0, 0},
    };
    // EXPECT lets the later rows run after a mismatch, and the trace tells which format failed.
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(static_cast<uint32_t>(DXGITextureFormat(c.format)), c.dxgi);
        EXPECT_EQ(static_cast<uint32_t>(DXGITypelessTextureFormat(c.format)), c.typeless);
    }
}

// Besides named formats, the table passes 0x20 and -1 cast to the enum and expects 0 for both, so
// the mapping must cope with numbers far outside the range of its formats.
TEST(DXGIFormatTest, VertexFormats) {
    const std::pair<WGPUVertexFormat, uint32_t> cases[] = {
        {WGPUVertexFormat_Uint8x2, 50},         {WGPUVertexFormat_Snorm8x4, 31},
        {WGPUVertexFormat_Float16x4, 10},       {WGPUVertexFormat_Float32x3, 6},
        {WGPUVertexFormat_Sint32x4, 4},         {WGPUVertexFormat_Unorm10_10_10_2, 24},
        {WGPUVertexFormat_Undefined, 0},        {static_cast<WGPUVertexFormat>(0x20), 0},
        {static_cast<WGPUVertexFormat>(-1), 0},
    };
    for (const auto& [format, dxgi] : cases) {
        SCOPED_TRACE(format);
        EXPECT_EQ(static_cast<uint32_t>(DXGIVertexFormat(format)), dxgi);
    }
}

TEST(DXGIFormatTest, ReverseMappingOfUncompressedColorFormats) {
    const std::pair<uint32_t, WGPUTextureFormat> found[] = {
        {28, WGPUTextureFormat_RGBA8Unorm},
        {91, WGPUTextureFormat_BGRA8UnormSrgb},
        {26, WGPUTextureFormat_RG11B10Ufloat},
        {103, WGPUTextureFormat_R8BG8Biplanar420Unorm},
        {104, WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm},
    };
    for (const auto& [dxgi, format] : found) {
        SCOPED_TRACE(dxgi);
        auto result = FromUncompressedColorDXGITextureFormat(static_cast<DXGI_FORMAT>(dxgi));
        // ASSERT leaves the test at once, so TakeValue is not reached with an error result.
        ASSERT_TRUE(result.IsSuccess());
        EXPECT_EQ(result.TakeValue(), format);
    }
    // The message prints the number in hexadecimal without a prefix: 40 is 2 * 16 + 8, hence 28,
    // and 71 is 4 * 16 + 7, hence 47. The forward mapping yields both, for a depth and a
    // compressed format, yet the reverse refuses them.
    const std::pair<uint32_t, const char*> refused[] = {
        {40, "Unsupported DXGI format 28"},
        {71, "Unsupported DXGI format 47"},
        {0, "Unsupported DXGI format 0"},
    };
    for (const auto& [dxgi, message] : refused) {
        SCOPED_TRACE(dxgi);
        auto result = FromUncompressedColorDXGITextureFormat(static_cast<DXGI_FORMAT>(dxgi));
        ASSERT_TRUE(result.IsError());
        std::unique_ptr<ErrorData> error = result.TakeError();
        EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
        EXPECT_EQ(error->GetMessage(), message);
    }
}

TEST(DXGIFormatTest, TypelessAndDepthStencilPredicates) {
    int typeless_count = 0;
    int depth_stencil_count = 0;
    // The totals over 0 to 132 inclusive catch a value wrongly accepted anywhere in the range; the
    // single checks below catch one value swapped for another, which leaves the totals unchanged.
    for (uint32_t value = 0; value <= 132; ++value) {
        typeless_count += IsTypelessDXGIFormat(static_cast<DXGI_FORMAT>(value)) ? 1 : 0;
        depth_stencil_count += IsDepthStencilDXGIFormat(static_cast<DXGI_FORMAT>(value)) ? 1 : 0;
    }
    EXPECT_EQ(typeless_count, 24);
    EXPECT_EQ(depth_stencil_count, 2);
    for (uint32_t value : {1u, 5u, 21u, 46u, 92u, 97u}) {
        EXPECT_TRUE(IsTypelessDXGIFormat(static_cast<DXGI_FORMAT>(value))) << value;
    }
    // 22 and 47 directly follow the typeless 21 and 46, so a check by range would fail here.
    for (uint32_t value : {22u, 47u, 2u}) {
        EXPECT_FALSE(IsTypelessDXGIFormat(static_cast<DXGI_FORMAT>(value))) << value;
    }
    EXPECT_TRUE(IsDepthStencilDXGIFormat(static_cast<DXGI_FORMAT>(20)));
    EXPECT_TRUE(IsDepthStencilDXGIFormat(static_cast<DXGI_FORMAT>(45)));
    // 40 is what Depth32Float maps to: depth without stencil does not count.
    EXPECT_FALSE(IsDepthStencilDXGIFormat(static_cast<DXGI_FORMAT>(40)));
}

}  // namespace
}  // namespace vorn::native::d3d
