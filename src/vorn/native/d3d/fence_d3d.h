// Fence and SharedFence: the Direct3D forms of a fence shared through a DXGI handle.

#ifndef SRC_VORN_NATIVE_D3D_FENCE_D3D_H_
#define SRC_VORN_NATIVE_D3D_FENCE_D3D_H_

#include <cstdint>

#include "vorn/common/ref_counted.h"
#include "vorn/native/shared_fence.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// A shared fence handle and the value that must be reached before the texture that waits on it
/// is used; owns the handle.
class Fence : public RefCounted {
  public:
    uint64_t GetFenceValue() const { return fence_value_; }
    HANDLE GetSharedHandle() const { return shared_handle_; }

  protected:
    Fence(uint64_t fence_value, HANDLE shared_handle);
    ~Fence() override;

  private:
    uint64_t fence_value_;
    HANDLE shared_handle_;
};

/// The frontend's shared fence over a DXGI shared handle, which it owns; each backend supplies
/// its native fence.
class SharedFence : public SharedFenceBase {
  protected:
    SharedFence(DeviceBase* device, const char* label, HANDLE shared_handle);
    ~SharedFence() override;

    /// The type DXGI shared handle and, when the record's chain asks for it, the handle, which
    /// stays owned by the fence.
    MaybeError ExportInfoImpl(WGPUSharedFenceExportInfo* info) const override;

  private:
    HANDLE shared_handle_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_FENCE_D3D_H_
