// PlatformFunctions: the Direct3D 12 runtime and the optional PIX event runtime, loaded by name.

#include "vorn/native/d3d12/platform_functions_d3d12.h"

#include <string>

namespace vorn::native::d3d12 {
using d3d::GetProc;

// Resolves the platform's entry points at run time into public function pointers, so that a
// missing d3d12.dll becomes an error to report and not a failure to start. The shared libraries
// load first, then the required runtime, then the optional one, whose failure is not passed on.
// The pointers are valid while the libraries stay open, so this object must outlive its callers.
PlatformFunctions::PlatformFunctions() = default;

PlatformFunctions::~PlatformFunctions() {
    pix_lib_.Close();
    d3d12_lib_.Close();
}

MaybeError PlatformFunctions::LoadFunctions() {
    VORN_TRY(d3d::PlatformFunctions::LoadFunctions());
    VORN_TRY(LoadD3D12());
    LoadPixRuntime();
    return {};
}

MaybeError PlatformFunctions::LoadD3D12() {
    std::string error;
    // The chain stops at the first failure, so no later step can overwrite the message in `error`.
    if (!d3d12_lib_.Open(d3d::SystemLibraryName("d3d12.dll"), &error) ||
        !GetProc(d3d12_lib_, "D3D12CreateDevice", &D3D12CreateDevice, &error) ||
        !GetProc(d3d12_lib_, "D3D12GetDebugInterface", &D3D12GetDebugInterface, &error) ||
        !GetProc(d3d12_lib_, "D3D12SerializeRootSignature", &D3D12SerializeRootSignature, &error) ||
        !GetProc(d3d12_lib_, "D3D12CreateRootSignatureDeserializer",
                 &D3D12CreateRootSignatureDeserializer, &error) ||
        !GetProc(d3d12_lib_, "D3D12SerializeVersionedRootSignature",
                 &D3D12SerializeVersionedRootSignature, &error) ||
        !GetProc(d3d12_lib_, "D3D12CreateVersionedRootSignatureDeserializer",
                 &D3D12CreateVersionedRootSignatureDeserializer, &error)) {
        return VORN_INTERNAL_ERROR("%s", error);
    }
    return {};
}

void PlatformFunctions::LoadPixRuntime() {
    // All three markers or none: if the last one is missing, the two already resolved are cleared
    // too, so that no pointer is left into a library that has been closed.
    if (!pix_lib_.Open("WinPixEventRuntime.dll") ||
        !GetProc(pix_lib_, "PIXBeginEventOnCommandList", &PIXBeginEventOnCommandList, nullptr) ||
        !GetProc(pix_lib_, "PIXEndEventOnCommandList", &PIXEndEventOnCommandList, nullptr) ||
        !GetProc(pix_lib_, "PIXSetMarkerOnCommandList", &PIXSetMarkerOnCommandList, nullptr)) {
        pix_lib_.Close();
        PIXBeginEventOnCommandList = nullptr;
        PIXEndEventOnCommandList = nullptr;
        PIXSetMarkerOnCommandList = nullptr;
    }
}

}  // namespace vorn::native::d3d12
