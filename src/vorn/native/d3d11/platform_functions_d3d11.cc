// PlatformFunctions: the Direct3D 11 runtime's entry point, loaded by name beside the shared ones.

#include "vorn/native/d3d11/platform_functions_d3d11.h"

#include <string>

namespace vorn::native::d3d11 {

PlatformFunctions::PlatformFunctions() = default;

PlatformFunctions::~PlatformFunctions() {
    d3d11_lib_.Close();
}

MaybeError PlatformFunctions::LoadFunctions() {
    VORN_TRY(d3d::PlatformFunctions::LoadFunctions());
    VORN_TRY(LoadD3D11());
    return {};
}

MaybeError PlatformFunctions::LoadD3D11() {
    std::string error;
    if (!d3d11_lib_.Open(d3d::SystemLibraryName("d3d11.dll"), &error) ||
        !d3d::GetProc(d3d11_lib_, "D3D11CreateDevice", &D3D11CreateDevice, &error)) {
        return VORN_INTERNAL_ERROR("%s", error);
    }
    return {};
}

}  // namespace vorn::native::d3d11
