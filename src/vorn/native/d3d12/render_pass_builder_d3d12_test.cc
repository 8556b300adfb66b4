// Tests of the render pass builder: the platform's render-pass structures of attachments.

#include "vorn/native/d3d12/render_pass_builder_d3d12.h"

#include "gtest/gtest.h"

namespace vorn::native::d3d12 {
namespace {

// Checks the builder as plain data, without a device: descriptor handles are made-up numbers that
// are stored and compared but never followed. One test covers how null views affect the attachment
// count, and the other how load and store operations become accesses and clear values. Each
// builder is filled through its setters and then read back through its getters.
D3D12_CPU_DESCRIPTOR_HANDLE Handle(SIZE_T ptr) {
    return {ptr};
}

TEST(RenderPassDescBuilderTest, NullViewsDoNotRaiseTheHighestIndex) {
    RenderPassDescBuilder builder(false);
    // Only 0 and 2 are attached, so the expected count is 2 + 1 = 3; the nulls at 3 to 7 come
    // later and must not raise it.
    for (uint32_t index = 0; index < 8; ++index) {
        bool attached = index == 0 || index == 2;
        builder.SetRenderTargetView(index, Handle(attached ? 100 + index : 1), !attached);
    }
    EXPECT_EQ(builder.GetHighestColorIndexPlusOne(), 3u);
    ASSERT_EQ(builder.GetRenderTargetDescs().size(), 3u);
    // The handle of a null view is kept even though the view is not counted, because slot 1 lies
    // inside the range.
    EXPECT_EQ(builder.GetRenderTargetViews()[1].ptr, 1u);
    // The unattached index below the highest neither clears nor resolves.
    EXPECT_EQ(builder.GetRenderTargetDescs()[1].BeginningAccess.Type,
              D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_NO_ACCESS);
    EXPECT_EQ(builder.GetRenderTargetDescs()[1].EndingAccess.Type,
              D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_NO_ACCESS);
    EXPECT_EQ(builder.GetFlags(), D3D12_RENDER_PASS_FLAG_NONE);
    EXPECT_FALSE(builder.HasDepthOrStencil());
}

TEST(RenderPassDescBuilderTest, LoadAndStoreOperationsMapToAccesses) {
    struct Case {
        WGPULoadOp load;
        WGPUStoreOp store;
        D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE beginning;
        D3D12_RENDER_PASS_ENDING_ACCESS_TYPE ending;
    };
    // Two rows are enough to meet both loads and both stores once, as the two mappings do not
    // depend on each other.
    const Case cases[] = {
        {WGPULoadOp_Clear, WGPUStoreOp_Store, D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_CLEAR,
         D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_PRESERVE},
        {WGPULoadOp_Load, WGPUStoreOp_Discard, D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_PRESERVE,
         D3D12_RENDER_PASS_ENDING_ACCESS_TYPE_DISCARD},
    };
    for (const Case& c : cases) {
        // A fresh builder for each row, so that nothing set by the first can make the second pass.
        RenderPassDescBuilder builder(true);
        builder.SetRenderTargetView(0, Handle(8), false);
        // These values are exact in binary, so the conversion from double to float loses nothing
        // and the checks below can compare for equality.
        builder.SetRenderTargetBeginningAccess(0, c.load, {0.5, 0.25, 1, 1},
                                               DXGI_FORMAT_R8G8B8A8_UNORM);
        builder.SetRenderTargetEndingAccess(0, c.store);
        builder.SetDepthStencilView(Handle(9));
        builder.SetDepthAccess(c.load, c.store, 0.75f, DXGI_FORMAT_D32_FLOAT);
        // Comes after the depth access on purpose: it must not take back the attachment that the
        // depth set.
        builder.SetStencilNoAccess();
        const D3D12_RENDER_PASS_RENDER_TARGET_DESC& target = builder.GetRenderTargetDescs()[0];
        EXPECT_EQ(target.BeginningAccess.Type, c.beginning);
        EXPECT_EQ(target.EndingAccess.Type, c.ending);
        const D3D12_RENDER_PASS_DEPTH_STENCIL_DESC* depth = builder.GetDepthStencilDesc();
        EXPECT_EQ(depth->DepthBeginningAccess.Type, c.beginning);
        EXPECT_EQ(depth->DepthEndingAccess.Type, c.ending);
        EXPECT_EQ(depth->StencilBeginningAccess.Type,
                  D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE_NO_ACCESS);
        EXPECT_TRUE(builder.HasDepthOrStencil());
        EXPECT_EQ(builder.GetFlags(), D3D12_RENDER_PASS_FLAG_ALLOW_UAV_WRITES);
        // A loading pass writes no clear value, so there is nothing to compare in the second row.
        if (c.load == WGPULoadOp_Clear) {
            const D3D12_CLEAR_VALUE& clear = target.BeginningAccess.Clear.ClearValue;
            EXPECT_EQ(clear.Color[0], 0.5f);
            EXPECT_EQ(clear.Color[1], 0.25f);
            EXPECT_EQ(clear.Color[2], 1.0f);
            EXPECT_EQ(clear.Color[3], 1.0f);
            EXPECT_EQ(clear.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
            EXPECT_EQ(depth->DepthBeginningAccess.Clear.ClearValue.DepthStencil.Depth, 0.75f);
        }
    }
}

}  // namespace
}  // namespace vorn::native::d3d12
