// Tests of the Direct3D 12 texture views' descriptions, on views made through the C functions.

#include "vorn/native/d3d12/texture_view_d3d12.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"

namespace vorn::native::d3d12 {
namespace {

// Creates real textures and views on a test device and compares the descriptions they yield with
// expected Direct3D 12 values. Each test describes a view with View, passes it to MakeView, which
// also checks that creation raised no error, and reads the description from the returned object.
// The fixture keeps the handles of both objects until TearDown, so the tests may hold plain
// pointers and references into the views without releasing anything.
class D3D12TextureViewTest : public D3D12DeviceTestBase {
  protected:
    TextureView* MakeView(WGPUTextureFormat format,
                          WGPUTextureDimension dimension,
                          WGPUExtent3D size,
                          uint32_t mips,
                          WGPUTextureUsageFlags usage,
                          const WGPUTextureViewDescriptor& view) {
        // Both handles are stored before the errors are checked, so TearDown releases them even
        // when the expectation fails. That expectation does not stop the test, and the view is
        // returned either way.
        WGPUTexture texture = CreateTexture(format, dimension, size, mips, usage);
        WGPUTextureView handle = wgpuTextureCreateView(texture, &view);
        textures_.push_back(texture);
        views_.push_back(handle);
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        // The C handle is the address of the base object, so it is first reinterpreted as
        // TextureViewBase and only then cast down to this backend's class. The pointer is
        // borrowed: the reference stays with views_.
        return static_cast<TextureView*>(reinterpret_cast<TextureViewBase*>(handle));
    }

    // The views go before their textures, and both before the base class tears down its part of
    // the fixture.
    void TearDown() override {
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
        D3D12DeviceTestBase::TearDown();
    }

    static WGPUTextureViewDescriptor View(WGPUTextureViewDimension dimension,
                                          uint32_t base_mip,
                                          uint32_t mips,
                                          uint32_t base_layer,
                                          uint32_t layers,
                                          WGPUTextureAspect aspect = WGPUTextureAspect_All) {
        WGPUTextureViewDescriptor view = {};
        view.dimension = dimension;
        view.baseMipLevel = base_mip;
        view.mipLevelCount = mips;
        view.baseArrayLayer = base_layer;
        view.arrayLayerCount = layers;
        view.aspect = aspect;
        return view;
    }

    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
};

TEST_F(D3D12TextureViewTest, LayersAndCubesOfShaderResourceViews) {
    // The reference points into the view itself, which views_ keeps alive until TearDown.
    const D3D12_SHADER_RESOURCE_VIEW_DESC& layer =
        MakeView(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 6}, 1,
                 WGPUTextureUsage_TextureBinding, View(WGPUTextureViewDimension_2D, 0, 1, 4, 1))
            ->GetShaderResourceViewDesc();
    EXPECT_EQ(layer.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(layer.Texture2DArray.FirstArraySlice, 4u);
    EXPECT_EQ(layer.Texture2DArray.ArraySize, 1u);
    // The identity mapping, three bits for each component and a marker bit at 12: 0 + (1 << 3) +
    // (2 << 6) + (3 << 9) + (1 << 12) = 0x1688.
    EXPECT_EQ(layer.Shader4ComponentMapping, 0x1688u);

    const D3D12_SHADER_RESOURCE_VIEW_DESC& cubes =
        MakeView(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_2D, {4, 4, 12}, 1,
                 WGPUTextureUsage_TextureBinding,
                 View(WGPUTextureViewDimension_CubeArray, 0, 1, 0, 12))
            ->GetShaderResourceViewDesc();
    EXPECT_EQ(cubes.ViewDimension, D3D12_SRV_DIMENSION_TEXTURECUBEARRAY);
    // 12 layers at six faces to a cube.
    EXPECT_EQ(cubes.TextureCubeArray.NumCubes, 2u);
}

TEST_F(D3D12TextureViewTest, DepthAndStencilOfACombinedFormat) {
    WGPUTextureUsageFlags usage =
        WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment;
    TextureView* stencil = MakeView(
        WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureDimension_2D, {4, 4, 1}, 1, usage,
        View(WGPUTextureViewDimension_2D, 0, 1, 0, 1, WGPUTextureAspect_StencilOnly));
    EXPECT_EQ(stencil->GetShaderResourceViewDesc().Format, DXGI_FORMAT_X32_TYPELESS_G8X24_UINT);
    EXPECT_EQ(stencil->GetShaderResourceViewDesc().Texture2DArray.PlaneSlice, 1u);
    // Component 1 comes first, then zero (4) twice and one (5), with the marker bit: 1 + (4 << 3)
    // + (4 << 6) + (5 << 9) + (1 << 12) = 0x1B21.
    EXPECT_EQ(stencil->GetShaderResourceViewDesc().Shader4ComponentMapping, 0x1B21u);
    TextureView* depth =
        MakeView(WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureDimension_2D, {4, 4, 1}, 1,
                 usage, View(WGPUTextureViewDimension_2D, 0, 1, 0, 1, WGPUTextureAspect_DepthOnly));
    EXPECT_EQ(depth->GetShaderResourceViewDesc().Format, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS);
    EXPECT_EQ(depth->GetShaderResourceViewDesc().Texture2DArray.PlaneSlice, 0u);
    // The depth-stencil view of the depth-only view keeps the combined format.
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = depth->GetDepthStencilViewDesc(true, true);
    EXPECT_EQ(dsv.Format, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    // Both read-only arguments were true, yet only the depth flag is expected, because the view
    // has no stencil aspect.
    EXPECT_EQ(dsv.Flags, D3D12_DSV_FLAG_READ_ONLY_DEPTH);
}

TEST_F(D3D12TextureViewTest, StorageViewsOfAVolumeSpanItsLevelsSlices) {
    struct Case {
        uint32_t mip;
        UINT slices;
    };
    // The volume is 5 slices deep: level 2 has 5 >> 2 = 1 slice and level 1 has 5 >> 1 = 2. A size
    // taken from the whole texture would fail both cases.
    for (Case c : {Case{2, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.mip);
        D3D12_UNORDERED_ACCESS_VIEW_DESC desc =
            MakeView(WGPUTextureFormat_RGBA8Unorm, WGPUTextureDimension_3D, {8, 8, 5}, 3,
                     WGPUTextureUsage_StorageBinding,
                     View(WGPUTextureViewDimension_3D, c.mip, 1, 0, 1))
                ->GetUnorderedAccessViewDesc();
        EXPECT_EQ(desc.ViewDimension, D3D12_UAV_DIMENSION_TEXTURE3D);
        EXPECT_EQ(desc.Texture3D.MipSlice, c.mip);
        EXPECT_EQ(desc.Texture3D.WSize, c.slices);
    }
}

}  // namespace
}  // namespace vorn::native::d3d12
