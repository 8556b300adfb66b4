// Tests of fences opened from DXGI shared handles on the stand-in: shared fences imported
// through the C functions, and the wait fences of external images.

#include "vorn/native/d3d12/fence_d3d12.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d/external_image_dxgi_impl.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/shared_fence.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

bool IsOpen(HANDLE handle) {
    return fcntl(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1), F_GETFD) != -1;
}

class D3D12FenceTest : public D3D12DeviceTestBase {
  protected:
    // The shared fence feature is experimental.
    D3D12FenceTest() {
        unsafe_instance_ = true;
        required_features_ = {WGPUFeatureName_SharedFenceDXGISharedHandle};
    }
    void SetUp() override {
        D3D12DeviceTestBase::SetUp();
        ID3D12Device* native = GetDevice()->GetD3D12Device();
        ASSERT_EQ(native->CreateFence(5, D3D12_FENCE_FLAG_SHARED, IID_PPV_ARGS(&fence_)), S_OK);
        ASSERT_EQ(native->CreateSharedHandle(fence_.Get(), nullptr, GENERIC_ALL, nullptr, &handle_),
                  S_OK);
    }
    void TearDown() override {
        d3d::CloseSharedHandle(handle_);
        D3D12DeviceTestBase::TearDown();
    }

    WGPUSharedFence Import(HANDLE handle) {
        WGPUSharedFenceDXGISharedHandleDescriptor dxgi = {};
        dxgi.chain.sType = WGPUSType_SharedFenceDXGISharedHandleDescriptor;
        dxgi.handle = handle;
        WGPUSharedFenceDescriptor descriptor = {};
        descriptor.nextInChain = &dxgi.chain;
        return wgpuDeviceImportSharedFence(device_, &descriptor);
    }

    ComPtr<ID3D12Fence> fence_;
    HANDLE handle_ = nullptr;
};

// The imported fence is the native fence the handle names, over a handle of its own: the
// caller's stays the caller's, open after the fence is gone.
TEST_F(D3D12FenceTest, ASharedFenceOpensItsOwnDuplicate) {
    WGPUSharedFence shared = Import(handle_);
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(recorder_.uncaptured.empty());
    auto* internal = static_cast<SharedFence*>(reinterpret_cast<SharedFenceBase*>(shared));
    EXPECT_EQ(internal->GetD3DFence(), fence_.Get());

    WGPUSharedFenceDXGISharedHandleExportInfo dxgi = {};
    dxgi.chain.sType = WGPUSType_SharedFenceDXGISharedHandleExportInfo;
    WGPUSharedFenceExportInfo info = {};
    info.nextInChain = &dxgi.chain;
    wgpuSharedFenceExportInfo(shared, &info);
    EXPECT_EQ(info.type, WGPUSharedFenceType_DXGISharedHandle);
    ASSERT_NE(dxgi.handle, nullptr);
    EXPECT_NE(dxgi.handle, handle_);
    EXPECT_TRUE(IsOpen(dxgi.handle));
    HANDLE duplicate = dxgi.handle;
    wgpuSharedFenceRelease(shared);
    EXPECT_FALSE(IsOpen(duplicate));
    EXPECT_TRUE(IsOpen(handle_));
}

TEST_F(D3D12FenceTest, AMissingHandleIsRefusedBeforeAnyNativeCall) {
    runtime_->GetCallLog().SetEnabled(true);
    runtime_->GetCallLog().Clear();
    WGPUSharedFence shared = Import(nullptr);
    wgpuDeviceTick(device_);
    ASSERT_EQ(recorder_.uncaptured.size(), 1u);
    EXPECT_THAT(recorder_.uncaptured[0].message, HasSubstr("shared HANDLE is missing."));
    EXPECT_THAT(runtime_->GetCallLog().Take(), Not(Contains("ID3D12Device::OpenSharedHandle")));
    wgpuSharedFenceRelease(shared);
}

// An external image's wait fence keeps the value to wait for; a handle that names no fence is an
// error, and the duplicate made for it is closed.
TEST_F(D3D12FenceTest, WaitFencesOpenTheirHandleOrFail) {
    d3d::ExternalImageFenceDesc descriptor;
    descriptor.fenceHandle = handle_;
    descriptor.fenceValue = 9;
    ResultOrError<Ref<d3d::Fence>> made = GetDevice()->CreateFence(descriptor);
    ASSERT_TRUE(made.IsSuccess());
    Ref<d3d::Fence> fence = made.TakeValue();
    EXPECT_EQ(fence->GetFenceValue(), 9u);
    EXPECT_EQ(static_cast<Fence*>(fence.Get())->GetD3D12Fence(), fence_.Get());
    EXPECT_NE(fence->GetSharedHandle(), handle_);

    // A shared handle of something that is not a fence names nothing to open.
    HANDLE other = nullptr;
    ComPtr<ID3D12CommandAllocator> allocator;
    ASSERT_EQ(GetDevice()->GetD3D12Device()->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                                    IID_PPV_ARGS(&allocator)),
              S_OK);
    ASSERT_EQ(GetDevice()->GetD3D12Device()->CreateSharedHandle(allocator.Get(), nullptr,
                                                                GENERIC_ALL, nullptr, &other),
              S_OK);
    descriptor.fenceHandle = other;
    ResultOrError<Ref<d3d::Fence>> refused = GetDevice()->CreateFence(descriptor);
    ASSERT_TRUE(refused.IsError());
    EXPECT_THAT(refused.TakeError()->GetMessage(), HasSubstr("D3D12 fence open handle"));
    d3d::CloseSharedHandle(other);
}

}  // namespace
}  // namespace vorn::native::d3d12
