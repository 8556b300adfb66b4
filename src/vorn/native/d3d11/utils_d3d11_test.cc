// Table tests of the translation of WebGPU state values to Direct3D 11's: comparisons, blend
// factors and operations, stencil operations, sampler filters and address modes, and the FXC
// flags.

#include "vorn/native/d3d11/utils_d3d11.h"

#include <cstdint>

#include "gtest/gtest.h"
#include "vorn/native/d3d11/sampler_d3d11.h"

namespace vorn::native::d3d11 {
namespace {

// Checks the conversions by running each through a table of inputs and expected results, mostly
// written as raw Direct3D numbers so that a wrong enumerator in a conversion table shows up.
// Comparison, blend and stencil values go straight to their conversion function. Filters and
// address modes are checked through the sampler description that MakeSamplerDesc builds, which
// also covers the anisotropy limit and the comparison field. The tests share no state, and their
// checks are non-fatal, so one failing row does not hide the rows after it.
TEST(D3D11Utils, ComparisonFunctions) {
    // The Direct3D values, as the platform numbers them.
    const struct {
        WGPUCompareFunction function;
        uint32_t expected;
    } kCases[] = {
        {WGPUCompareFunction_Never, 1},        {WGPUCompareFunction_Less, 2},
        {WGPUCompareFunction_LessEqual, 4},    {WGPUCompareFunction_Greater, 5},
        {WGPUCompareFunction_GreaterEqual, 7}, {WGPUCompareFunction_Equal, 3},
        {WGPUCompareFunction_NotEqual, 6},     {WGPUCompareFunction_Always, 8},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.function);
        EXPECT_EQ(static_cast<uint32_t>(ToD3D11ComparisonFunc(test.function)), test.expected);
    }
}

// Each factor is converted twice, once per table. The two expected columns differ only in the six
// rows that name a whole colour: Src, Dst, Src1 and their inverses. There the alpha column holds
// the number of the matching alpha factor, such as 5 against 3 for Src.
TEST(D3D11Utils, BlendFactorsForColourAndAlpha) {
    const struct {
        WGPUBlendFactor factor;
        uint32_t color;
        uint32_t alpha;
    } kCases[] = {
        {WGPUBlendFactor_Zero, 1, 1},
        {WGPUBlendFactor_One, 2, 2},
        {WGPUBlendFactor_Src, 3, 5},
        {WGPUBlendFactor_OneMinusSrc, 4, 6},
        {WGPUBlendFactor_SrcAlpha, 5, 5},
        {WGPUBlendFactor_OneMinusSrcAlpha, 6, 6},
        {WGPUBlendFactor_Dst, 9, 7},
        {WGPUBlendFactor_OneMinusDst, 10, 8},
        {WGPUBlendFactor_DstAlpha, 7, 7},
        {WGPUBlendFactor_OneMinusDstAlpha, 8, 8},
        {WGPUBlendFactor_SrcAlphaSaturated, 11, 11},
        {WGPUBlendFactor_Constant, 14, 14},
        {WGPUBlendFactor_OneMinusConstant, 15, 15},
        {WGPUBlendFactor_Src1, 16, 18},
        {WGPUBlendFactor_OneMinusSrc1, 17, 19},
        {WGPUBlendFactor_Src1Alpha, 18, 18},
        {WGPUBlendFactor_OneMinusSrc1Alpha, 19, 19},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.factor);
        EXPECT_EQ(static_cast<uint32_t>(ToD3D11ColorBlendFactor(test.factor)), test.color);
        EXPECT_EQ(static_cast<uint32_t>(ToD3D11AlphaBlendFactor(test.factor)), test.alpha);
    }
}

// The inputs are made by casting the loop counter, so the arrays are ordered by WebGPU value,
// starting at 0. The loop bounds repeat the array lengths by hand; a new operation needs both
// changed.
TEST(D3D11Utils, BlendAndStencilOperations) {
    const uint32_t kBlend[] = {1, 2, 3, 4, 5};
    for (uint32_t operation = 0; operation < 5; ++operation) {
        EXPECT_EQ(static_cast<uint32_t>(
                      ToD3D11BlendOperation(static_cast<WGPUBlendOperation>(operation))),
                  kBlend[operation]);
    }
    // keep, zero, replace, invert, increment-clamp, decrement-clamp, increment-wrap,
    // decrement-wrap.
    const uint32_t kStencil[] = {1, 2, 3, 6, 4, 5, 7, 8};
    for (uint32_t operation = 0; operation < 8; ++operation) {
        // The trace carries the operation's number, since the failing line is the same for every
        // pass of the loop.
        SCOPED_TRACE(operation);
        EXPECT_EQ(static_cast<uint32_t>(
                      ToD3D11StencilOperation(static_cast<WGPUStencilOperation>(operation))),
                  kStencil[operation]);
    }
}

