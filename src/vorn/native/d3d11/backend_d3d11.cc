// Backend: the Direct3D 11 connection: its platform functions and physical devices.

#include "vorn/native/d3d11/backend_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/physical_device_d3d11.h"
#include "vorn/native/d3d11/platform_functions_d3d11.h"
#include "vorn/native/instance.h"

namespace vorn::native::d3d11 {

// Connect hands out a backend only after Initialize has succeeded; on failure the partly built
// object is destroyed on return. Initialize moves this backend's own PlatformFunctions into the
// shared Direct3D base, and CreatePhysicalDeviceFromIDXGIAdapter likewise initializes a device
// before returning it.
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance) {
    auto backend = std::make_unique<Backend>(instance);
    if (instance->ConsumedError(backend->Initialize())) {
        return nullptr;
    }
    return backend;
}

Backend::Backend(InstanceBase* instance) : d3d::Backend(instance, WGPUBackendType_D3D11) {}

MaybeError Backend::Initialize() {
    auto functions = std::make_unique<PlatformFunctions>();
    // Loading comes before the move below, which leaves `functions` empty.
    VORN_TRY(functions->LoadFunctions());
    VORN_TRY(d3d::Backend::Initialize(std::move(functions)));
    return {};
}

// The downcast holds because Initialize gives the base a PlatformFunctions of this backend.
PlatformFunctions* Backend::GetFunctions() const {
    return static_cast<PlatformFunctions*>(d3d::Backend::GetFunctions());
}

ResultOrError<Ref<d3d::PhysicalDevice>> Backend::CreatePhysicalDeviceFromIDXGIAdapter(
    ComPtr<IDXGIAdapter> adapter) {
    ComPtr<IDXGIAdapter3> adapter3;
    // An adapter without the IDXGIAdapter3 interface ends here with an error.
    VORN_TRY(d3d::CheckHRESULTImpl(adapter.As(&adapter3), "DXGIAdapter retrieval"));
    Ref<PhysicalDevice> physical_device = AcquireRef(new PhysicalDevice(this, std::move(adapter3)));
    VORN_TRY(physical_device->Initialize());
    return Ref<d3d::PhysicalDevice>(std::move(physical_device));
}

}  // namespace vorn::native::d3d11
