// Backend: the Direct3D 11 connection: its platform functions and physical devices.

#ifndef SRC_VORN_NATIVE_D3D11_BACKEND_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BACKEND_D3D11_H_

#include <memory>

#include "vorn/native/d3d/backend_d3d.h"

namespace vorn::native::d3d11 {

class PlatformFunctions;

/// The connection the instance keeps for Direct3D 11, or null when the runtime cannot be loaded
/// (the instance has then consumed the error).
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance);

class Backend final : public d3d::Backend {
  public:
    explicit Backend(InstanceBase* instance);

    MaybeError Initialize();

    PlatformFunctions* GetFunctions() const;

  protected:
    ResultOrError<Ref<d3d::PhysicalDevice>> CreatePhysicalDeviceFromIDXGIAdapter(
        ComPtr<IDXGIAdapter> adapter) override;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BACKEND_D3D11_H_
