// Fence and SharedFence: Direct3D 11 fences opened from DXGI shared handles, for external images
// and for shared fences that order work across APIs.

#include "vorn/native/d3d11/fence_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/fence_from_handle_d3d.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/d3d11/device_d3d11.h"

namespace vorn::native::d3d11 {

// Opens Direct3D 11 fences from shared handles and ties each one's lifetime to a duplicated handle
// held by the wrapper object. Both factories work on a duplicate, so the caller's handle is not
// consumed; a failure returns an error instead of a fence.
ResultOrError<Ref<Fence>> Fence::CreateFromHandle(ID3D11Device5* device,
                                                  HANDLE handle,
                                                  uint64_t fence_value) {
    VORN_TRY_ASSIGN(d3d::FenceFromHandle<FenceTraits> opened,
                    d3d::OpenFenceFromHandle<FenceTraits>(device, handle));
    return AcquireRef(new Fence(fence_value, opened.duplicate, std::move(opened.fence)));
}

Fence::Fence(uint64_t fence_value, HANDLE handle, ComPtr<ID3D11Fence> fence)
    : d3d::Fence(fence_value, handle), fence_(std::move(fence)) {}

// This body runs before the base destructor, so the COM fence is released while the base part,
// which was given the handle, still exists.
Fence::~Fence() {
    fence_.Reset();
}

ResultOrError<Ref<SharedFence>> SharedFence::Create(
    Device* device,
    const char* label,
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->handle == nullptr, "shared HANDLE is missing.");
    HANDLE duplicate = d3d::DuplicateSharedHandle(descriptor->handle);
    if (duplicate == nullptr) {
        return VORN_INTERNAL_ERROR("Failed to DuplicateHandle");
    }
    // From here the fence owns the duplicate.
    Ref<SharedFence> fence = AcquireRef(new SharedFence(device, label, duplicate));
    // The wrapper exists before the open call, so on failure the early return drops the only Ref
    // and the duplicate goes with it.
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D11Device5()->OpenSharedFence(duplicate, IID_PPV_ARGS(&fence->fence_)),
        "D3D11 fence open shared handle"));
    return fence;
}

SharedFence::~SharedFence() {
    fence_.Reset();
}

// After this, GetD3DFence returns null even while references to the object remain.
void SharedFence::DestroyImpl() {
    d3d::SharedFence::DestroyImpl();
    fence_.Reset();
}

}  // namespace vorn::native::d3d11