// The mixed case, linear, nearest, linear, gives 0x11 and so tells the minification bit from the
// magnification bit; the all-linear case alone would pass with the two swapped.
TEST(D3D11Utils, SamplerDescriptions) {
    const WGPUFilterMode kNearest = WGPUFilterMode_Nearest;
    const WGPUFilterMode kLinear = WGPUFilterMode_Linear;
    const WGPUMipmapFilterMode kMipLinear = WGPUMipmapFilterMode_Linear;
    const struct {
        const char* name;
        WGPUFilterMode min;
        WGPUFilterMode mag;
        WGPUMipmapFilterMode mip;
        uint16_t anisotropy;
        // Undefined stands for a sampler without comparison: its rows expect no 0x80 in the filter
        // and a comparison of 1, Direct3D's NEVER.
        WGPUCompareFunction compare;
        uint32_t filter;
        // The value in the description, not the one requested: the row that asks for 32 expects
        // 16.
        uint32_t max_anisotropy;
        uint32_t comparison;
    } kCases[] = {
        {"min linear, mag point, mip linear", kLinear, kNearest, kMipLinear, 1,
         WGPUCompareFunction_Undefined, 0x11, 1, 1},
        {"all linear", kLinear, kLinear, kMipLinear, 1, WGPUCompareFunction_Undefined, 0x15, 1, 1},
        {"all linear with compare", kLinear, kLinear, kMipLinear, 1, WGPUCompareFunction_Less, 0x95,
         1, 2},
        {"anisotropic", kLinear, kLinear, kMipLinear, 16, WGPUCompareFunction_Undefined, 0x55, 16,
         1},
        {"anisotropic with compare", kLinear, kLinear, kMipLinear, 16,
         WGPUCompareFunction_LessEqual, 0xD5, 16, 4},
        {"anisotropy past 16", kLinear, kLinear, kMipLinear, 32, WGPUCompareFunction_Undefined,
         0x55, 16, 1},
        {"all nearest", kNearest, kNearest, WGPUMipmapFilterMode_Nearest, 1,
         WGPUCompareFunction_Undefined, 0x0, 1, 1},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUSamplerDescriptor descriptor = {};
        // Each axis gets a different mode, so a description that mixed up U, V and W would fail
        // the address checks below.
        descriptor.addressModeU = WGPUAddressMode_Repeat;
        descriptor.addressModeV = WGPUAddressMode_MirrorRepeat;
        descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
        descriptor.minFilter = test.min;
        descriptor.magFilter = test.mag;
        descriptor.mipmapFilter = test.mip;
        descriptor.lodMinClamp = 0.0f;
        descriptor.lodMaxClamp = 32.0f;
        descriptor.compare = test.compare;
        descriptor.maxAnisotropy = test.anisotropy;
        D3D11_SAMPLER_DESC desc = MakeSamplerDesc(descriptor);
        // An anisotropic filter is 0x55, and a compare function adds 0x80 to make 0xD5, just as it
        // turns 0x15 into 0x95.
        EXPECT_EQ(static_cast<uint32_t>(desc.Filter), test.filter);
        EXPECT_EQ(desc.MaxAnisotropy, test.max_anisotropy);
        EXPECT_EQ(static_cast<uint32_t>(desc.ComparisonFunc), test.comparison);
        EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
        EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
        EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
        EXPECT_EQ(desc.MinLOD, 0.0f);
        EXPECT_EQ(desc.MaxLOD, 32.0f);
    }
}

// Calls the overload that takes plain bools, so no device is needed. Against the row with only FXC
// optimizations on, 0x2008, the others show one change each: debug symbols add 0x1 and 0x4 for
// 0x200D, disabling strictness removes 0x2000, and turning optimizations off adds 0x4000. The last
// row has optimizations off too, but with DXC in use the 0x4000 stays out.
TEST(D3D11Utils, FXCCompileFlags) {
    const struct {
        // The four inputs stand in the order of the function's parameters, which makes each row
        // readable as a call.
        bool disable_ieee;
        bool debug_symbols;
        bool use_dxc;
        bool fxc_optimizations;
        uint32_t expected;
    } kCases[] = {
        {false, false, false, false, 0x6008}, {false, false, false, true, 0x2008},
        {false, true, false, true, 0x200D},   {true, false, false, true, 0x0008},
        {false, false, true, false, 0x2008},
    };
    for (const auto& test : kCases) {
        EXPECT_EQ(FXCCompileFlags(test.disable_ieee, test.debug_symbols, test.use_dxc,
                                  test.fxc_optimizations),
                  test.expected);
    }
}

}  // namespace
}  // namespace vorn::native::d3d11
