// The root of one connected backend, through which the instance discovers physical devices.

#ifndef SRC_VORN_NATIVE_BACKEND_CONNECTION_H_
#define SRC_VORN_NATIVE_BACKEND_CONNECTION_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class InstanceBase;
class PhysicalDeviceBase;

/// One backend of an instance. A backend keeps what it discovered and hands out the same
/// physical-device objects on later discoveries until it is told to clear them.
class BackendConnection : public NonCopyable {
  public:
    BackendConnection(InstanceBase* instance, WGPUBackendType type);
    virtual ~BackendConnection();

    InstanceBase* GetInstance() const { return instance_; }
    WGPUBackendType GetType() const { return type_; }

    /// The physical devices that match the options: those that support the feature level they
    /// ask for, and only software ones when they force the fallback adapter.
    virtual std::vector<Ref<PhysicalDeviceBase>> DiscoverPhysicalDevices(
        const WGPURequestAdapterOptions& options) = 0;
    /// Drops the backend's references to its physical devices.
    virtual void ClearPhysicalDevices() = 0;
    virtual size_t GetPhysicalDeviceCountForTesting() const = 0;

  private:
    InstanceBase* instance_;
    WGPUBackendType type_;
};

/// Connects the backend of that type when this build has it; null otherwise. The null backend
/// and, once it exists, the Vulkan backend always connect; the connection is only the root, and
/// each backend opens its platform libraries during discovery.
std::unique_ptr<BackendConnection> ConnectBackend(InstanceBase* instance, WGPUBackendType type);

/// Whether a request that names no backend type looks at this one.
bool IsChosenWithoutAsking(WGPUBackendType type);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BACKEND_CONNECTION_H_
