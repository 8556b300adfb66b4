// Tests of OpenFenceFromHandle over a fake device: the duplicate it opens, and who closes it.

#include "vorn/native/d3d/fence_from_handle_d3d.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/error_data.h"

namespace vorn::native::d3d {
namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005);

// Lives on the test's stack; the references that ComPtr counts are not its owners.
struct FakeFence {
    ULONG AddRef() { return 1; }
    ULONG Release() { return 1; }
};

struct FakeOpener {
    HRESULT result = S_OK;
    FakeFence fence;
    std::vector<HANDLE> opened_handles;

    HRESULT OpenSharedFence(HANDLE handle, ComPtr<FakeFence>& out) {
        opened_handles.push_back(handle);
        if (SUCCEEDED(result)) {
            out = ComPtr<FakeFence>(&fence);
        }
        return result;
    }
};

struct FakeTraits {
    using NativeFence = FakeFence;
    using SharedFenceOpener = FakeOpener;
    static HRESULT OpenSharedFence(FakeOpener* device, HANDLE handle, ComPtr<FakeFence>& fence) {
        return device->OpenSharedFence(handle, fence);
    }
    static constexpr const char* kDuplicateHandleContext = "Fake dup handle";
    static constexpr const char* kOpenHandleContext = "Fake open handle";
};

// A shared handle as the platform makes one off Windows: a file descriptor plus one.
HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}
int DescriptorOf(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}
bool IsOpen(HANDLE handle) {
    return fcntl(DescriptorOf(handle), F_GETFD) != -1;
}

// A handle of the test's own, closed when the test ends.
struct OwnHandle {
    OwnHandle() : handle(HandleOf(open("/dev/null", O_RDONLY | O_CLOEXEC))) {}
    ~OwnHandle() { close(DescriptorOf(handle)); }
    HANDLE handle;
};

TEST(FenceFromHandleTest, OpensTheFenceFromADuplicateThatTheCallerOwns) {
    OwnHandle own;
    ASSERT_TRUE(IsOpen(own.handle));
    FakeOpener opener;
    auto opened = OpenFenceFromHandle<FakeTraits>(&opener, own.handle);
    ASSERT_TRUE(opened.IsSuccess());
    FenceFromHandle<FakeTraits> fence = opened.TakeValue();
    EXPECT_EQ(fence.fence.Get(), &opener.fence);
    ASSERT_NE(fence.duplicate, nullptr);
    EXPECT_NE(fence.duplicate, own.handle);
    // The device opened the duplicate, not the caller's handle, and both stay open.
    EXPECT_EQ(opener.opened_handles, std::vector<HANDLE>{fence.duplicate});
    EXPECT_TRUE(IsOpen(fence.duplicate));
    EXPECT_TRUE(IsOpen(own.handle));
    CloseSharedHandle(fence.duplicate);
}

struct FailureCase {
    const char* name;
    HRESULT open_result;
    InternalErrorType type;
    const char* message;
};

TEST(FenceFromHandleTest, AFailedOpeningClosesTheDuplicate) {
    const FailureCase cases[] = {
        {"a failure", kFail, InternalErrorType::Internal,
         "Fake open handle failed with E_FAIL (0x80004005)"},
        {"a removed device", kDeviceRemoved, InternalErrorType::DeviceLost,
         "Fake open handle failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnHandle own;
        FakeOpener opener;
        opener.result = c.open_result;
        auto opened = OpenFenceFromHandle<FakeTraits>(&opener, own.handle);
        ASSERT_TRUE(opened.IsError());
        std::unique_ptr<ErrorData> error = opened.TakeError();
        EXPECT_EQ(error->GetType(), c.type);
        EXPECT_EQ(error->GetMessage(), c.message);
        ASSERT_EQ(opener.opened_handles.size(), 1u);
        EXPECT_NE(opener.opened_handles[0], own.handle);
        EXPECT_FALSE(IsOpen(opener.opened_handles[0])) << "the duplicate leaked";
        EXPECT_TRUE(IsOpen(own.handle));
    }
}

TEST(FenceFromHandleTest, AHandleThatDoesNotDuplicateLosesTheDevice) {
    // The descriptor of a closed file: the platform refuses to duplicate it.
    const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(descriptor);
    for (HANDLE handle : {static_cast<HANDLE>(nullptr), HandleOf(descriptor)}) {
        FakeOpener opener;
        auto opened = OpenFenceFromHandle<FakeTraits>(&opener, handle);
        ASSERT_TRUE(opened.IsError());
        std::unique_ptr<ErrorData> error = opened.TakeError();
        EXPECT_EQ(error->GetType(), InternalErrorType::DeviceLost);
        EXPECT_EQ(error->GetMessage(), "Fake dup handle");
        EXPECT_TRUE(opener.opened_handles.empty());
    }
}

}  // namespace
}  // namespace vorn::native::d3d
