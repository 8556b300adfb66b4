// PhysicalDevice: what both Direct3D physical devices share: the DXGI adapter and its identity.

#ifndef SRC_VORN_NATIVE_D3D_PHYSICAL_DEVICE_D3D_H_
#define SRC_VORN_NATIVE_D3D_PHYSICAL_DEVICE_D3D_H_

#include "vorn/native/physical_device.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

class Backend;

/// Holds the adapter and the connection that found it; its `InitializeImpl` fills the ids, the
/// name, the adapter type and the driver version from DXGI, and each backend's runs it first.
class PhysicalDevice : public PhysicalDeviceBase {
  public:
    PhysicalDevice(Backend* backend, ComPtr<IDXGIAdapter3> adapter, WGPUBackendType backend_type);

    /// No reference is added.
    IDXGIAdapter3* GetDXGIAdapter() const { return adapter_.Get(); }
    Backend* GetBackend() const { return backend_; }

  protected:
    ~PhysicalDevice() override;

    MaybeError InitializeImpl() override;

  private:
    ComPtr<IDXGIAdapter3> adapter_;
    Backend* backend_;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_PHYSICAL_DEVICE_D3D_H_
