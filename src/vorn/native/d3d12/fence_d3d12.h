// Fence and SharedFence: Direct3D 12 fences opened from DXGI shared handles, for the waits of
// external images and for shared fences.

#ifndef SRC_VORN_NATIVE_D3D12_FENCE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_FENCE_D3D12_H_

#include <cstdint>

#include "vorn/native/d3d/fence_d3d.h"

namespace vorn::native::d3d12 {

class Device;

/// The fence that an external image waits on before use. It works on its own duplicate of the
/// caller's handle.
class Fence final : public d3d::Fence {
  public:
    static ResultOrError<Ref<Fence>> CreateFromHandle(ID3D12Device* device,
                                                      HANDLE handle,
                                                      uint64_t fence_value);
    ID3D12Fence* GetD3D12Fence() const { return fence_.Get(); }

  private:
    Fence(ComPtr<ID3D12Fence> fence, uint64_t fence_value, HANDLE handle);
    ~Fence() override;

    ComPtr<ID3D12Fence> fence_;
};

class SharedFence final : public d3d::SharedFence {
  public:
    static ResultOrError<Ref<SharedFence>> Create(
        Device* device,
        const char* label,
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor);
    ID3D12Fence* GetD3DFence() const { return fence_.Get(); }

  private:
    SharedFence(Device* device, const char* label, HANDLE handle);
    ~SharedFence() override;
    void DestroyImpl() override;

    ComPtr<ID3D12Fence> fence_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_FENCE_D3D12_H_
