// PlatformFunctions: the Direct3D 11 runtime's entry point, loaded by name beside the shared ones.

#ifndef SRC_VORN_NATIVE_D3D11_PLATFORM_FUNCTIONS_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_PLATFORM_FUNCTIONS_D3D11_H_

#include "vorn/common/dynamic_lib.h"
#include "vorn/native/d3d/platform_functions_d3d.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class PlatformFunctions final : public d3d::PlatformFunctions {
  public:
    PlatformFunctions();
    ~PlatformFunctions() override;

    /// The shared libraries, then d3d11.dll.
    MaybeError LoadFunctions();

    PFN_D3D11_CREATE_DEVICE D3D11CreateDevice = nullptr;

  private:
    MaybeError LoadD3D11();

    DynamicLib d3d11_lib_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_PLATFORM_FUNCTIONS_D3D11_H_
