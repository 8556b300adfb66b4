// OpenFenceFromHandle: a native fence opened from a DXGI shared handle, for both Direct3D devices.

#ifndef SRC_VORN_NATIVE_D3D_FENCE_FROM_HANDLE_D3D_H_
#define SRC_VORN_NATIVE_D3D_FENCE_FROM_HANDLE_D3D_H_

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/error.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// A fence opened from a shared handle, and the duplicate of the handle it was opened from.
template <typename Traits>
struct FenceFromHandle {
    ComPtr<typename Traits::NativeFence> fence;
    HANDLE duplicate = nullptr;
};

/// Opens the fence that `handle` shares on `device`, from a duplicate of `handle`, which stays
/// the caller's; on success the duplicate is the caller's too, and on failure it is closed. The
/// two APIs open a fence with differently named calls, so `Traits` (the same traits as
/// SerialFence's) names the call beside the texts that say which step failed:
///
///     using NativeFence = ...;
///     using SharedFenceOpener = ...;  // the device that opens a shared fence
///     static HRESULT OpenSharedFence(SharedFenceOpener* device, HANDLE handle,
///                                    ComPtr<NativeFence>& fence);
///     static constexpr const char* kDuplicateHandleContext = ...;
///     static constexpr const char* kOpenHandleContext = ...;
template <typename Traits>
ResultOrError<FenceFromHandle<Traits>> OpenFenceFromHandle(
    typename Traits::SharedFenceOpener* device,
    HANDLE handle) {
    FenceFromHandle<Traits> opened;
    opened.duplicate = DuplicateSharedHandle(handle);
    if (opened.duplicate == nullptr) {
        return VORN_DEVICE_LOST_ERROR("%s", Traits::kDuplicateHandleContext);
    }
    MaybeError result =
        CheckHRESULTImpl(Traits::OpenSharedFence(device, opened.duplicate, opened.fence),
                         Traits::kOpenHandleContext);
    if (result.IsError()) {
        CloseSharedHandle(opened.duplicate);
        return result.TakeError();
    }
    return opened;
}

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_FENCE_FROM_HANDLE_D3D_H_
