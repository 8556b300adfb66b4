// The root of one connected backend, through which the instance discovers physical devices.

#include "vorn/native/backend_connection.h"

#include "vorn/native/physical_device.h"

#if defined(VORN_ENABLE_BACKEND_NULL)
#include "vorn/native/null/device_null.h"
#endif
#if defined(VORN_ENABLE_BACKEND_VULKAN)
#include "vorn/native/vulkan/backend_vk.h"
#endif
#if defined(VORN_ENABLE_BACKEND_D3D11)
#include "vorn/native/d3d11/backend_d3d11.h"
#endif
#if defined(VORN_ENABLE_BACKEND_D3D12)
#include "vorn/native/d3d12/backend_d3d12.h"
#endif

namespace vorn::native {

BackendConnection::BackendConnection(InstanceBase* instance, WGPUBackendType type)
    : instance_(instance), type_(type) {}

BackendConnection::~BackendConnection() = default;

// Each backend this build has is connected here; a new backend adds its case.
std::unique_ptr<BackendConnection> ConnectBackend(InstanceBase* instance, WGPUBackendType type) {
    switch (type) {
#if defined(VORN_ENABLE_BACKEND_NULL)
        case WGPUBackendType_Null:
            return null::Connect(instance);
#endif
#if defined(VORN_ENABLE_BACKEND_VULKAN)
        case WGPUBackendType_Vulkan:
            return vulkan::Connect(instance);
#endif
#if defined(VORN_ENABLE_BACKEND_D3D11)
        case WGPUBackendType_D3D11:
            return d3d11::Connect(instance);
#endif
#if defined(VORN_ENABLE_BACKEND_D3D12)
        case WGPUBackendType_D3D12:
            return d3d12::Connect(instance);
#endif
        default:
            return nullptr;
    }
}

bool IsChosenWithoutAsking(WGPUBackendType type) {
#if defined(_WIN32)
    return true;
#else
    // Elsewhere Direct3D is the stand-in's, which only a request naming it should find.
    return type != WGPUBackendType_D3D11 && type != WGPUBackendType_D3D12;
#endif
}

}  // namespace vorn::native
