// TestBackend: a Direct3D connection for the tests, whose physical devices are the test's own.

#ifndef SRC_VORN_NATIVE_D3D_TEST_BACKEND_D3D_H_
#define SRC_VORN_NATIVE_D3D_TEST_BACKEND_D3D_H_

#include <utility>

#include "vorn/native/d3d/backend_d3d.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d/physical_device_d3d.h"

namespace vorn::native::d3d {

/// Makes a `PhysicalDeviceType` (constructed as the shared physical device is) for each adapter
/// and initialises it, as a backend's connection does.
template <typename PhysicalDeviceType>
class TestBackend final : public Backend {
  public:
    explicit TestBackend(InstanceBase* instance) : Backend(instance, WGPUBackendType_D3D12) {}

  protected:
    ResultOrError<Ref<PhysicalDevice>> CreatePhysicalDeviceFromIDXGIAdapter(
        ComPtr<IDXGIAdapter> adapter) override {
        ComPtr<IDXGIAdapter3> adapter3;
        VORN_TRY(CheckHRESULTImpl(adapter.As(&adapter3), "IDXGIAdapter::QueryInterface"));
        Ref<PhysicalDevice> physical_device =
            AcquireRef(new PhysicalDeviceType(this, std::move(adapter3), WGPUBackendType_D3D12));
        VORN_TRY(physical_device->Initialize());
        return physical_device;
    }
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_TEST_BACKEND_D3D_H_
