// Backend: the Direct3D 12 connection: its platform functions, debug layer and physical devices.

#ifndef SRC_VORN_NATIVE_D3D12_BACKEND_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_BACKEND_D3D12_H_

#include <memory>
#include <vector>

#include "vorn/native/d3d/backend_d3d.h"

namespace vorn::native::d3d12 {

class PlatformFunctions;

/// The connection the instance keeps for Direct3D 12, or null when the runtime cannot be loaded
/// (the instance has then consumed the error).
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance);

class Backend final : public d3d::Backend {
  public:
    explicit Backend(InstanceBase* instance);

    /// Loads the platform functions, enables the debug layer when the instance validates, then
    /// runs the shared connection's start-up.
    MaybeError Initialize();

    PlatformFunctions* GetFunctions() const;

  protected:
    ResultOrError<Ref<d3d::PhysicalDevice>> CreatePhysicalDeviceFromIDXGIAdapter(
        ComPtr<IDXGIAdapter> adapter) override;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_BACKEND_D3D12_H_
