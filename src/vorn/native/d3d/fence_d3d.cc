// Fence and SharedFence: the Direct3D forms of a fence shared through a DXGI handle.

#include "vorn/native/d3d/fence_d3d.h"

#include "vorn/native/chain_utils.h"
#include "vorn/native/d3d/shared_handle_d3d.h"

namespace vorn::native::d3d {

// Both classes take over the handle passed to their constructors and close it when they are
// destroyed, so a caller must give them a handle that nobody else will close.
Fence::Fence(uint64_t fence_value, HANDLE shared_handle)
    : fence_value_(fence_value), shared_handle_(shared_handle) {}

Fence::~Fence() {
    CloseSharedHandle(shared_handle_);
}

SharedFence::SharedFence(DeviceBase* device, const char* label, HANDLE shared_handle)
    : SharedFenceBase(device, label), shared_handle_(shared_handle) {}

SharedFence::~SharedFence() {
    CloseSharedHandle(shared_handle_);
}

// The type is written before the chain is checked, so it is set even when an error is returned.
MaybeError SharedFence::ExportInfoImpl(WGPUSharedFenceExportInfo* info) const {
    info->type = WGPUSharedFenceType_DXGISharedHandle;
    VORN_TRY(
        ValidateSingleSType(info->nextInChain, WGPUSType_SharedFenceDXGISharedHandleExportInfo));
    if (info->nextInChain != nullptr) {
        auto* export_info =
            reinterpret_cast<WGPUSharedFenceDXGISharedHandleExportInfo*>(info->nextInChain);
        // This is the fence's own handle, not a duplicate: the receiver must not close it.
        export_info->handle = shared_handle_;
    }
    return {};
}

}  // namespace vorn::native::d3d
