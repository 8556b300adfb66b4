// PlatformFunctions: the Direct3D 12 runtime and the optional PIX event runtime, loaded by name.

#ifndef SRC_VORN_NATIVE_D3D12_PLATFORM_FUNCTIONS_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_PLATFORM_FUNCTIONS_D3D12_H_

#include <cstdint>

#include "vorn/common/dynamic_lib.h"
#include "vorn/native/d3d/platform_functions_d3d.h"

namespace vorn::native::d3d12 {

/// The shared functions plus d3d12.dll's six entry points and, when all three resolve, the PIX
/// runtime's command-list markers.
class PlatformFunctions final : public d3d::PlatformFunctions {
  public:
    using PFN_PIX_END_EVENT_ON_COMMAND_LIST = HRESULT(WINAPI*)(ID3D12GraphicsCommandList* list);
    using PFN_PIX_BEGIN_EVENT_ON_COMMAND_LIST = HRESULT(WINAPI*)(ID3D12GraphicsCommandList* list,
                                                                 UINT64 color,
                                                                 const char* text);
    using PFN_PIX_SET_MARKER_ON_COMMAND_LIST = HRESULT(WINAPI*)(ID3D12GraphicsCommandList* list,
                                                                UINT64 color,
                                                                const char* text);

    PlatformFunctions();
    ~PlatformFunctions() override;

    /// The shared libraries, then d3d12.dll (required), then the PIX runtime (optional).
    MaybeError LoadFunctions();
    bool HasPixRuntime() const { return pix_lib_.Valid(); }

    PFN_D3D12_CREATE_DEVICE D3D12CreateDevice = nullptr;
    PFN_D3D12_GET_DEBUG_INTERFACE D3D12GetDebugInterface = nullptr;
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE D3D12SerializeRootSignature = nullptr;
    PFN_D3D12_CREATE_ROOT_SIGNATURE_DESERIALIZER D3D12CreateRootSignatureDeserializer = nullptr;
    PFN_D3D12_SERIALIZE_VERSIONED_ROOT_SIGNATURE D3D12SerializeVersionedRootSignature = nullptr;
    PFN_D3D12_CREATE_VERSIONED_ROOT_SIGNATURE_DESERIALIZER
    D3D12CreateVersionedRootSignatureDeserializer = nullptr;
    PFN_PIX_END_EVENT_ON_COMMAND_LIST PIXEndEventOnCommandList = nullptr;
    PFN_PIX_BEGIN_EVENT_ON_COMMAND_LIST PIXBeginEventOnCommandList = nullptr;
    PFN_PIX_SET_MARKER_ON_COMMAND_LIST PIXSetMarkerOnCommandList = nullptr;

  private:
    MaybeError LoadD3D12();
    void LoadPixRuntime();

    DynamicLib d3d12_lib_;
    DynamicLib pix_lib_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_PLATFORM_FUNCTIONS_D3D12_H_
