// The root of one connected backend, through which the instance discovers physical devices.

#include "vorn/native/backend_connection.h"

#include "vorn/native/physical_device.h"

#if defined(VORN_ENABLE_BACKEND_NULL)
#include "vorn/native/null/device_null.h"
#endif
#if defined(VORN_ENABLE_BACKEND_VULKAN)
#include "vorn/native/vulkan/backend_vk.h"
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
        default:
            return nullptr;
    }
}

}  // namespace vorn::native
