// Fence and SharedFence: Direct3D 11 fences opened from DXGI shared handles, for external images
// and for shared fences that order work across APIs.

#ifndef SRC_VORN_NATIVE_D3D11_FENCE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_FENCE_D3D11_H_

#include <cstdint>

#include "vorn/native/d3d/fence_d3d.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class Device;

class Fence final : public d3d::Fence {
  public:
    /// The handle stays the caller's; the fence keeps a duplicate.
    static ResultOrError<Ref<Fence>> CreateFromHandle(ID3D11Device5* device,
                                                      HANDLE handle,
                                                      uint64_t fence_value);
    ID3D11Fence* GetD3D11Fence() const { return fence_.Get(); }

  private:
    Fence(uint64_t fence_value, HANDLE handle, ComPtr<ID3D11Fence> fence);
    ~Fence() override;

    ComPtr<ID3D11Fence> fence_;
};

class SharedFence final : public d3d::SharedFence {
  public:
    static ResultOrError<Ref<SharedFence>> Create(
        Device* device,
        const char* label,
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor);
    ID3D11Fence* GetD3DFence() const { return fence_.Get(); }

  private:
    using d3d::SharedFence::SharedFence;
    ~SharedFence() override;
    void DestroyImpl() override;

    ComPtr<ID3D11Fence> fence_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_FENCE_D3D11_H_
