// Fence and SharedFence: Direct3D 12 fences opened from DXGI shared handles, for the waits of
// external images and for shared fences.

#include "vorn/native/d3d12/fence_d3d12.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/fence_from_handle_d3d.h"
#include "vorn/native/d3d/shared_handle_d3d.h"
#include "vorn/native/d3d12/device_d3d12.h"

namespace vorn::native::d3d12 {

ResultOrError<Ref<Fence>> Fence::CreateFromHandle(ID3D12Device* device,
                                                  HANDLE handle,
                                                  uint64_t fence_value) {
    VORN_TRY_ASSIGN(d3d::FenceFromHandle<FenceTraits> opened,
                    d3d::OpenFenceFromHandle<FenceTraits>(device, handle));
    return AcquireRef(new Fence(std::move(opened.fence), fence_value, opened.duplicate));
}

Fence::Fence(ComPtr<ID3D12Fence> fence, uint64_t fence_value, HANDLE handle)
    : d3d::Fence(fence_value, handle), fence_(std::move(fence)) {}

Fence::~Fence() = default;

ResultOrError<Ref<SharedFence>> SharedFence::Create(
    Device* device,
    const char* label,
    const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->handle == nullptr, "shared HANDLE is missing.");
    HANDLE duplicate = d3d::DuplicateSharedHandle(descriptor->handle);
    if (duplicate == nullptr) {
        return VORN_INTERNAL_ERROR("Failed to DuplicateHandle");
    }
    // The fence owns the duplicate from here, and closes it if the opening fails.
    Ref<SharedFence> fence = AcquireRef(new SharedFence(device, label, duplicate));
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D12Device()->OpenSharedHandle(duplicate, IID_PPV_ARGS(&fence->fence_)),
        "D3D12 fence open shared handle"));
    return fence;
}

SharedFence::SharedFence(Device* device, const char* label, HANDLE handle)
    : d3d::SharedFence(device, label, handle) {}

SharedFence::~SharedFence() = default;

void SharedFence::DestroyImpl() {
    if (fence_ != nullptr) {
        // Submitted work may still wait on or signal it.
        static_cast<Device*>(GetDevice())->KeepUntilCompleted(ComPtr<IUnknown>(fence_));
        fence_.Reset();
    }
    d3d::SharedFence::DestroyImpl();
}

}  // namespace vorn::native::d3d12
